#pragma once
#include <deque>
#include <functional>
#include <mutex>

#include "ServiceController.h"
#include "ServiceTimer.h"

namespace mirkal {

// One thread, one loop, as on Linux: a waitable timer and an event for the
// control requests are waited for together, requests first, so a stop or a
// pause that arrives with a due tick is handled before it and a stop can
// never release a writer while a tick runs.
class WindowsEventLoop : public ServiceTimer {
public:
    WindowsEventLoop();
    ~WindowsEventLoop() override;
    WindowsEventLoop(const WindowsEventLoop&) = delete;
    WindowsEventLoop& operator=(const WindowsEventLoop&) = delete;

    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }
    void SetInterval(int64_t milliseconds) override;
    int64_t Interval() const override { return intervalMs_; }

    // From any thread: the service manager's handler, a console's Ctrl-C.
    void Post(ControlRequest request);

    // Runs until the controller reports the stop. onTick runs for each timer
    // event; a failure escaping it goes to onTickFailure and the loop goes on.
    void Run(ServiceController& controller, const std::function<void()>& onTick,
             const std::function<void(const char*)>& onTickFailure);

private:
    void Arm();
    void CloseHandles();

    void* timer_ = nullptr;
    void* requestsReady_ = nullptr;
    std::mutex requestsLock_;
    std::deque<ControlRequest> requests_;
    bool enabled_ = false;
    int64_t intervalMs_ = 60000;
};

} // namespace mirkal
