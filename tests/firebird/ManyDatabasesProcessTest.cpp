// The real collector sampling the private Firebird server next to a server
// that accepts and never answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <chrono>
#include <thread>

#include "tests/collector/CollectorProcess.h"
#include "tests/firebird/FirebirdTestServer.h"
#include "tests/support/SilentServer.h"

using namespace mirkal::testing;
using namespace std::chrono_literals;

namespace {

std::string DatabaseSection(int number, const std::string& server, const std::string& database,
                            const std::string& password, int method = 1) {
    return "[DB" + std::to_string(number) + "]\r\nEnabled=1\r\nServerName=" + server + "\r\nDatabaseName=" +
           database + "\r\nAccessMethod=" + std::to_string(method) + "\r\nUserName=SYSDBA\r\nPassword=" +
           password + "\r\n";
}

size_t LinesIn(const TempHome& home, const std::string& prefix) {
    for (const auto& entry : std::filesystem::directory_iterator(home.Dir())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.ends_with(".tmd")) {
            const std::string text = home.Read(name);
            return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        }
    }
    return 0;
}

TEST(ManyDatabases, ASilentServerDelaysNoOtherDatabaseNorTheStop) {
    std::optional<FirebirdTestServer> server;
    MIRKAL_REQUIRE_TEST_SERVER(server);
    const std::string path = server->NewDatabasePath("beside_silent");
    const std::string connection = server->Connection(path).ConnectionString();
    CreateDatabase(connection, "SYSDBA", server->password);
    SilentServer silent;

    TempHome home;
    // The silent server comes first: the old rule would sample only it.
    // A connect limit far beyond the test: the silent server's first sampling
    // hangs all through it, so what happens meanwhile shows what it delays.
    home.WriteIni("[Common]\r\nSampleAllDatabases=1\r\nConnectTimeout=300\r\nDataPath=" + home.Dir() + "\r\n" +
                  DatabaseSection(1, silent.ServerName(), "/silent.fdb", "pw") +
                  DatabaseSection(2, server->ServerName(), path, server->password));
    {
        CollectorProcess mirkal(home, {"--interval", "1"});
        ASSERT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
        while (silent.Accept(1000) < 1) {
        }
        // Three lines of the other database while the silent one's first
        // sampling still hangs: nothing of it has ended yet.
        while (LinesIn(home, "localhost_beside_silent") < 3) std::this_thread::sleep_for(50ms);
        EXPECT_EQ(LinesIn(home, "127.0.0.1_silent"), 0u);
        EXPECT_FALSE(home.Exists("mirkal.log")) << home.Read("mirkal.log");

        mirkal.Signal(SIGTERM);
        EXPECT_EQ(mirkal.NextMessage(), "STOPPING=1\nSTATUS=stopping");
        // The stop does not wait for the hung sampling (that would take minutes).
        const auto status = mirkal.WaitForExit(60000);
        ASSERT_TRUE(status.has_value()) << "still running a minute after SIGTERM";
        EXPECT_EQ(*status, 0);
    }
    TestAttachment(connection, "SYSDBA", server->password).DropDatabase();
}

// One run of --once over a database by each access method: a line from the
// Services API and from the information call, the temp tables' clear error.
TEST(ManyDatabases, OnceSamplesEachMethodAndNamesWhatFailed) {
    std::optional<FirebirdTestServer> server;
    MIRKAL_REQUIRE_TEST_SERVER(server);
    const std::string path = server->NewDatabasePath("once");
    const std::string connection = server->Connection(path).ConnectionString();
    CreateDatabase(connection, "SYSDBA", server->password);
    {
        TempHome home;
        std::string ini = "[Common]\r\nSampleAllDatabases=1\r\nDataPath=" + home.Dir() + "\r\n";
        for (int method : {0, 1, 2})
            ini += DatabaseSection(method + 1, server->ServerName(), path, server->password, method);
        home.WriteIni(ini);
        CollectorProcess mirkal(home, {"--once"});
        const auto status = mirkal.WaitForExit(60000);
        ASSERT_TRUE(status.has_value()) << "still sampling after a minute";
        EXPECT_EQ(*status, 1) << "one of the three failed";

        // Two lines of the log's format, the temp tables' error on stderr.
        const std::string out = home.Read("stdout.txt");
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
        const std::string err = home.Read("stderr.txt");
        EXPECT_NE(err.find("TMP$DATABASE"), std::string::npos) << err;
        EXPECT_EQ(err.find(server->password), std::string::npos) << err;
    }
    TestAttachment(connection, "SYSDBA", server->password).DropDatabase();
}

} // namespace
