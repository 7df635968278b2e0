#pragma once
#include <functional>

#include "ServiceTimer.h"
#include "platform/WindowsEventLoop.h"
#include "platform/WindowsHandle.h"

namespace mirkal {

// A message-loop timer on a waitable timer of the loop. Expirations missed
// while a tick ran make one tick, as a message-loop timer does. A timer that
// cannot be armed throws std::runtime_error: at start that fails the start.
class WindowsTimer final : public ServiceTimer {
public:
    WindowsTimer(WindowsEventLoop& loop, std::function<void()> onTick);
    ~WindowsTimer() override;
    WindowsTimer(const WindowsTimer&) = delete;
    WindowsTimer& operator=(const WindowsTimer&) = delete;

    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }
    void SetInterval(int64_t milliseconds) override;
    int64_t Interval() const override { return intervalMs_; }

private:
    void Arm();
    void Expired();

    WindowsEventLoop& loop_;
    std::function<void()> onTick_;
    WindowsHandle timer_;
    bool enabled_ = false;
    int64_t intervalMs_ = 60000;
};

} // namespace mirkal
