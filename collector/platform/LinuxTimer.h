#pragma once
#include <functional>

#include "ServiceTimer.h"
#include "platform/FileDescriptor.h"
#include "platform/LinuxEventLoop.h"

namespace mirkal {

// A message-loop timer on a timerfd of the loop. Missed expirations make one
// tick, as a message-loop timer does. A timer that cannot be armed throws
// std::runtime_error: at start that fails the start, rather than leaving a
// service that never ticks.
class LinuxTimer final : public ServiceTimer {
public:
    LinuxTimer(LinuxEventLoop& loop, std::function<void()> onTick);
    ~LinuxTimer() override;
    LinuxTimer(const LinuxTimer&) = delete;
    LinuxTimer& operator=(const LinuxTimer&) = delete;

    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }
    void SetInterval(int64_t milliseconds) override;
    int64_t Interval() const override { return intervalMs_; }

private:
    void Arm();
    void Expired();

    LinuxEventLoop& loop_;
    std::function<void()> onTick_;
    FileDescriptor timer_;
    bool enabled_ = false;
    int64_t intervalMs_ = 60000;
};

} // namespace mirkal
