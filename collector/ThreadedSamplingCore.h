#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include "collector/SamplingRunner.h"

namespace mirkal {

// Runs each sampling on a thread of its own and hands its outcome over on
// the service's thread. A sampling past its limit is abandoned, not waited
// for: its thread ends on its own (or with the process), and until it has
// ended no other sampling starts. Each system gives the two signals its loop
// watches: the wake-up of a thread whose outcome is ready, and the deadline.
class ThreadedSamplingCore : public SamplingRunner {
public:
    bool Start(Work work, std::chrono::milliseconds limit, Done done) override;
    bool Running() const override { return flight_ != nullptr; }
    bool Finish(std::chrono::milliseconds grace) override;

protected:
    ThreadedSamplingCore() = default;
    ~ThreadedSamplingCore() override;
    ThreadedSamplingCore(const ThreadedSamplingCore&) = delete;
    ThreadedSamplingCore& operator=(const ThreadedSamplingCore&) = delete;

    // What the system's watchers report, on the service's thread: an outcome
    // may be ready; the limit of the sampling in flight has passed.
    void HandedOver() { Collect(); }
    void DeadlinePassed();

    // Signals the wake-up; runs on a sampling's thread, maybe after the
    // runner is gone, so it owns what it signals.
    virtual std::function<void()> WakeUp() const = 0;
    // Sets the deadline `limit` from now; throws when it cannot.
    virtual void ArmDeadline(std::chrono::milliseconds limit) = 0;
    virtual void DisarmDeadline() = 0;
    // Waits at most `timeout` for either signal and reports what came
    // (HandedOver, DeadlinePassed): Finish without the loop.
    virtual void AwaitSignal(std::chrono::milliseconds timeout) = 0;

private:
    struct Flight;
    // Hands over what is ready: the outcome, or the abandonment at the limit.
    void Collect();

    bool late_ = false;
    std::shared_ptr<Flight> flight_;
    Done done_;
};

} // namespace mirkal
