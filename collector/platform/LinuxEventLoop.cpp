/*
 * Runs the main thread's loop. The control signals are blocked for the process and read through a
 * signalfd, in the same epoll set as a timerfd. Each signal becomes a ControlRequest for the
 * controller, and Run returns once Handle answers false. Each timer event calls onTick, and any
 * std::exception it throws goes to onTickFailure.
 */
#include "LinuxEventLoop.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "TimerFd.h"

namespace mirkal {
namespace {

std::runtime_error SystemError(const char* what) {
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

sigset_t ControlSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) sigaddset(&set, s);
    return set;
}

} // namespace

LinuxEventLoop::LinuxEventLoop() {
    const sigset_t set = ControlSignals();
    // Blocked signals go to the signalfd instead of taking their default action, and threads
    // started later inherit the mask, so none of them takes the signals.
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) throw SystemError("sigprocmask");
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    signals_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (epoll_ < 0 || timer_ < 0 || signals_ < 0) throw SystemError("event loop");
    for (int fd : {timer_, signals_}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) throw SystemError("epoll_ctl");
    }
}

LinuxEventLoop::~LinuxEventLoop() {
    for (int fd : {signals_, timer_, epoll_})
        if (fd >= 0) close(fd);
}

// The timer follows enabled_ and intervalMs_ together, so both setters arm it through here.
void LinuxEventLoop::Arm() { ArmTimerFd(timer_, enabled_, intervalMs_); }

void LinuxEventLoop::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Arm();
}

void LinuxEventLoop::SetInterval(int64_t milliseconds) {
    if (milliseconds == intervalMs_) return;
    intervalMs_ = milliseconds;
    if (enabled_) Arm();
}

void LinuxEventLoop::Run(ServiceController& controller, const std::function<void()>& onTick,
                         const std::function<void(const char*)>& onTickFailure) {
    for (;;) {
        epoll_event events[2];
        const int n = epoll_wait(epoll_, events, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SystemError("epoll_wait");
        }
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd == signals_) {
                signalfd_siginfo info{};
                // Each read returns one pending signal; the loop drains them until the
                // non-blocking read fails.
                while (read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                    // Stop is the default, which covers TERM and INT.
                    ControlRequest request = ControlRequest::Stop;
                    if (info.ssi_signo == SIGUSR1) request = ControlRequest::Pause;
                    if (info.ssi_signo == SIGUSR2) request = ControlRequest::Continue;
                    // A false answer ends Run at once, leaving later signals and the rest of this
                    // batch unread.
                    if (!controller.Handle(request)) return;
                }
            } else if (events[i].data.fd == timer_) {
                uint64_t expirations = 0;
                // Missed expirations make one tick, as a message-loop timer does.
                if (read(timer_, &expirations, sizeof expirations) != sizeof expirations || !enabled_) continue;
                // A failing tick is reported, and the loop goes on waiting for the next event.
                try {
                    onTick();
                } catch (const std::exception& e) {
                    onTickFailure(e.what());
                }
            }
        }
    }
}

} // namespace mirkal
