/*
 * Runs the collector executable as a child process in a temporary home through CollectorProcess.
 * It checks the notify messages, exit codes, stdout, stderr and log that the child produces.
 * Signals drive it: SIGUSR1 pauses, SIGUSR2 continues, and SIGTERM or SIGINT stops. A SilentServer
 * accepts connections and never answers, so each sampling hangs until its connect limit, and its
 * accept counts show when samplings start. The install tests point the collector at a script and a
 * unit directory through environment variables.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/collector/CollectorProcess.h"
#include "tests/support/SilentServer.h"

namespace {

using mirkal::testing::CollectorProcess;
using mirkal::testing::SilentServer;
using mirkal::testing::TempHome;

TEST(CollectorProcess, ReportsItsStatesAndStopsCleanlyOnSignals) {
    TempHome home;
    home.WriteIni("[DB1]\r\nEnabled=1\r\nServerName=h\r\nDatabaseName=d\r\nAccessMethod=7\r\n");
    CollectorProcess mirkal(home, {"--interval", "1"});
    // Each NextMessage is one notify message, so READY and STATUS must arrive together.
    EXPECT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
    mirkal.Signal(SIGUSR1);
    EXPECT_EQ(mirkal.NextMessage(), "STATUS=paused");
    mirkal.Signal(SIGUSR2);
    EXPECT_EQ(mirkal.NextMessage(), "STATUS=running");
    mirkal.Signal(SIGTERM);
    EXPECT_EQ(mirkal.NextMessage(), "STOPPING=1\nSTATUS=stopping");
    EXPECT_EQ(mirkal.WaitForExit(), 0);
    // A whole run from start to stop writes nothing to stderr.
    EXPECT_EQ(home.Read("stderr.txt"), "");
}

TEST(CollectorProcess, InterruptStopsTooAndAFailedStartIsReported) {
    TempHome home;
    {
        // With no settings file the service still reports ready, and SIGINT stops it with exit 0
        // like SIGTERM.
        CollectorProcess mirkal(home, {});
        EXPECT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
        mirkal.Signal(SIGINT);
        EXPECT_EQ(mirkal.NextMessage(), "STOPPING=1\nSTATUS=stopping");
        EXPECT_EQ(mirkal.WaitForExit(), 0);
    }
    // A home directory that does not exist makes the start fail with a nonzero exit and a message
    // on stderr.
    CollectorProcess broken(home, {"--home", home.Dir() + "no-such-dir"});
    EXPECT_NE(broken.WaitForExit(), 0);
    EXPECT_NE(home.Read("stderr.txt").find("Service failed on start: "), std::string::npos) << home.Read("stderr.txt");
}

TEST(CollectorProcess, BadArgumentsAreNamed) {
    TempHome home;
    CollectorProcess mirkal(home, {"--interval", "0s"});
    // Exit code 2 is for a rejected argument, and the message quotes the value.
    EXPECT_EQ(mirkal.WaitForExit(), 2);
    EXPECT_NE(home.Read("stderr.txt").find("\"0s\""), std::string::npos);
}

std::string SilentIni(const SilentServer& server, int connectTimeout, int accessMethod = 1) {
    // Lines end in CRLF. DB1 points at the silent server, with the given connect limit and access
    // method.
    return "[Common]\r\nConnectTimeout=" + std::to_string(connectTimeout) + "\r\n[DB1]\r\nEnabled=1\r\nServerName=" +
           server.ServerName() + "\r\nDatabaseName=/silent.fdb\r\nAccessMethod=" + std::to_string(accessMethod) +
           "\r\nPassword=pw\r\n";
}

TEST(CollectorProcess, OnceSaysWhyNoLineWasWritten) {
    SilentServer silent;
    struct Row { const char* name; std::optional<std::string> ini; std::string home; std::string expected; };
    const Row rows[] = {
        {"no settings file", std::nullopt, "", "mirkal: The settings file "},
        {"no database enabled", "[DB1]\r\nEnabled=0\r\n", "", "none of the sections DB0 to DB100 has Enabled=1"},
        {"unknown access method", "[DB3]\r\nEnabled=1\r\nAccessMethod=7\r\n", "",
         "[DB3] AccessMethod: 7 is no access method"},
        {"a home that does not exist", std::nullopt, "missing", "mirkal: The directory "},
        // The entry's own message, one line for each of its lines.
        {"a sampling that fails", SilentIni(silent, 1), "",
         "mirkal: " + silent.ServerName() + ", /silent.fdb, Database open error: 335544421\n"
         "No answer from the server within the connect time limit of 1 seconds (ConnectTimeout)\n"},
    };
    // Every --once row must exit 1 and leave stdout empty; only the stderr text differs between
    // rows.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempHome home;
        if (row.ini) home.WriteIni(*row.ini);
        std::vector<std::string> args{"--once"};
        // "missing" names a path under the temporary home that is never created.
        if (!row.home.empty()) args.insert(args.end(), {"--home", home.File(row.home)});
        CollectorProcess mirkal(home, args);
        EXPECT_EQ(mirkal.WaitForExit(), 1);
        EXPECT_EQ(home.Read("stdout.txt"), "");
        EXPECT_NE(home.Read("stderr.txt").find(row.expected), std::string::npos) << home.Read("stderr.txt");
        // On stderr the entry is printed one line per line; the log keeps its CRLF break.
        if (row.ini && row.ini->find("silent") != std::string::npos)
            EXPECT_NE(home.Read("mirkal.log").find(", Database open error: 335544421\r\nNo answer from the server"),
                      std::string::npos) << "the entry stays as it is";
    }
}

TEST(CollectorProcess, SettingsThatFellBackAreNamedOnceAtStart) {
    TempHome home;
    home.WriteIni("\xEF\xBB\xBF[DB1]\r\nEnabled=1\r\nAccessMethod=7\r\nStartTime=11:00 PM\r\n");
    CollectorProcess mirkal(home, {});
    EXPECT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
    mirkal.Signal(SIGTERM);
    EXPECT_EQ(mirkal.WaitForExit(), 0);
    // A setting that fell back is named with the file, section, key, quoted value and the value
    // used. The service still runs and exits 0.
    EXPECT_EQ(home.Read("stderr.txt"),
              home.File("mirkal.ini") + " [DB1] StartTime: '11:00 PM' is not a time; using 00:00:00\n");
}

// With every enabled database sampled, each line names its section and
// database, and settings that fell back are named as in the service.
TEST(CollectorProcess, OnceOfEveryDatabaseNamesEachLineAndTheFallbacks) {
    TempHome home;
    // MaxErrors is wrong in [Common]; StartTime is wrong in [DB5] only.
    home.WriteIni("[Common]\r\nSampleAllDatabases=1\r\nMaxErrors=five\r\n"
                  "[DB2]\r\nEnabled=1\r\nServerName=h\r\nDatabaseName=/d/a.fdb\r\nAccessMethod=7\r\n"
                  "[DB5]\r\nEnabled=1\r\nDatabaseName=/d/b.fdb\r\nAccessMethod=7\r\nStartTime=25:00\r\n");
    CollectorProcess mirkal(home, {"--once"});
    EXPECT_EQ(mirkal.WaitForExit(), 1);
    const std::string err = home.Read("stderr.txt");
    EXPECT_NE(err.find(home.File("mirkal.ini") + " [Common] MaxErrors: 'five'"), std::string::npos) << err;
    // find equal to rfind, after the check above, means the text occurs exactly once.
    EXPECT_EQ(err.find("MaxErrors"), err.rfind("MaxErrors")) << "named once, not per database";
    EXPECT_NE(err.find("[DB5] StartTime: '25:00' is not a time"), std::string::npos) << err;
    EXPECT_NE(err.find("mirkal: [DB2] h, /d/a.fdb: "), std::string::npos) << err;
    // DB5 has no ServerName, so its lines name "local".
    EXPECT_NE(err.find("mirkal: [DB5] local, /d/b.fdb: "), std::string::npos) << err;
}

// A server that takes the connection and never answers holds the sampling;
// an interrupt must still end a one-off run.
TEST(CollectorProcess, OnceCanBeInterruptedWhileTheServerIsSilent) {
    SilentServer silent;
    TempHome home;
    // A 60 s connect limit keeps the sampling hung well past the 5 s wait below.
    home.WriteIni(SilentIni(silent, 60));
    CollectorProcess mirkal(home, {"--once"});
    // Accept waits up to the given milliseconds and returns how many connections it took; 1 means
    // the sampling is now hanging.
    ASSERT_EQ(silent.Accept(10000), 1) << "the collector never connected";
    mirkal.Signal(SIGINT);
    const auto status = mirkal.WaitForExit(5000);
    ASSERT_TRUE(status.has_value()) << "still sampling after SIGINT";
    EXPECT_NE(*status, 0);
}

// The sampling hangs on the silent server; the stop gives it its short
// grace and ends the process without it.
TEST(CollectorProcess, AStopEndsTheServiceWithinSecondsWhileASamplingHangs) {
    // Both access methods must stop within the limit.
    for (int method : {0, 1}) {
        SCOPED_TRACE(method);
        SilentServer silent;
        TempHome home;
        home.WriteIni(SilentIni(silent, 60, method));
        CollectorProcess mirkal(home, {"--interval", "1"});
        EXPECT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
        ASSERT_EQ(silent.Accept(10000), 1) << "the collector never connected";
        mirkal.Signal(SIGTERM);
        // An empty optional means the child was still running when the wait ran out.
        const auto status = mirkal.WaitForExit(5000);
        ASSERT_TRUE(status.has_value()) << "still running 5 s after SIGTERM";
        EXPECT_EQ(*status, 0);
        // Accept(0) checks at once that no second sampling connected beside the hung one.
        EXPECT_EQ(silent.Accept(0), 0) << "one sampling at a time";
    }
}

TEST(CollectorProcess, NoSamplingStartsWhilePaused) {
    SilentServer silent;
    TempHome home;
    // A 1 s connect limit with a 1 s interval makes samplings fail and restart about once a
    // second.
    home.WriteIni(SilentIni(silent, 1));
    CollectorProcess mirkal(home, {"--interval", "1"});
    EXPECT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
    ASSERT_GE(silent.Accept(10000), 1) << "the collector never connected";
    mirkal.Signal(SIGUSR1);
    EXPECT_EQ(mirkal.NextMessage(), "STATUS=paused");
    // A sampling started before the pause may still connect at once.
    silent.Accept(300);
    // 3.5 s covers several intervals, so a timer still running would have connected.
    EXPECT_EQ(silent.Accept(3500), 0) << "a sampling started while paused";
    mirkal.Signal(SIGUSR2);
    EXPECT_EQ(mirkal.NextMessage(), "STATUS=running");
    EXPECT_GE(silent.Accept(5000), 1) << "no sampling after continue";
    mirkal.Signal(SIGTERM);
    EXPECT_EQ(mirkal.WaitForExit(5000), 0);
    // Each failed sampling is one entry naming the connect limit.
    const std::string log = home.Read("mirkal.log");
    EXPECT_NE(log.find("No answer from the server within the connect time limit of 1 seconds (ConnectTimeout)"),
              std::string::npos)
        << log;
}

// systemd itself cannot run here: a stand-in systemctl records its calls.
TEST(CollectorProcess, InstallWritesAndEnablesTheUnitAndUninstallRemovesIt) {
    TempHome home;
    std::filesystem::create_directory(home.File("units"));
    { std::ofstream(home.File("systemctl")) << "#!/bin/sh\necho \"$@\" >> \"" << home.File("calls.txt") << "\"\n"; }
    std::filesystem::permissions(home.File("systemctl"), std::filesystem::perms::owner_all);
    const std::vector<std::string> env = {"MIRKAL_SYSTEMCTL=" + home.File("systemctl"),
                                          "MIRKAL_UNIT_DIR=" + home.File("units")};
    {
        CollectorProcess install(home, {"-install"}, env);
        EXPECT_EQ(install.WaitForExit(), 0);
    }
    EXPECT_EQ(home.Read("stdout.txt"), "Service installed successfully\n");
    const std::string unit = home.Read("units/MirkalSvc.service");
    EXPECT_NE(unit.find("Type=notify"), std::string::npos);
    // ExecStart quotes the executable's path and passes --home.
    EXPECT_NE(unit.find(std::string("ExecStart=\"") + MIRKAL_EXECUTABLE + "\" --home \""), std::string::npos) << unit;
    // The unit is reloaded, then enabled, in that order.
    EXPECT_EQ(home.Read("calls.txt"), "daemon-reload\nenable MirkalSvc.service\n");
    {
        // The slash-style flags work as well and remove the unit file.
        CollectorProcess uninstall(home, {"/UNINSTALL", "/silent"}, env);
        EXPECT_EQ(uninstall.WaitForExit(), 0);
    }
    EXPECT_FALSE(home.Exists("units/MirkalSvc.service"));
    std::filesystem::remove(home.File("stdout.txt"));
    {
        CollectorProcess again(home, {"/UNINSTALL"}, env);
        // Uninstalling again with no unit exits 1 and reports the failure on stderr.
        EXPECT_EQ(again.WaitForExit(), 1);
    }
    EXPECT_NE(home.Read("stderr.txt").find("Service MirkalSvc failed to uninstall with error: System Error.  Code: "),
              std::string::npos)
        << home.Read("stderr.txt");
}

} // namespace
