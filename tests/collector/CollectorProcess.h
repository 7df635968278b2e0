/*
 * Runs the built collector executable as a child process for end-to-end tests. The constructor
 * binds a datagram socket in the temporary home and passes its path as NOTIFY_SOCKET, so the
 * child's status messages arrive there for NextMessage to read one at a time. Signal and the two
 * WaitForExit forms drive and reap the child; the destructor kills and reaps it if no wait saw it
 * exit.
 */
#pragma once
// The real mirkal executable (MIRKAL_EXECUTABLE) in a private home, with its
// own notify socket; killed at the end if it still runs.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/collector/CollectorFakes.h"

extern char** environ;

namespace mirkal::testing {

// The real collector in a private home, reporting to our own notify socket.
class CollectorProcess {
public:
    CollectorProcess(const TempHome& home, std::vector<std::string> args, std::vector<std::string> env = {}) {
        socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = home.File("notify.sock");
        ::unlink(path.c_str());
        // snprintf cuts a path longer than sun_path to fit rather than writing past it.
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

        // The child sees only these variables and the caller's; LC_ALL=C sets its locale to C.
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
        // The child's stderr and stdout go to files in the home for a test to read.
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
        // Anything but one ready descriptor, a timeout or an error, counts as no message.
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
        // A death by signal maps to 128 plus its number, as shells report it: 137 after SIGKILL.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The exit status, or nothing while the process still runs after `ms`.
    std::optional<int> WaitForExit(int ms) {
        // Checks every 20 ms without blocking; an ms of 0 still checks once.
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

} // namespace mirkal::testing
