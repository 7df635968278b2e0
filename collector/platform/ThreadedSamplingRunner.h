#pragma once
#include <memory>

#include "SamplingRunner.h"
#include "platform/FileDescriptor.h"
#include "platform/LinuxEventLoop.h"

namespace mirkal {

// Runs each sampling on a thread of its own. The thread hands its outcome
// back through an eventfd that the loop watches; a timerfd marks the time
// limit. A sampling past its limit is abandoned, not waited for: its thread
// ends on its own (or with the process), and until it has ended no other
// sampling starts.
class ThreadedSamplingRunner final : public SamplingRunner {
public:
    // Without a loop, outcomes arrive only through Finish (a one-off run).
    explicit ThreadedSamplingRunner(LinuxEventLoop* loop);
    ~ThreadedSamplingRunner() override;
    ThreadedSamplingRunner(const ThreadedSamplingRunner&) = delete;
    ThreadedSamplingRunner& operator=(const ThreadedSamplingRunner&) = delete;

    bool Start(Work work, std::chrono::milliseconds limit, Done done) override;
    bool Running() const override { return flight_ != nullptr; }
    bool Finish(std::chrono::milliseconds grace) override;

private:
    struct Flight;
    // Hands over what is ready: the outcome, or the abandonment at the limit.
    void Collect();

    LinuxEventLoop* loop_;
    // Shared with the threads: an abandoned one may write to it after we are gone.
    std::shared_ptr<FileDescriptor> handedOver_;
    FileDescriptor deadline_;
    std::shared_ptr<Flight> flight_;
    Done done_;
};

} // namespace mirkal
