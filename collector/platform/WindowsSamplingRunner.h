#pragma once
#include <chrono>
#include <memory>

#include "SamplingRunner.h"
#include "platform/WindowsEventLoop.h"
#include "platform/WindowsHandle.h"

namespace mirkal {

// Runs each sampling on a thread of its own. The thread hands its outcome
// back through an event that the loop watches; a waitable timer marks the
// time limit. A sampling past its limit is abandoned, not waited for: its
// thread ends on its own (or with the process), and until it has ended no
// other sampling starts.
class WindowsSamplingRunner final : public SamplingRunner {
public:
    // Without a loop, outcomes arrive only through Finish (a one-off run).
    explicit WindowsSamplingRunner(WindowsEventLoop* loop);
    ~WindowsSamplingRunner() override;
    WindowsSamplingRunner(const WindowsSamplingRunner&) = delete;
    WindowsSamplingRunner& operator=(const WindowsSamplingRunner&) = delete;

    bool Start(Work work, std::chrono::milliseconds limit, Done done) override;
    bool Running() const override { return flight_ != nullptr; }
    bool Finish(std::chrono::milliseconds grace) override;

private:
    struct Flight;
    // Hands over what is ready: the outcome, or the abandonment at the limit.
    void Collect();

    WindowsEventLoop* loop_;
    // Shared with the threads: an abandoned one may signal it after we are gone.
    std::shared_ptr<WindowsHandle> handedOver_;
    WindowsHandle deadline_;
    // The time limit of the sampling in flight has passed.
    bool late_ = false;
    std::shared_ptr<Flight> flight_;
    Done done_;
};

} // namespace mirkal
