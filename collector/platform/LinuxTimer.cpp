/*
 * Ticks through a timerfd that the event loop watches, so Expired runs on the loop's thread. Arm
 * turns enabled_ and intervalMs_ into the timer's setting. Both setters restore their field when
 * arming throws, so Enabled and Interval keep matching the timer.
 */
#include "platform/LinuxTimer.h"

#include <cstdint>
#include <string>
#include <sys/timerfd.h>
#include <unistd.h>

namespace mirkal {

LinuxTimer::LinuxTimer(LinuxEventLoop& loop, std::function<void()> onTick)
    : loop_(loop), onTick_(std::move(onTick)), timer_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
    if (!timer_.Valid()) throw SystemError("timerfd_create");
    loop_.Watch(timer_.Get(), [this] { Expired(); });
}

// Unwatched in the destructor body, before timer_ is closed as a member.
LinuxTimer::~LinuxTimer() { loop_.Unwatch(timer_.Get()); }

void LinuxTimer::Arm() {
    itimerspec setting{};
    if (enabled_) {
        if (intervalMs_ <= 0)
            throw std::runtime_error("The timer cannot run with an interval of " + std::to_string(intervalMs_) + " ms");
        // E.g. 1500 ms gives 1 s and 500000000 ns. Setting it_value equal to the interval puts the
        // first tick one interval away, and a zeroed setting disarms the timer.
        setting.it_interval.tv_sec = intervalMs_ / 1000;
        setting.it_interval.tv_nsec = (intervalMs_ % 1000) * 1000000;
        setting.it_value = setting.it_interval;
    }
    if (timerfd_settime(timer_.Get(), 0, &setting, nullptr) != 0) throw SystemError("timerfd_settime");
}

void LinuxTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    try {
        Arm();
    } catch (...) {
        enabled_ = !enabled;
        throw;
    }
}

void LinuxTimer::SetInterval(int64_t milliseconds) {
    if (milliseconds == intervalMs_) return;
    const int64_t before = intervalMs_;
    intervalMs_ = milliseconds;
    if (!enabled_) return;
    try {
        Arm();
    } catch (...) {
        intervalMs_ = before;
        throw;
    }
}

void LinuxTimer::Expired() {
    uint64_t expirations = 0;
    // Nothing to read once a pause or stop disarmed the timer in this round.
    if (read(timer_.Get(), &expirations, sizeof expirations) != sizeof expirations || !enabled_) return;
    onTick_();
}

} // namespace mirkal
