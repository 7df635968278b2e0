#pragma once
#include <memory>

#include "collector/platform/linux/FileDescriptor.h"
#include "collector/platform/linux/LinuxEventLoop.h"
#include "collector/ThreadedSamplingCore.h"

namespace mirkal {

// Samplings on threads of their own, on Linux: a thread hands its outcome
// back through an eventfd that the loop watches; a timerfd marks the limit.
class LinuxSamplingRunner final : public ThreadedSamplingCore {
public:
    // Without a loop, outcomes arrive only through Finish (a one-off run).
    explicit LinuxSamplingRunner(LinuxEventLoop* loop);
    ~LinuxSamplingRunner() override;

private:
    std::function<void()> WakeUp() const override;
    void ArmDeadline(std::chrono::milliseconds limit) override;
    void DisarmDeadline() override;
    void AwaitSignal(std::chrono::milliseconds timeout) override;
    // Clears the signals that are set and reports them.
    void TakeHandOver();
    void TakeDeadline();

    LinuxEventLoop* loop_;
    // Shared with the threads: an abandoned one may write to it after we are gone.
    std::shared_ptr<FileDescriptor> handedOver_;
    FileDescriptor deadline_;
};

} // namespace mirkal
