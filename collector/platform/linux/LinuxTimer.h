#pragma once
#include <functional>

#include "collector/platform/linux/FileDescriptor.h"
#include "collector/platform/linux/LinuxEventLoop.h"
#include "collector/RearmingTimer.h"

namespace mirkal {

// A message-loop timer on a timerfd of the loop. Missed expirations make one
// tick, as a message-loop timer does.
class LinuxTimer final : public RearmingTimer {
public:
    LinuxTimer(LinuxEventLoop& loop, std::function<void()> onTick);
    ~LinuxTimer() override;
    LinuxTimer(const LinuxTimer&) = delete;
    LinuxTimer& operator=(const LinuxTimer&) = delete;

private:
    void Arm() override;
    void Expired();

    LinuxEventLoop& loop_;
    std::function<void()> onTick_;
    FileDescriptor timer_;
};

} // namespace mirkal
