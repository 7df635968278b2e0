// The loop, its timers and the sampling hand-over with short real intervals.
// Signals are raised at the test's own thread: the loop has blocked them, so
// they wait for its signalfd.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "platform/linux/LinuxEventLoop.h"
#include "platform/linux/LinuxTimer.h"
#include "platform/linux/LinuxSamplingRunner.h"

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
    timer.SetInterval(100);
    timer.SetEnabled(true);
    Run();
    ASSERT_EQ(at.size(), 5u);
    // Measured from the start, not tick to tick: a late tick on a loaded
    // machine brings the next one closer, but none comes early.
    for (std::size_t i = 0; i < at.size(); ++i) {
        SCOPED_TRACE(i);
        const long long due = 100 * static_cast<long long>(i + 1);
        EXPECT_GE(at[i], due - 10);
        EXPECT_LE(at[i], due + 1000); // a loaded machine, but not seconds late
    }
}

TEST_F(LoopFixture, APauseStopsTheTicksEvenWhenOneIsDueAndContinueResumesThem) {
    int ticks = 0;
    int ticksWhilePaused = 0;
    bool paused = false;
    LinuxTimer timer(loop, [&] {
        ++ticks;
        if (paused) ++ticksWhilePaused;
        if (ticks == 2) {
            // The next tick falls due while this one runs; the pause raised
            // now must be handled before it.
            std::this_thread::sleep_for(120ms);
            std::raise(SIGUSR1);
            paused = true;
        }
        if (ticks == 4) std::raise(SIGTERM);
    });
    controlled = &timer;
    LinuxTimer resume(loop, [&] {
        EXPECT_EQ(ticks, 2) << "no tick while paused";
        paused = false;
        std::raise(SIGUSR2);
    });
    timer.SetInterval(50);
    timer.SetEnabled(true);
    resume.SetInterval(500);
    resume.SetEnabled(true);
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
        timer.SetInterval(300);
        change.SetEnabled(false);
    });
    timer.SetInterval(200);
    timer.SetEnabled(true);
    change.SetInterval(150);
    change.SetEnabled(true);
    Run();
    EXPECT_GE(firstTick, 440) << "150 ms, then a fresh 300 ms";
    EXPECT_LE(firstTick, 800);
}

TEST_F(LoopFixture, ATimerThatCannotBeArmedIsAnErrorAndAFailingTickDoesNotEndTheLoop) {
    LinuxTimer broken(loop, [] {});
    broken.SetInterval(0);
    EXPECT_THROW(broken.SetEnabled(true), std::runtime_error);
    EXPECT_FALSE(broken.Enabled());

    int ticks = 0;
    LinuxTimer timer(loop, [&] {
        if (++ticks == 3) std::raise(SIGTERM);
        throw std::runtime_error("tick " + std::to_string(ticks));
    });
    timer.SetInterval(20);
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
            outcome.sample.OldestInteresting = 42;
            outcome.failures = {"one"};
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
    EXPECT_EQ(received.sample.OldestInteresting, 42);
    EXPECT_EQ(received.failures, std::vector<std::string>{"one"});
    EXPECT_FALSE(received.abandoned);
    EXPECT_FALSE(runner.Running());
}

TEST_F(LoopFixture, ASamplingPastItsLimitIsAbandonedAndNoOtherStartsUntilItHasEnded) {
    LinuxSamplingRunner runner(&loop);
    const auto start = Clock::now();
    long long abandonedAt = -1;
    bool refused = false;
    runner.Start(
        [] {
            std::this_thread::sleep_for(600ms);
            SamplingOutcome late;
            late.sample.OldestInteresting = 7;
            return late;
        },
        100ms,
        [&](SamplingOutcome outcome) {
            EXPECT_TRUE(outcome.abandoned);
            EXPECT_EQ(outcome.sample.OldestInteresting, 0);
            abandonedAt = MillisecondsSince(start);
            refused = !runner.Start([] { return SamplingOutcome{}; }, 1s, [](SamplingOutcome) { ADD_FAILURE(); });
        });
    // Ends the loop once the abandoned sampling's thread has ended.
    LinuxTimer watch(loop, [&] {
        if (!runner.Running()) std::raise(SIGTERM);
    });
    watch.SetInterval(50);
    watch.SetEnabled(true);
    Run();
    EXPECT_GE(abandonedAt, 90);
    EXPECT_LE(abandonedAt, 500);
    EXPECT_TRUE(refused) << "a second sampling started beside the abandoned one";
    EXPECT_GE(MillisecondsSince(start), 590) << "Running() turned false before the thread ended";
}

TEST(LinuxSamplingRunner, FinishWaitsAtMostTheGrace) {
    LinuxSamplingRunner runner(nullptr);
    bool done = false;
    runner.Start(
        [] {
            std::this_thread::sleep_for(50ms);
            return SamplingOutcome{};
        },
        5s, [&](SamplingOutcome) { done = true; });
    EXPECT_TRUE(runner.Finish(2s));
    EXPECT_TRUE(done);

    runner.Start(
        [] {
            std::this_thread::sleep_for(1500ms);
            return SamplingOutcome{};
        },
        5s, [](SamplingOutcome) {});
    const auto start = Clock::now();
    EXPECT_FALSE(runner.Finish(200ms)) << "a hung sampling is not waited for";
    EXPECT_LE(MillisecondsSince(start), 1000);
    EXPECT_TRUE(runner.Running());
    EXPECT_TRUE(runner.Finish(3s));
}

} // namespace
