#include "collector/platform/windows/WindowsTimer.h"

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
    if (!Enabled()) return;
    const int64_t interval = Interval().count();
    if (interval <= 0 || interval > 0x7fffffff)
        throw std::runtime_error("The timer cannot run with an interval of " + std::to_string(interval) + " ms");
    LARGE_INTEGER due;
    due.QuadPart = -interval * 10000; // relative, in 100 ns
    if (!SetWaitableTimer(timer_.Get(), &due, static_cast<LONG>(interval), nullptr, nullptr, FALSE))
        throw WindowsSystemError("SetWaitableTimer");
}

void WindowsTimer::Expired() {
    // A pause or stop in this round has disarmed the timer.
    if (Enabled()) onTick_();
}

} // namespace mirkal
