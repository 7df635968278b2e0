#pragma once
#include <condition_variable>
#include <mutex>

namespace mirkal::testing {

// A one-way gate between a test and a sampling's work, so the test waits for
// what happened rather than for time.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void Open() {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return open; });
    }
};

} // namespace mirkal::testing
