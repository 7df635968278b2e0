// The sampling runner's state machine through its seam: the test says when
// a sampling's work ends and which signal the loop reports next, so no
// clock decides anything.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "collector/ThreadedSamplingCore.h"
#include "tests/collector/Gate.h"

using namespace mirkal;
using namespace std::chrono_literals;

namespace {

using mirkal::testing::Gate;

// Counts the wake-ups of ended samplings, for the test to wait on.
struct Wakes {
    std::mutex mutex;
    std::condition_variable changed;
    // The count only grows, so WaitFor(n) counts every sampling's end since the core was made.
    int count = 0;
    void Add() {
        {
            const std::lock_guard lock(mutex);
            ++count;
        }
        // Notified after the lock is released, so a waiter that wakes does not find the mutex
        // still held.
        changed.notify_all();
    }
    void WaitFor(int n) {
        std::unique_lock lock(mutex);
        // The predicate also covers a wake-up that came before the wait began, and any spurious
        // wake.
        changed.wait(lock, [&] { return count >= n; });
    }
};

enum class Signal { HandOver, Deadline, Nothing };

class ScriptedCore final : public ThreadedSamplingCore {
public:
    // Held by a shared_ptr because the callback from WakeUp keeps its own share, so it stays valid
    // for however long the work thread runs.
    std::shared_ptr<Wakes> wakes = std::make_shared<Wakes>();
    // Records arm and disarm requests in order, with each limit in milliseconds, for the tests to
    // compare.
    std::vector<std::string> calls;
    // What AwaitSignal reports, in turn; Nothing when the script has run out.
    std::deque<Signal> signals;
    // When set, ArmDeadline throws, so a test can check what Start does when no deadline can be
    // set.
    bool armFails = false;

    // Lets the test deliver a hand-over or an expiry directly, outside AwaitSignal.
    void ReportHandOver() { HandedOver(); }
    void ReportDeadline() { DeadlinePassed(); }

private:
    std::function<void()> WakeUp() const override {
        return [wakes = wakes] { wakes->Add(); };
    }
    void ArmDeadline(std::chrono::milliseconds limit) override {
        if (armFails) throw std::runtime_error("no timer");
        // The limit is written in milliseconds, so a 25s limit is recorded as "arm 25000".
        calls.push_back("arm " + std::to_string(limit.count()));
    }
    void DisarmDeadline() override { calls.push_back("disarm"); }
    // Takes one scripted signal per call and acts on it as the loop would. The wait time is
    // ignored, so no clock decides the outcome.
    void AwaitSignal(std::chrono::milliseconds) override {
        const Signal next = signals.empty() ? Signal::Nothing : signals.front();
        if (!signals.empty()) signals.pop_front();
        if (next == Signal::HandOver) HandedOver();
        if (next == Signal::Deadline) DeadlinePassed();
    }
};

// Work that blocks until the test opens the gate and then returns a reading that carries
// oldestInteresting, so the test chooses when the work ends and can tell which sampling an outcome
// came from.
SamplingRunner::Work HeldWork(std::shared_ptr<Gate> gate, int64_t oldestInteresting) {
    return [gate, oldestInteresting] {
        gate->Wait();
        SamplingOutcome outcome;
        outcome.reading = TCounterSample{oldestInteresting};
        return outcome;
    };
}

TEST(ThreadedSamplingCore, AnOutcomeHandedOverInTimeIsDoneOnceAndDisarmsTheDeadline) {
    ScriptedCore core;
    auto gate = std::make_shared<Gate>();
    std::vector<SamplingOutcome> done;
    ASSERT_TRUE(core.Start(HeldWork(gate, 42), 25s, [&](SamplingOutcome o) { done.push_back(std::move(o)); }));
    EXPECT_TRUE(core.Running());
    core.ReportHandOver(); // a spurious wake-up: the work has not ended
    EXPECT_TRUE(done.empty());
    gate->Open();
    // Waits until the work has really ended, so this hand-over is not spurious like the one above.
    core.wakes->WaitFor(1);
    core.ReportHandOver();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].reading.Value().OldestInteresting, 42);
    EXPECT_FALSE(done[0].abandoned);
    EXPECT_FALSE(core.Running());
    core.ReportDeadline(); // an expiry read after the hand-over changes nothing
    EXPECT_EQ(done.size(), 1u);
    // The deadline was armed once and disarmed once, and the late expiry added no call.
    EXPECT_EQ(core.calls, (std::vector<std::string>{"arm 25000", "disarm"}));
}

TEST(ThreadedSamplingCore, AtTheDeadlineTheSamplingIsAbandonedAndBlocksTheNextUntilItEnds) {
    ScriptedCore core;
    auto gate = std::make_shared<Gate>();
    std::vector<SamplingOutcome> done;
    ASSERT_TRUE(core.Start(HeldWork(gate, 7), 100ms, [&](SamplingOutcome o) { done.push_back(std::move(o)); }));
    // The expiry comes while the gate is still shut, so the outcome is delivered at once, marked
    // abandoned.
    core.ReportDeadline();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].abandoned);
    EXPECT_EQ(done[0].reading.Value().OldestInteresting, 0) << "nothing of the abandoned sampling's counters";
    EXPECT_TRUE(core.Running());
    EXPECT_FALSE(core.Start([] { return SamplingOutcome{}; }, 1s, [](SamplingOutcome) { ADD_FAILURE(); }))
        << "no second sampling beside the abandoned one";

    gate->Open();
    // This first wake-up is the end of the abandoned work.
    core.wakes->WaitFor(1);
    core.ReportHandOver();
    EXPECT_EQ(done.size(), 1u) << "an abandoned sampling has had its say";
    EXPECT_FALSE(core.Running());
    EXPECT_TRUE(core.Start([] { return SamplingOutcome{}; }, 1s, [](SamplingOutcome) {}));
    // WaitFor(2) because the count includes the abandoned sampling's wake-up.
    core.wakes->WaitFor(2);
    core.ReportHandOver();
}

TEST(ThreadedSamplingCore, FinishTakesWhatComesAndLeavesAHungSamplingBehind) {
    ScriptedCore core;
    auto gate = std::make_shared<Gate>();
    int done = 0;
    ASSERT_TRUE(core.Start(HeldWork(gate, 1), 25s, [&](SamplingOutcome o) { done += o.abandoned ? 100 : 1; }));
    gate->Open();
    core.wakes->WaitFor(1);
    core.signals = {Signal::HandOver};
    // Finish reads the scripted HandOver and delivers the outcome that has ended: done goes from 0
    // to 1.
    EXPECT_TRUE(core.Finish(2s));
    EXPECT_EQ(done, 1);

    auto hung = std::make_shared<Gate>();
    ASSERT_TRUE(core.Start(HeldWork(hung, 2), 25s, [&](SamplingOutcome o) { done += o.abandoned ? 100 : 1; }));
    core.signals = {Signal::Deadline};
    // The scripted Deadline abandons the sampling: done goes from 1 to 101, and Finish returns
    // false.
    EXPECT_FALSE(core.Finish(2s)) << "a hung sampling is not waited for";
    EXPECT_EQ(done, 101);
    EXPECT_TRUE(core.Running());
    hung->Open();
    core.wakes->WaitFor(2);
    // Collecting the abandoned sampling delivers nothing again, so done stays 101.
    EXPECT_TRUE(core.Finish(0ms)) << "an abandoned sampling that has ended meanwhile is collected";
    EXPECT_EQ(done, 101);
}

TEST(ThreadedSamplingCore, AFailingWorkIsAFailureAndADeadlineThatCannotBeSetStartsNothing) {
    ScriptedCore core;
    std::vector<SamplingOutcome> done;
    // An exception from the work becomes a failed reading whose reason is the exception's message.
    ASSERT_TRUE(core.Start([]() -> SamplingOutcome { throw std::runtime_error("client library gone"); }, 1s,
                           [&](SamplingOutcome o) { done.push_back(std::move(o)); }));
    core.wakes->WaitFor(1);
    core.ReportHandOver();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].reading.Why(), "client library gone");

    core.armFails = true;
    // The exception from ArmDeadline passes out of Start, and Running is false, so no sampling was
    // left started.
    EXPECT_THROW(core.Start([] { return SamplingOutcome{}; }, 1s, [](SamplingOutcome) { ADD_FAILURE(); }),
                 std::runtime_error);
    EXPECT_FALSE(core.Running());
}

} // namespace
