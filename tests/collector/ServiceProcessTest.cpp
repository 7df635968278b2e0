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

// A loopback server that takes connections and never answers.
class SilentServer {
public:
    SilentServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 64), 0);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() {
        for (int c : accepted_) ::close(c);
        ::close(listener_);
    }
    std::string ServerName() const { return "127.0.0.1/" + std::to_string(port_); }
    // Connections accepted within `ms`, kept open and unanswered.
    int Accept(int ms) {
        int count = 0;
        for (pollfd p{listener_, POLLIN, 0}; ::poll(&p, 1, ms) == 1; ms = 0) {
            accepted_.push_back(::accept(listener_, nullptr, nullptr));
            ++count;
        }
        return count;
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> accepted_;
};

std::string SilentIni(const SilentServer& server, int connectTimeout, int accessMethod = 1) {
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
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempHome home;
        if (row.ini) home.WriteIni(*row.ini);
        std::vector<std::string> args{"--once"};
        if (!row.home.empty()) args.insert(args.end(), {"--home", home.File(row.home)});
        CollectorProcess mirkal(home, args);
        EXPECT_EQ(mirkal.WaitForExit(), 1);
        EXPECT_EQ(home.Read("stdout.txt"), "");
        EXPECT_NE(home.Read("stderr.txt").find(row.expected), std::string::npos) << home.Read("stderr.txt");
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
    EXPECT_EQ(home.Read("stderr.txt"),
              home.File("mirkal.ini") + " [DB1] StartTime: '11:00 PM' is not a time; using 00:00:00\n");
}

// A server that takes the connection and never answers holds the sampling;
// an interrupt must still end a one-off run.
TEST(CollectorProcess, OnceCanBeInterruptedWhileTheServerIsSilent) {
    SilentServer silent;
    TempHome home;
    home.WriteIni(SilentIni(silent, 60));
    CollectorProcess mirkal(home, {"--once"});
    ASSERT_EQ(silent.Accept(10000), 1) << "the collector never connected";
    mirkal.Signal(SIGINT);
    const auto status = mirkal.WaitForExit(5000);
    ASSERT_TRUE(status.has_value()) << "still sampling after SIGINT";
    EXPECT_NE(*status, 0);
}

// The sampling hangs on the silent server; the stop gives it its short
// grace and ends the process without it.
TEST(CollectorProcess, AStopEndsTheServiceWithinSecondsWhileASamplingHangs) {
    for (int method : {0, 1}) {
        SCOPED_TRACE(method);
        SilentServer silent;
        TempHome home;
        home.WriteIni(SilentIni(silent, 60, method));
        CollectorProcess mirkal(home, {"--interval", "1"});
        EXPECT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
        ASSERT_EQ(silent.Accept(10000), 1) << "the collector never connected";
        mirkal.Signal(SIGTERM);
        const auto status = mirkal.WaitForExit(5000);
        ASSERT_TRUE(status.has_value()) << "still running 5 s after SIGTERM";
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(silent.Accept(0), 0) << "one sampling at a time";
    }
}

TEST(CollectorProcess, NoSamplingStartsWhilePaused) {
    SilentServer silent;
    TempHome home;
    home.WriteIni(SilentIni(silent, 1));
    CollectorProcess mirkal(home, {"--interval", "1"});
    EXPECT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
    ASSERT_GE(silent.Accept(10000), 1) << "the collector never connected";
    mirkal.Signal(SIGUSR1);
    EXPECT_EQ(mirkal.NextMessage(), "STATUS=paused");
    // A sampling started before the pause may still connect at once.
    silent.Accept(300);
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
