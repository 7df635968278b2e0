#include "ColumnPrefault.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <system_error>

#include "common/MemoryPages.h"

namespace mirkal::viewer {

ColumnPrefault::ColumnPrefault(std::vector<Column> columns, std::size_t capacity)
    : columns_(std::move(columns)), capacity_(capacity) {
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread to spare: the loader faults the pages in itself.
    }
}

ColumnPrefault::~ColumnPrefault() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ColumnPrefault::Filled(std::size_t points) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        filled_ = points;
        wake = filled_ >= wakeAt_;
        // One wake-up per step: a wake-up a file costs the loader more
        // than the step saves it.
        if (wake) wakeAt_ = std::numeric_limits<std::size_t>::max();
    }
    if (wake) wake_.notify_one();
}

void ColumnPrefault::Run() {
    const std::uintptr_t pageSize = MemoryPageSize();
    // Half a megabyte of the widest column ahead: the loader takes a few
    // milliseconds to fill it, time enough to clear the next pages of every
    // column, and little is made present beyond what it fills.
    constexpr std::size_t kAhead = (std::size_t{512} << 10) / sizeof(double), kStep = kAhead / 4;
    std::size_t done = 0; // points made present in every column
    std::unique_lock lock(mutex_);
    while (!stop_) {
        const std::size_t target = std::min(capacity_, filled_ + kAhead);
        if (done >= target) {
            if (done >= capacity_) break;
            // Woken when the loader has come a step closer.
            wakeAt_ = done - kAhead + kStep;
            wake_.wait(lock);
            continue;
        }
        lock.unlock();
        // A step at a time in every column, as the loader fills them all at once.
        const std::size_t next = std::min(target, done + kStep);
        for (const Column& column : columns_) {
            // Whole pages, each step from where the last one ended.
            const auto pageOf = [&](std::size_t point) {
                return (reinterpret_cast<std::uintptr_t>(column.data) + point * column.valueSize) & ~(pageSize - 1);
            };
            if (pageOf(next) > pageOf(done))
                MakePagesPresent(reinterpret_cast<const void*>(pageOf(done)), pageOf(next) - pageOf(done));
        }
        done = next;
        lock.lock();
    }
}

} // namespace mirkal::viewer
