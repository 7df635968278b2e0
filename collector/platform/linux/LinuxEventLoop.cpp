/*
 * Runs the Linux loop on one epoll set. A signalfd for the control signals is added at
 * construction, and Watch adds further descriptors, keeping their callbacks in a map keyed by
 * descriptor. Run waits on the set and drains the signalfd first in each round and again after
 * each watcher runs, so control requests pass ahead of ready descriptors. A callback's exception
 * goes to onFailure. The signals are blocked on the calling thread only after everything else has
 * succeeded.
 */
#include "collector/platform/linux/LinuxEventLoop.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <string>
#include <sys/epoll.h>
#include <sys/signalfd.h>

namespace mirkal {
namespace {

sigset_t ControlSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) sigaddset(&set, s);
    return set;
}

void AddToEpoll(int epoll, int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev) != 0) throw SystemError("epoll_ctl");
}

} // namespace

std::runtime_error SystemError(const char* what) {
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

LinuxEventLoop::LinuxEventLoop() {
    const sigset_t set = ControlSignals();
    epoll_ = FileDescriptor(epoll_create1(EPOLL_CLOEXEC));
    if (!epoll_.Valid()) throw SystemError("epoll_create1");
    // Non-blocking, so the read loop in HandleSignals ends with a failed read once the queue is
    // empty instead of waiting.
    signals_ = FileDescriptor(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signals_.Valid()) throw SystemError("signalfd");
    AddToEpoll(epoll_.Get(), signals_.Get());
    // Last, so that a failure above leaves the signals as they were.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) throw std::runtime_error("pthread_sigmask failed");
}

LinuxEventLoop::~LinuxEventLoop() = default;

void LinuxEventLoop::Watch(int fd, std::function<void()> onReady) {
    AddToEpoll(epoll_.Get(), fd);
    // A descriptor that is already watched fails in AddToEpoll before its callback can be
    // replaced.
    watchers_[fd] = std::move(onReady);
}

void LinuxEventLoop::Unwatch(int fd) {
    epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, fd, nullptr);
    watchers_.erase(fd);
}

bool LinuxEventLoop::HandleSignals(const std::function<bool(ControlRequest)>& onControl) {
    signalfd_siginfo info{};
    while (read(signals_.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        // Any signal other than USR1 and USR2, that is TERM or INT, stops.
        ControlRequest request = ControlRequest::Stop;
        if (info.ssi_signo == SIGUSR1) request = ControlRequest::Pause;
        if (info.ssi_signo == SIGUSR2) request = ControlRequest::Continue;
        if (!onControl(request)) return false;
    }
    return true;
}

void LinuxEventLoop::Run(const std::function<bool(ControlRequest)>& onControl,
                         const std::function<void(const char*)>& onFailure) {
    for (;;) {
        epoll_event events[16];
        // At most 16 ready descriptors per round; any more stay ready and come back in the next
        // wait.
        const int n = epoll_wait(epoll_.Get(), events, 16, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SystemError("epoll_wait");
        }
        // Signals before anything else that is ready in this round.
        if (!HandleSignals(onControl)) return;
        for (int i = 0; i < n; ++i) {
            const auto watcher = watchers_.find(events[i].data.fd);
            // Events for an unwatched descriptor, such as the signalfd or one unwatched earlier in
            // this round, are skipped.
            if (watcher == watchers_.end()) continue;
            // A copy: the watcher may unwatch itself.
            const std::function<void()> onReady = watcher->second;
            try {
                onReady();
            } catch (const std::exception& e) {
                onFailure(e.what());
            }
            // A signal that arrived meanwhile goes before the next watcher.
            if (!HandleSignals(onControl)) return;
        }
    }
}

} // namespace mirkal
