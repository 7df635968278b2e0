#include "platform/WindowsTimer.h"

#include <string>

namespace mirkal {

// A synchronization timer: each expiry releases one wait.
WindowsTimer::WindowsTimer(WindowsEventLoop& loop, std::function<void()> onTick)
    : loop_(loop), onTick_(std::move(onTick)), timer_(CreateWaitableTimerA(nullptr, FALSE, nullptr)) {
    if (!timer_.Valid()) throw WindowsSystemError("CreateWaitableTimer");
    loop_.Watch(timer_.Get(), [this] { Expired(); });
}

WindowsTimer::~WindowsTimer() { loop_.Unwatch(timer_.Get()); }

void WindowsTimer::Arm() {
    CancelWaitableTimer(timer_.Get());
    // An expiry from before the change must not tick after it.
    WaitForSingleObject(timer_.Get(), 0);
    if (!enabled_) return;
    if (intervalMs_ <= 0 || intervalMs_ > 0x7fffffff)
        throw std::runtime_error("The timer cannot run with an interval of " + std::to_string(intervalMs_) + " ms");
    LARGE_INTEGER due;
    due.QuadPart = -intervalMs_ * 10000; // relative, in 100 ns
    if (!SetWaitableTimer(timer_.Get(), &due, static_cast<LONG>(intervalMs_), nullptr, nullptr, FALSE))
        throw WindowsSystemError("SetWaitableTimer");
}

void WindowsTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    try {
        Arm();
    } catch (...) {
        enabled_ = !enabled;
        throw;
    }
}

void WindowsTimer::SetInterval(int64_t milliseconds) {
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

void WindowsTimer::Expired() {
    // A pause or stop in this round has disarmed the timer.
    if (enabled_) onTick_();
}

} // namespace mirkal
