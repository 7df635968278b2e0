// The real collector sampling two databases of the private server whose
// daily logs would share one name.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

#include "tests/collector/CollectorProcess.h"
#include "tests/firebird/FirebirdTestServer.h"

using namespace mirkal::testing;
using namespace std::chrono_literals;

namespace {

// One enabled database section using access method 1 as SYSDBA, in CRLF lines.
std::string Section(int number, const std::string& server, const std::string& database, const std::string& password) {
    return "[DB" + std::to_string(number) + "]\r\nEnabled=1\r\nServerName=" + server + "\r\nDatabaseName=" +
           database + "\r\nAccessMethod=1\r\nUserName=SYSDBA\r\nPassword=" + password + "\r\n";
}

// The daily logs in the home, by name, with their line counts.
std::map<std::string, size_t> DailyLogs(const TempHome& home) {
    // Only .tmd files count, and a line is counted by its '\n'.
    std::map<std::string, size_t> logs;
    for (const auto& entry : std::filesystem::directory_iterator(home.Dir())) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".tmd")) continue;
        const std::string text = home.Read(name);
        logs[name] = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    return logs;
}

TEST(CollidingLogNames, TwoDatabasesThatWouldShareALogEachWriteTheirOwn) {
    const auto server = FirebirdTestServer::FromEnvironment();
    // Without the server the test is skipped, not failed.
    if (!server) GTEST_SKIP() << "No private Firebird server; scripts/test.sh starts one";
    // One file name in two directories: both would write localhost_e01-..._YYYYMMDD.tmd.
    const std::filesystem::path first = server->NewDatabasePath("e01");
    // The same file name inside an "other" directory next to the first. A leftover from an earlier
    // run is removed before both databases are created.
    const std::filesystem::path second = first.parent_path() / "other" / first.filename();
    std::filesystem::create_directories(second.parent_path());
    std::filesystem::remove(second);
    for (const auto& path : {first, second})
        CreateDatabase(server->Connection(path.string()).ConnectionString(), "SYSDBA", server->password);

    TempHome home;
    home.WriteIni("[Common]\r\nSampleAllDatabases=1\r\nDataPath=" + home.Dir() + "\r\n" +
                  Section(1, server->ServerName(), first.string(), server->password) +
                  Section(2, server->ServerName(), second.string(), server->password));
    // The name both logs would share without a distinguishing suffix.
    const std::string usual = "localhost_" + first.stem().string();
    {
        CollectorProcess mirkal(home, {"--interval", "1"});
        ASSERT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
        // Waits up to 30 seconds, polling every 100 ms, for two logs with at least two lines each.
        // It then stops the collector with SIGTERM and expects exit code 0.
        auto bothWritten = [&] {
            const auto logs = DailyLogs(home);
            return logs.size() == 2 && logs.begin()->second >= 2 && logs.rbegin()->second >= 2;
        };
        for (auto until = std::chrono::steady_clock::now() + 30s;
             !bothWritten() && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(100ms);
        mirkal.Signal(SIGTERM);
        EXPECT_EQ(mirkal.WaitForExit(10000), std::optional<int>(0));
    }
    // Today's local date in the form the file names end with.
    const std::string today = [] {
        char date[9];
        const std::time_t now = std::time(nullptr);
        std::strftime(date, sizeof date, "%Y%m%d", std::localtime(&now));
        return std::string(date);
    }();
    const auto logs = DailyLogs(home);
    ASSERT_EQ(logs.size(), 2u) << home.Read("stderr.txt");
    for (const auto& [name, lines] : logs) {
        SCOPED_TRACE(name);
        // usual-xxxxxxxx_YYYYMMDD.tmd: the viewer takes the date from the
        // eight digits before the extension.
        EXPECT_EQ(name.rfind(usual + "-", 0), 0u);
        // 9 covers "-" plus eight characters, and 13 covers "_YYYYMMDD.tmd".
        EXPECT_EQ(name.size(), usual.size() + 9 + 13);
        EXPECT_TRUE(name.ends_with("_" + today + ".tmd"));
        EXPECT_GE(lines, 2u);
    }
    // Said once at start, for each of the two.
    const std::string said = home.Read("stderr.txt");
    for (const auto& [name, lines] : logs) {
        // The name without its 13-character date suffix, as the notice prints it.
        const std::string stem = name.substr(0, name.size() - 13);
        EXPECT_NE(said.find("it writes " + stem + "_YYYYMMDD instead"), std::string::npos) << said;
    }
    EXPECT_NE(said.find("[DB1] " + server->ServerName() + ", " + first.string() + ": "), std::string::npos) << said;
    EXPECT_NE(said.find("[DB2] " + server->ServerName() + ", " + second.string() + ": "), std::string::npos) << said;

    // --once writes to the same files and names each line's database.
    {
        // A single sampling run; its report lines go to stdout.
        CollectorProcess once(home, {"--once"});
        EXPECT_EQ(once.WaitForExit(), 0) << home.Read("stderr.txt");
    }
    const std::string out = home.Read("stdout.txt");
    EXPECT_NE(out.find("[DB1] " + server->ServerName() + ", " + first.string() + ": "), std::string::npos) << out;
    EXPECT_NE(out.find("[DB2] " + server->ServerName() + ", " + second.string() + ": "), std::string::npos) << out;
    // Still two files: --once used the same distinct names.
    EXPECT_EQ(DailyLogs(home).size(), 2u);

    // Both test databases are dropped through a fresh attachment each.
    for (const auto& path : {first, second})
        TestAttachment(server->Connection(path.string()).ConnectionString(), "SYSDBA", server->password)
            .DropDatabase();
}

} // namespace
