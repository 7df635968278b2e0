// The loop, its timers and the sampling hand-over with short real intervals.
// Signals are raised at the test's own thread: the loop has blocked them, so
// they wait for its signalfd.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <csignal>
#include <thread>
#include <vector>

#include "collector/platform/linux/LinuxEventLoop.h"
#include "collector/platform/linux/LinuxSamplingRunner.h"
#include "collector/platform/linux/LinuxTimer.h"
#include "tests/collector/Gate.h"

using namespace mirkal;
using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

using Clock = steady_clock;

long long MillisecondsSince(Clock::time_point start) {
    return duration_cast<milliseconds>(Clock::now() - start).count();
}

// A loop whose control requests pause and continue `timer` as the service
// does, and which records every failure.
struct LoopFixture : ::testing::Test {
    LinuxEventLoop loop;
    std::vector<std::string> failures;
    ServiceTimer* controlled = nullptr;

    void Run() {
        loop.Run(
            [this](ControlRequest request) {
                if (request == ControlRequest::Stop) return false;
                if (controlled) controlled->SetEnabled(request == ControlRequest::Continue);
                return true;
            },
            [this](const char* message) { failures.emplace_back(message); });
    }
};

TEST_F(LoopFixture, TicksComeAtTheIntervalAndAStopEndsTheLoop) {
    std::vector<long long> at;
    const auto start = Clock::now();
    LinuxTimer timer(loop, [&] {
        at.push_back(MillisecondsSince(start));
        if (at.size() == 5) std::raise(SIGTERM);
    });
    timer.SetInterval(100ms);
    timer.SetEnabled(true);
    Run();
    ASSERT_EQ(at.size(), 5u);
    // Measured from the start, not tick to tick: a late tick on a loaded
    // machine brings the next one closer, but none comes early.
    for (std::size_t i = 0; i < at.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(at[i], 100 * static_cast<long long>(i + 1) - 10);
    }
}

TEST_F(LoopFixture, APauseStopsTheTicksEvenWhenOneIsDueAndContinueResumesThem) {
    constexpr auto kInterval = 50ms;
    int ticks = 0;
    int ticksWhilePaused = 0;
    bool paused = false;
    // Continues once the paused timer would have ticked a few times.
    LinuxTimer resume(loop, [&] {
        resume.SetEnabled(false);
        EXPECT_EQ(ticks, 2) << "no tick while paused";
        paused = false;
        std::raise(SIGUSR2);
    });
    LinuxTimer timer(loop, [&] {
        ++ticks;
        if (paused) ++ticksWhilePaused;
        if (ticks == 2) {
            // The next tick falls due while this one runs; the pause raised
            // now must be handled before it.
            std::this_thread::sleep_for(2 * kInterval);
            std::raise(SIGUSR1);
            paused = true;
            resume.SetInterval(4 * kInterval);
            resume.SetEnabled(true);
        }
        if (ticks == 4) std::raise(SIGTERM);
    });
    controlled = &timer;
    timer.SetInterval(kInterval);
    timer.SetEnabled(true);
    Run();
    EXPECT_EQ(ticksWhilePaused, 0);
    EXPECT_EQ(ticks, 4) << "the ticks resumed after continue";
}

TEST_F(LoopFixture, ANewIntervalRestartsTheCountdown) {
    long long firstTick = -1;
    const auto start = Clock::now();
    LinuxTimer timer(loop, [&] {
        firstTick = MillisecondsSince(start);
        std::raise(SIGTERM);
    });
    LinuxTimer change(loop, [&] {
        timer.SetInterval(300ms);
        change.SetEnabled(false);
    });
    timer.SetInterval(200ms);
    timer.SetEnabled(true);
    change.SetInterval(150ms);
    change.SetEnabled(true);
    Run();
    EXPECT_GE(firstTick, 440) << "150 ms, then a fresh 300 ms";
}

TEST_F(LoopFixture, ATimerThatCannotBeArmedIsAnErrorAndAFailingTickDoesNotEndTheLoop) {
    LinuxTimer broken(loop, [] {});
    broken.SetInterval(0ms);
    EXPECT_THROW(broken.SetEnabled(true), std::runtime_error);
    EXPECT_FALSE(broken.Enabled());

    int ticks = 0;
    LinuxTimer timer(loop, [&] {
        if (++ticks == 3) std::raise(SIGTERM);
        throw std::runtime_error("tick " + std::to_string(ticks));
    });
    timer.SetInterval(20ms);
    timer.SetEnabled(true);
    Run();
    EXPECT_EQ(failures, (std::vector<std::string>{"tick 1", "tick 2", "tick 3"}));
}

TEST_F(LoopFixture, ASamplingHandsItsOutcomeBackOnTheLoopThread) {
    LinuxSamplingRunner runner(&loop);
    const auto loopThread = std::this_thread::get_id();
    std::thread::id workThread;
    SamplingOutcome received;
    ASSERT_TRUE(runner.Start(
        [&] {
            workThread = std::this_thread::get_id();
            SamplingOutcome outcome;
            outcome.reading = {Failed{"one"}, TCounterSample{42}};
            return outcome;
        },
        5s,
        [&](SamplingOutcome outcome) {
            EXPECT_EQ(std::this_thread::get_id(), loopThread);
            received = std::move(outcome);
            std::raise(SIGTERM);
        }));
    Run();
    EXPECT_NE(workThread, loopThread);
    EXPECT_EQ(received.reading.Value().OldestInteresting, 42);
    EXPECT_EQ(received.reading.Why(), "one");
    EXPECT_FALSE(received.abandoned);
    EXPECT_FALSE(runner.Running());
}

using mirkal::testing::Gate;

// The work waits for a gate that the abandonment opens: the thread ends
// only after its sampling was abandoned, whatever the machine's load.
TEST_F(LoopFixture, ASamplingPastItsLimitIsAbandonedAndNoOtherStartsUntilItHasEnded) {
    LinuxSamplingRunner runner(&loop);
    const auto start = Clock::now();
    auto gate = std::make_shared<Gate>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    long long abandonedAt = -1;
    bool refused = false;
    runner.Start(
        [gate, ended] {
            gate->Wait();
            SamplingOutcome late;
            late.reading = TCounterSample{7};
            *ended = true;
            return late;
        },
        100ms,
        [&](SamplingOutcome outcome) {
            EXPECT_TRUE(outcome.abandoned);
            EXPECT_EQ(outcome.reading.Value().OldestInteresting, 0);
            abandonedAt = MillisecondsSince(start);
            refused = !runner.Start([] { return SamplingOutcome{}; }, 1s, [](SamplingOutcome) { ADD_FAILURE(); });
            gate->Open();
        });
    // Ends the loop once the abandoned sampling's thread has ended.
    bool endedFirst = false;
    LinuxTimer watch(loop, [&] {
        if (runner.Running()) return;
        endedFirst = *ended;
        std::raise(SIGTERM);
    });
    watch.SetInterval(50ms);
    watch.SetEnabled(true);
    Run();
    EXPECT_GE(abandonedAt, 90) << "abandoned before its limit";
    EXPECT_TRUE(refused) << "a second sampling started beside the abandoned one";
    EXPECT_TRUE(endedFirst) << "Running() turned false before the thread ended";
}

TEST(LinuxSamplingRunner, FinishWaitsForAnOutcomeButNotForAHungSampling) {
    LinuxSamplingRunner runner(nullptr);
    bool done = false;
    runner.Start([] { return SamplingOutcome{}; }, 5s, [&](SamplingOutcome) { done = true; });
    EXPECT_TRUE(runner.Finish(60s));
    EXPECT_TRUE(done);

    auto gate = std::make_shared<Gate>();
    runner.Start(
        [gate] {
            gate->Wait();
            return SamplingOutcome{};
        },
        60s, [](SamplingOutcome) {});
    EXPECT_FALSE(runner.Finish(200ms)) << "a hung sampling is not waited for";
    EXPECT_TRUE(runner.Running());
    gate->Open();
    EXPECT_TRUE(runner.Finish(60s));
}

} // namespace
