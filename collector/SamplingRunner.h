#pragma once
#include <chrono>
#include <functional>

#include "collector/SamplingOutcome.h"

namespace mirkal {

// Runs samplings away from the thread that handles signals and the timer, at
// most one at a time, and hands each outcome back on that thread. One runner
// per monitored database.
class SamplingRunner {
public:
    using Work = std::function<SamplingOutcome()>;
    using Done = std::function<void(SamplingOutcome)>;

    virtual ~SamplingRunner() = default;

    // False, and nothing starts, while an earlier sampling still runs (even
    // one that was abandoned). Otherwise `done` runs on the service's thread
    // with the outcome, or with an abandoned one once `limit` has passed.
    virtual bool Start(Work work, std::chrono::milliseconds limit, Done done) = 0;
    virtual bool Running() const = 0;
    // Waits at most `grace` for a running sampling to hand its outcome over
    // (its `done` runs first); true when none runs any more.
    virtual bool Finish(std::chrono::milliseconds grace) = 0;
};

// Runs each sampling at once on the caller's thread: for tests.
class InlineSamplingRunner final : public SamplingRunner {
public:
    bool Start(Work work, std::chrono::milliseconds, Done done) override {
        done(work());
        return true;
    }
    bool Running() const override { return false; }
    bool Finish(std::chrono::milliseconds) override { return true; }
};

} // namespace mirkal
