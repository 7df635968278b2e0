/*
 * Runs one database's work on the thread that calls Run. A timerfd supplies the ticks, and an
 * eventfd wakes the loop for work that Post queues from any thread under mutex_. Run drains the
 * queue in order and calls onTick for each timer event, sending any std::exception to onFailure
 * and going on. Quit posts an empty function, and Run returns when it reaches it, after the work
 * queued before it.
 */
#include "LinuxDatabaseLoop.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "TimerFd.h"

namespace mirkal {

namespace {
std::runtime_error SystemError(const char* what) {
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}
} // namespace

LinuxDatabaseLoop::LinuxDatabaseLoop() {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The error is built before CloseAll so errno still belongs to the failing call; the
    // descriptors are closed here because the destructor does not run for a throwing constructor.
    if (epoll_ < 0 || timer_ < 0 || wake_ < 0) {
        const std::runtime_error error = SystemError("database loop");
        CloseAll();
        throw error;
    }
    for (int fd : {timer_, wake_}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    }
}

LinuxDatabaseLoop::~LinuxDatabaseLoop() { CloseAll(); }

void LinuxDatabaseLoop::CloseAll() {
    for (int* fd : {&wake_, &timer_, &epoll_})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

void LinuxDatabaseLoop::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    ArmTimerFd(timer_, enabled_, intervalMs_);
}

void LinuxDatabaseLoop::SetInterval(int64_t milliseconds) {
    if (milliseconds == intervalMs_) return;
    intervalMs_ = milliseconds;
    // While the loop is disabled only the value is kept, and the next SetEnabled(true) arms the
    // timer with it.
    if (enabled_) ArmTimerFd(timer_, enabled_, intervalMs_);
}

void LinuxDatabaseLoop::Post(std::function<void()> work) {
    {
        const std::lock_guard lock(mutex_);
        posted_.push_back(std::move(work));
    }
    const uint64_t one = 1;
    // The eventfd counter adds up, so several posts made before the loop wakes still cost a single
    // read.
    static_cast<void>(write(wake_, &one, sizeof one));
}

void LinuxDatabaseLoop::Quit() { Post(nullptr); }

void LinuxDatabaseLoop::Run(const std::function<void()>& onTick, const std::function<void(const char*)>& onFailure) {
    auto guarded = [&](const std::function<void()>& work) {
        try {
            work();
        } catch (const std::exception& e) {
            onFailure(e.what());
        }
    };
    for (;;) {
        epoll_event events[2];
        const int n = epoll_wait(epoll_, events, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SystemError("epoll_wait");
        }
        for (int i = 0; i < n; ++i) {
            uint64_t count = 0;
            if (events[i].data.fd == wake_) {
                // One read resets the counter; the queue, not the count, says how much work there
                // is.
                static_cast<void>(read(wake_, &count, sizeof count));
                for (;;) {
                    std::function<void()> work;
                    {
                        // The lock is released before the work runs, so that work may itself Post
                        // without deadlocking.
                        const std::lock_guard lock(mutex_);
                        if (posted_.empty()) break;
                        work = std::move(posted_.front());
                        posted_.pop_front();
                    }
                    // Work still queued behind the quit, and the rest of this epoll batch, are
                    // left unrun.
                    if (!work) return;
                    guarded(work);
                }
            } else if (events[i].data.fd == timer_) {
                // Missed expirations make one tick, as a message-loop timer does.
                if (read(timer_, &count, sizeof count) != sizeof count || !enabled_) continue;
                guarded(onTick);
            }
        }
    }
}

} // namespace mirkal
