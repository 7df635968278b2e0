#pragma once
#include <memory>

#include "collector/platform/windows/WindowsEventLoop.h"
#include "collector/platform/windows/WindowsHandle.h"
#include "collector/ThreadedSamplingCore.h"

namespace mirkal {

// Samplings on threads of their own, on Windows: a thread hands its outcome
// back through an event that the loop watches; a waitable timer marks the
// limit.
class WindowsSamplingRunner final : public ThreadedSamplingCore {
public:
    // Without a loop, outcomes arrive only through Finish (a one-off run).
    explicit WindowsSamplingRunner(WindowsEventLoop* loop);
    ~WindowsSamplingRunner() override;

private:
    std::function<void()> WakeUp() const override;
    void ArmDeadline(std::chrono::milliseconds limit) override;
    void DisarmDeadline() override;
    void AwaitSignal(std::chrono::milliseconds timeout) override;

    WindowsEventLoop* loop_;
    // Shared with the threads: an abandoned one may signal it after we are gone.
    std::shared_ptr<WindowsHandle> handedOver_;
    WindowsHandle deadline_;
};

} // namespace mirkal
