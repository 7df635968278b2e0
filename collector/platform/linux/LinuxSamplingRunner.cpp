/*
 * Signals a sampling thread's hand-over and the sampling's deadline through two non-blocking
 * descriptors: an eventfd that WakeUp's callback increments, and a monotonic timerfd. With a loop,
 * both are watched, and readiness goes to TakeHandOver or TakeDeadline, which read the descriptor
 * before reporting HandedOver or DeadlinePassed. Without a loop, AwaitSignal polls both
 * descriptors itself.
 */
#include "collector/platform/linux/LinuxSamplingRunner.h"

#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace mirkal {

LinuxSamplingRunner::LinuxSamplingRunner(LinuxEventLoop* loop)
    : loop_(loop),
      handedOver_(std::make_shared<FileDescriptor>(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))),
      deadline_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
    if (!handedOver_->Valid()) throw SystemError("eventfd");
    if (!deadline_.Valid()) throw SystemError("timerfd_create");
    if (!loop_) return;
    loop_->Watch(handedOver_->Get(), [this] { TakeHandOver(); });
    try {
        loop_->Watch(deadline_.Get(), [this] { TakeDeadline(); });
    } catch (...) {
        // The destructor does not run after a constructor throws, so the first watch is undone
        // here.
        loop_->Unwatch(handedOver_->Get());
        throw;
    }
}

LinuxSamplingRunner::~LinuxSamplingRunner() {
    if (!loop_) return;
    loop_->Unwatch(handedOver_->Get());
    loop_->Unwatch(deadline_.Get());
}

std::function<void()> LinuxSamplingRunner::WakeUp() const {
    return [handedOver = handedOver_] {
        const uint64_t one = 1;
        // A full counter still wakes the reader; nothing to do on failure.
        [[maybe_unused]] const auto written = write(handedOver->Get(), &one, sizeof one);
    };
}

void LinuxSamplingRunner::ArmDeadline(std::chrono::milliseconds limit) {
    itimerspec at{};
    at.it_value.tv_sec = limit.count() / 1000;
    // A zero it_value disarms a timerfd, so a 0 ms limit gets one nanosecond and expires at once.
    at.it_value.tv_nsec = (limit.count() % 1000) * 1000000 + (limit.count() > 0 ? 0 : 1);
    if (timerfd_settime(deadline_.Get(), 0, &at, nullptr) != 0) throw SystemError("timerfd_settime");
}

// Disarming also drops an expiry not read yet.
void LinuxSamplingRunner::DisarmDeadline() {
    const itimerspec off{};
    timerfd_settime(deadline_.Get(), 0, &off, nullptr);
}

void LinuxSamplingRunner::TakeHandOver() {
    uint64_t value = 0;
    // One read takes the whole counter and the next fails with EAGAIN, so many wake-ups make one
    // HandedOver.
    while (read(handedOver_->Get(), &value, sizeof value) == sizeof value) {
    }
    HandedOver();
}

void LinuxSamplingRunner::TakeDeadline() {
    uint64_t expirations = 0;
    // Nothing to read when a hand-over in this round disarmed it.
    if (read(deadline_.Get(), &expirations, sizeof expirations) == sizeof expirations) DeadlinePassed();
}

void LinuxSamplingRunner::AwaitSignal(std::chrono::milliseconds timeout) {
    pollfd fds[2] = {{handedOver_->Get(), POLLIN, 0}, {deadline_.Get(), POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(timeout.count())) <= 0) return;
    // When both are ready, the hand-over is taken before the deadline.
    if (fds[0].revents & POLLIN) TakeHandOver();
    if (fds[1].revents & POLLIN) TakeDeadline();
}

} // namespace mirkal
