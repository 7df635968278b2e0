#pragma once
#include <functional>

#include "collector/platform/windows/WindowsEventLoop.h"
#include "collector/platform/windows/WindowsHandle.h"
#include "collector/RearmingTimer.h"

namespace mirkal {

// A message-loop timer on a waitable timer of the loop. Expirations missed
// while a tick ran make one tick, as a message-loop timer does.
class WindowsTimer final : public RearmingTimer {
public:
    WindowsTimer(WindowsEventLoop& loop, std::function<void()> onTick);
    ~WindowsTimer() override;
    WindowsTimer(const WindowsTimer&) = delete;
    WindowsTimer& operator=(const WindowsTimer&) = delete;

private:
    void Arm() override;
    void Expired();

    WindowsEventLoop& loop_;
    std::function<void()> onTick_;
    WindowsHandle timer_;
};

} // namespace mirkal
