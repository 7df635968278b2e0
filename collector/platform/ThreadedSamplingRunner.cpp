/*
 * Start arms a deadline timerfd and runs the work on a detached thread, which stores its outcome
 * in the shared Flight and writes the eventfd. Collect, called from the loop or from Finish, hands
 * done either that outcome or, if the deadline passes first, an abandoned one. flight_ stays set
 * until the thread has ended, so Start refuses meanwhile. done_ is emptied on delivery, so each
 * Start gets one callback.
 */
#include "platform/ThreadedSamplingRunner.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>

namespace mirkal {

// One sampling in flight, shared by its thread and the runner.
struct ThreadedSamplingRunner::Flight {
    std::mutex mutex;
    bool ended = false;
    SamplingOutcome outcome;
};

namespace {

void Drain(int fd) {
    uint64_t value = 0;
    while (read(fd, &value, sizeof value) == sizeof value) {
    }
}

void Notify(int fd) {
    const uint64_t one = 1;
    // A full counter still wakes the reader; nothing to do on failure.
    [[maybe_unused]] const auto written = write(fd, &one, sizeof one);
}

} // namespace

ThreadedSamplingRunner::ThreadedSamplingRunner(LinuxEventLoop* loop)
    : loop_(loop),
      handedOver_(std::make_shared<FileDescriptor>(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))),
      deadline_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
    if (!handedOver_->Valid()) throw SystemError("eventfd");
    if (!deadline_.Valid()) throw SystemError("timerfd_create");
    if (!loop_) return;
    // Both descriptors lead to Collect, which finds out for itself which one is ready.
    loop_->Watch(handedOver_->Get(), [this] { Collect(); });
    try {
        loop_->Watch(deadline_.Get(), [this] { Collect(); });
    } catch (...) {
        loop_->Unwatch(handedOver_->Get());
        throw;
    }
}

ThreadedSamplingRunner::~ThreadedSamplingRunner() {
    if (!loop_) return;
    loop_->Unwatch(handedOver_->Get());
    loop_->Unwatch(deadline_.Get());
}

bool ThreadedSamplingRunner::Start(Work work, std::chrono::milliseconds limit, Done done) {
    if (flight_) return false;
    itimerspec at{};
    at.it_value.tv_sec = limit.count() / 1000;
    // E.g. 2500 ms gives 2 s and 500000000 ns; a limit of 0 gives 1 ns, because an all-zero
    // it_value would disarm the timer instead of firing at once.
    at.it_value.tv_nsec = (limit.count() % 1000) * 1000000 + (limit.count() > 0 ? 0 : 1);
    if (timerfd_settime(deadline_.Get(), 0, &at, nullptr) != 0) throw SystemError("timerfd_settime");
    auto flight = std::make_shared<Flight>();
    // The thread holds its own references to the Flight and the eventfd, so it may end after the
    // runner is gone.
    std::thread([flight, handedOver = handedOver_, work = std::move(work)] {
        SamplingOutcome outcome;
        try {
            outcome = work();
        } catch (const std::exception& e) {
            outcome.failures.push_back(e.what());
        }
        {
            const std::lock_guard<std::mutex> lock(flight->mutex);
            flight->outcome = std::move(outcome);
            // The outcome is stored under the lock before the notification, so any Collect that
            // the notification wakes sees ended.
            flight->ended = true;
        }
        Notify(handedOver->Get());
    }).detach();
    flight_ = std::move(flight);
    done_ = std::move(done);
    return true;
}

void ThreadedSamplingRunner::Collect() {
    Drain(handedOver_->Get());
    uint64_t expirations = 0;
    // True only if the deadline expired since the last read; the read also clears the expiration.
    const bool late = read(deadline_.Get(), &expirations, sizeof expirations) == sizeof expirations;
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
        const itimerspec off{};
        timerfd_settime(deadline_.Get(), 0, &off, nullptr);
        // An abandoned sampling has had its say: what it brings later is dropped.
        if (!done_) return;
    } else if (late && done_) {
        outcome.abandoned = true;
    } else {
        return;
    }
    // done_ is emptied before the call, so a Start made from inside done keeps its new callback.
    Done done = std::move(done_);
    done_ = nullptr;
    done(std::move(outcome));
}

bool ThreadedSamplingRunner::Finish(std::chrono::milliseconds grace) {
    const auto until = std::chrono::steady_clock::now() + grace;
    while (flight_ && done_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[2] = {{handedOver_->Get(), POLLIN, 0}, {deadline_.Get(), POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(left.count())) > 0) Collect();
    }
    if (flight_ && !done_) Collect(); // an abandoned sampling that has ended meanwhile
    return !flight_;
}

} // namespace mirkal
