/*
 * Runs a program without a shell and collects its standard output and error until both pipes close
 * or a deadline passes. The program gets close-on-exec pipes as descriptors 1 and 2, and its input
 * reads /dev/null. A poll loop drains both pipes into the result, then a second loop reaps the
 * child under the same deadline. Overrunning kills the child's whole process group and becomes an
 * ETIMEDOUT error; any other end becomes an exit code.
 */
#include "common/service/ProcessRunner.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mirkal {

ServiceError ErrnoError(int code) { return ServiceError{code, std::strerror(code)}; }

namespace {

// Owns both ends of a pipe and closes whichever are still open when it goes out of scope, so every
// early return releases them.
struct Pipe {
    int fds[2] = {-1, -1};
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    void CloseRead() {
        if (fds[0] >= 0) ::close(fds[0]);
        fds[0] = -1;
    }
    void CloseWrite() {
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
};

// Whole seconds read as seconds, anything else as milliseconds: 15000 gives "15 seconds", 1000
// gives "1 second", 1500 gives "1500 ms".
std::string LimitText(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) {
        const auto seconds = limit.count() / 1000;
        return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    }
    return std::to_string(limit.count()) + " ms";
}

} // namespace

std::optional<ServiceError> RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                                       ProcessResult& result, std::chrono::milliseconds timeLimit) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeLimit;
    Pipe out, err;
    if (::pipe2(out.fds, O_CLOEXEC) != 0 || ::pipe2(err.fds, O_CLOEXEC) != 0) return ErrnoError(errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // A group of its own, so that an overrun kills what it started too,
    // which may hold the pipes open.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return ErrnoError(spawned);
    // The parent drops its write ends so that end of file arrives once the program and everything
    // that inherited those ends have closed them.
    out.CloseWrite();
    err.CloseWrite();

    result = ProcessResult{};
    pollfd fds[2] = {{out.fds[0], POLLIN, 0}, {err.fds[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errorOutput};
    int open = 2;
    bool overran = false;
    const auto stop = [&] {
        overran = true;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL); // also when it left its group
    };
    while (open > 0) {
        // Rounded up, so 0.3 ms left becomes 1 ms and the loop still waits instead of declaring an
        // overrun early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            stop();
            break;
        }
        // The 60000 ms cap keeps the timeout within int; the remaining time is recomputed after
        // each wake-up.
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 60000)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // Reached on end of file or a read error other than an interrupt. Setting the
                // descriptor to -1 makes poll ignore it, and once both are gone the loop ends.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // The pipes may close before the program ends; the limit holds here too.
    int status = 0;
    for (;;) {
        // After an overrun the wait blocks for the killed child. Otherwise it checks without
        // blocking and sleeps 10 ms between checks until the deadline, then kills.
        const pid_t done = ::waitpid(pid, &status, overran ? 0 : WNOHANG);
        if (done == pid) break;
        if (done < 0) {
            if (errno == EINTR) continue;
            return ErrnoError(errno);
        }
        if (Clock::now() < deadline) {
            ::poll(nullptr, 0, 10);
        } else {
            stop();
        }
    }
    // A program that ended just before the kill has its own outcome.
    if (overran && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return ServiceError{ETIMEDOUT, '"' + program + "\" did not finish within " + LimitText(timeLimit) + " and was stopped"};
    // A death by signal maps to 128 plus the signal number, so a program ended by SIGTERM (15)
    // reports 143.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return std::nullopt;
}

} // namespace mirkal
