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

#include "CollectorFakes.h"

extern char** environ;

namespace {

using mirkal::testing::TempHome;

// The real collector in a private home, reporting to our own notify socket.
class CollectorProcess {
public:
    CollectorProcess(const TempHome& home, std::vector<std::string> args, std::vector<std::string> env = {}) {
        socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = home.File("notify.sock");
        ::unlink(path.c_str());
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

        env.insert(env.end(), {"NOTIFY_SOCKET=" + path, "MIRKAL_HOME=" + home.Dir(), "LC_ALL=C"});
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        args.insert(args.begin(), MIRKAL_EXECUTABLE);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, home.File("stderr.txt").c_str(), O_WRONLY | O_CREAT, 0644);
        posix_spawn_file_actions_addopen(&actions, 1, home.File("stdout.txt").c_str(), O_WRONLY | O_CREAT, 0644);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CollectorProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(socket_);
    }

    // The next datagram, or "" after five seconds.
    std::string NextMessage() {
        pollfd p{socket_, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) return "";
        char buffer[512];
        const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
    }
    void Signal(int signal) { ::kill(pid_, signal); }
    int WaitForExit() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The exit status, or nothing while the process still runs after `ms`.
    std::optional<int> WaitForExit(int ms) {
        for (int waited = 0; waited <= ms; waited += 20) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(20000);
        }
        return std::nullopt;
    }

private:
    int socket_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
};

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
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    TempHome home;
    home.WriteIni("[DB1]\r\nEnabled=1\r\nServerName=127.0.0.1/" + std::to_string(ntohs(address.sin_port)) +
                  "\r\nDatabaseName=/silent.fdb\r\nAccessMethod=1\r\nPassword=pw\r\n");
    CollectorProcess mirkal(home, {"--once"});
    pollfd connecting{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&connecting, 1, 10000), 1) << "the collector never connected";
    mirkal.Signal(SIGINT);
    const auto status = mirkal.WaitForExit(5000);
    ASSERT_TRUE(status.has_value()) << "still sampling after SIGINT";
    EXPECT_NE(*status, 0);
    ::close(listener);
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
