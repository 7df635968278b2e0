/*
 * Runs each sampling's work on a detached thread and hands its outcome to the done callback on the
 * caller's thread. Start arms a one-shot deadline timer and launches the thread, which stores the
 * outcome in a shared Flight under its mutex and then sets the handed-over event. Collect, called
 * by the loop's watchers or by Finish, takes the outcome, or once late reports the abandonment.
 * Start refuses while a flight exists, even after its done has already been called.
 */
#include "platform/WindowsSamplingRunner.h"

#include <exception>
#include <mutex>
#include <thread>

namespace mirkal {

// One sampling in flight, shared by its thread and the runner.
struct WindowsSamplingRunner::Flight {
    std::mutex mutex;
    bool ended = false;
    SamplingOutcome outcome;
};

WindowsSamplingRunner::WindowsSamplingRunner(WindowsEventLoop* loop)
    : loop_(loop),
      handedOver_(std::make_shared<WindowsHandle>(CreateEventA(nullptr, FALSE, FALSE, nullptr))),
      deadline_(CreateWaitableTimerA(nullptr, FALSE, nullptr)) {
    if (!handedOver_->Valid()) throw WindowsSystemError("CreateEvent");
    if (!deadline_.Valid()) throw WindowsSystemError("CreateWaitableTimer");
    if (!loop_) return;
    loop_->Watch(handedOver_->Get(), [this] { Collect(); });
    loop_->Watch(deadline_.Get(), [this] {
        late_ = true;
        Collect();
    });
}

WindowsSamplingRunner::~WindowsSamplingRunner() {
    if (!loop_) return;
    loop_->Unwatch(handedOver_->Get());
    loop_->Unwatch(deadline_.Get());
}

bool WindowsSamplingRunner::Start(Work work, std::chrono::milliseconds limit, Done done) {
    if (flight_) return false;
    LARGE_INTEGER due;
    // A limit of zero or less becomes 1 ms; 5000 ms gives -50000000, five seconds from now.
    due.QuadPart = -std::max<int64_t>(limit.count(), 1) * 10000; // relative, in 100 ns
    if (!SetWaitableTimer(deadline_.Get(), &due, 0, nullptr, nullptr, FALSE))
        throw WindowsSystemError("SetWaitableTimer");
    late_ = false;
    auto flight = std::make_shared<Flight>();
    // The thread holds its own references to the flight and the event, so it may outlive the
    // runner.
    std::thread([flight, handedOver = handedOver_, work = std::move(work)] {
        SamplingOutcome outcome;
        try {
            outcome = work();
        } catch (const std::exception& e) {
            // Only a std::exception is caught; its message becomes one failure of the outcome.
            outcome.failures.push_back(e.what());
        }
        {
            const std::lock_guard<std::mutex> lock(flight->mutex);
            flight->outcome = std::move(outcome);
            flight->ended = true;
        }
        SetEvent(handedOver->Get());
    }).detach();
    flight_ = std::move(flight);
    done_ = std::move(done);
    return true;
}

void WindowsSamplingRunner::Collect() {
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
        CancelWaitableTimer(deadline_.Get());
        // An abandoned sampling has had its say: what it brings later is dropped.
        if (!done_) return;
    } else if (late_ && done_) {
        // Late but not yet ended: done receives an empty outcome marked abandoned, and flight_ is
        // kept so that no new sampling starts until the thread ends.
        outcome.abandoned = true;
    } else {
        return;
    }
    Done done = std::move(done_);
    done_ = nullptr;
    done(std::move(outcome));
}

bool WindowsSamplingRunner::Finish(std::chrono::milliseconds grace) {
    const auto until = std::chrono::steady_clock::now() + grace;
    // Waits only while an outcome is still expected; a wakeup by the deadline marks the sampling
    // late before Collect runs.
    while (flight_ && done_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        const HANDLE handles[2] = {handedOver_->Get(), deadline_.Get()};
        const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(left.count()));
        if (woken == WAIT_OBJECT_0 + 1) late_ = true;
        if (woken != WAIT_TIMEOUT) Collect();
    }
    if (flight_ && !done_) Collect(); // an abandoned sampling that has ended meanwhile
    // True when no thread is left in flight.
    return !flight_;
}

} // namespace mirkal
