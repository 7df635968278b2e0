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

#include "CollectorProcess.h"
#include "SilentServer.h"

namespace {

using mirkal::testing::CollectorProcess;
using mirkal::testing::SilentServer;
using mirkal::testing::TempHome;

TEST(CollectorProcess, ReportsItsStatesAndStopsCleanlyOnSignals) {
    TempHome home;
    home.WriteIni("[DB1]\r\nEnabled=1\r\nServerName=h\r\nDatabaseName=d\r\nAccessMethod=7\r\n");
    CollectorProcess mirkal(home, {"--interval", "1"});
    EXPECT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
    mirkal.Signal(SIGUSR1);
    EXPECT_EQ(mirkal.NextMessage(), "STATUS=paused");
    mirkal.Signal(SIGUSR2);
    EXPECT_EQ(mirkal.NextMessage(), "STATUS=running");
    mirkal.Signal(SIGTERM);
    EXPECT_EQ(mirkal.NextMessage(), "STOPPING=1\nSTATUS=stopping");
    EXPECT_EQ(mirkal.WaitForExit(), 0);
    EXPECT_EQ(home.Read("stderr.txt"), "");
}

TEST(CollectorProcess, InterruptStopsTooAndAFailedStartIsReported) {
    TempHome home;
    {
        CollectorProcess mirkal(home, {});
        EXPECT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
        mirkal.Signal(SIGINT);
        EXPECT_EQ(mirkal.NextMessage(), "STOPPING=1\nSTATUS=stopping");
        EXPECT_EQ(mirkal.WaitForExit(), 0);
    }
    CollectorProcess broken(home, {"--home", home.Dir() + "no-such-dir"});
    EXPECT_NE(broken.WaitForExit(), 0);
    EXPECT_NE(home.Read("stderr.txt").find("Service failed on start: "), std::string::npos) << home.Read("stderr.txt");
}

TEST(CollectorProcess, BadArgumentsAreNamed) {
    TempHome home;
    CollectorProcess mirkal(home, {"--interval", "0s"});
    EXPECT_EQ(mirkal.WaitForExit(), 2);
    EXPECT_NE(home.Read("stderr.txt").find("\"0s\""), std::string::npos);
}

TEST(CollectorProcess, OnceExitsNonZeroWithoutALine) {
    TempHome home;
    home.WriteIni("[DB1]\r\nEnabled=0\r\n");
    CollectorProcess mirkal(home, {"--once"});
    EXPECT_EQ(mirkal.WaitForExit(), 1);
    EXPECT_EQ(home.Read("stdout.txt"), "");
}

// A server that takes the connection and never answers holds the sampling;
// an interrupt must still end a one-off run.
TEST(CollectorProcess, OnceCanBeInterruptedWhileTheServerIsSilent) {
    SilentServer silent;
    TempHome home;
    home.WriteIni("[DB1]\r\nEnabled=1\r\nServerName=" + silent.ServerName() +
                  "\r\nDatabaseName=/silent.fdb\r\nAccessMethod=1\r\nPassword=pw\r\n");
    CollectorProcess mirkal(home, {"--once"});
    ASSERT_EQ(silent.Accept(10000), 1) << "the collector never connected";
    mirkal.Signal(SIGINT);
    const auto status = mirkal.WaitForExit(5000);
    ASSERT_TRUE(status.has_value()) << "still sampling after SIGINT";
    EXPECT_NE(*status, 0);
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
    EXPECT_NE(unit.find(std::string("ExecStart=\"") + MIRKAL_EXECUTABLE + "\" --home \""), std::string::npos) << unit;
    EXPECT_EQ(home.Read("calls.txt"), "daemon-reload\nenable MirkalSvc.service\n");
    {
        CollectorProcess uninstall(home, {"/UNINSTALL", "/silent"}, env);
        EXPECT_EQ(uninstall.WaitForExit(), 0);
    }
    EXPECT_FALSE(home.Exists("units/MirkalSvc.service"));
    std::filesystem::remove(home.File("stdout.txt"));
    {
        CollectorProcess again(home, {"/UNINSTALL"}, env);
        EXPECT_EQ(again.WaitForExit(), 1);
    }
    EXPECT_NE(home.Read("stderr.txt").find("Service MirkalSvc failed to uninstall with error: System Error.  Code: "),
              std::string::npos)
        << home.Read("stderr.txt");
}

} // namespace
