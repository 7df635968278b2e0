#pragma once
#include <functional>

#include "ServiceController.h"
#include "ServiceTimer.h"

namespace mirkal {

// One thread, one loop: the timer (timerfd) and the control signals
// (signalfd: TERM and INT stop, USR1 pauses, USR2 continues) are read from
// the same epoll set, so a stop can never release a writer while a tick runs.
class LinuxEventLoop : public ServiceTimer {
public:
    // Blocks the control signals for the process; call before other threads start.
    LinuxEventLoop();
    ~LinuxEventLoop() override;
    LinuxEventLoop(const LinuxEventLoop&) = delete;
    LinuxEventLoop& operator=(const LinuxEventLoop&) = delete;

    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }
    void SetInterval(int64_t milliseconds) override;
    int64_t Interval() const override { return intervalMs_; }

    // Runs until the controller reports the stop. onTick runs for each timer
    // event; a failure escaping it goes to onTickFailure and the loop goes on.
    void Run(ServiceController& controller, const std::function<void()>& onTick,
             const std::function<void(const char*)>& onTickFailure);

private:
    void Arm();

    int epoll_ = -1;
    int timer_ = -1;
    int signals_ = -1;
    bool enabled_ = false;
    int64_t intervalMs_ = 60000;
};

} // namespace mirkal
