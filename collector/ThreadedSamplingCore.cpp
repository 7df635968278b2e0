/*
 * Runs each sampling on a detached thread that leaves its outcome in a shared Flight and then
 * signals, and the service's thread collects it. flight_ stays set until the thread has ended, so
 * Start refuses meanwhile, and done_ is cleared when it is called, so each Done runs at most once.
 */
#include "collector/ThreadedSamplingCore.h"

#include <exception>
#include <mutex>
#include <thread>

namespace mirkal {

// One sampling in flight, shared by its thread and the runner.
struct ThreadedSamplingCore::Flight {
    std::mutex mutex;
    bool ended = false;
    SamplingOutcome outcome;
};

ThreadedSamplingCore::~ThreadedSamplingCore() = default;

bool ThreadedSamplingCore::Start(Work work, std::chrono::milliseconds limit, Done done) {
    if (flight_) return false;
    ArmDeadline(limit);
    late_ = false;
    auto flight = std::make_shared<Flight>();
    // The thread holds its own share of the Flight and its own wake-up, since the runner may be
    // gone by the time it ends.
    std::thread([flight, wake = WakeUp(), work = std::move(work)] {
        SamplingOutcome outcome;
        try {
            outcome = work();
        } catch (const std::exception& e) {
            // An exception becomes a failed reading, so an outcome is still stored and signalled.
            outcome.reading = Failed{e.what()};
        }
        {
            const std::lock_guard<std::mutex> lock(flight->mutex);
            flight->outcome = std::move(outcome);
            flight->ended = true;
        }
        wake();
    }).detach();
    flight_ = std::move(flight);
    done_ = std::move(done);
    return true;
}

void ThreadedSamplingCore::DeadlinePassed() {
    late_ = true;
    Collect();
}

void ThreadedSamplingCore::Collect() {
    if (!flight_) return;
    SamplingOutcome outcome;
    bool ended = false;
    {
        const std::lock_guard<std::mutex> lock(flight_->mutex);
        ended = flight_->ended;
        if (ended) outcome = std::move(flight_->outcome);
    }
    if (ended) {
        flight_.reset();
        DisarmDeadline();
        // An abandoned sampling has had its say: what it brings later is dropped.
        if (!done_) return;
    } else if (late_ && done_) {
        // Past the limit with the thread still running, Done gets an abandoned outcome now, while
        // flight_ stays set and blocks Start until the thread ends.
        outcome.abandoned = true;
    } else {
        return;
    }
    Done done = std::move(done_);
    done_ = nullptr;
    done(std::move(outcome));
}

bool ThreadedSamplingCore::Finish(std::chrono::milliseconds grace) {
    const auto until = std::chrono::steady_clock::now() + grace;
    while (flight_ && done_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        AwaitSignal(left);
    }
    if (flight_ && !done_) Collect(); // an abandoned sampling that has ended meanwhile
    return !flight_;
}

} // namespace mirkal
