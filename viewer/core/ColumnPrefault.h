#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace mirkal::viewer {

// Makes the pages of reserved columns present on a thread of its own, a
// little ahead of the loader that fills them: the kernel clears every fresh
// page, and in a fresh process that costs about as much as the parsing.
// The loader's thread then finds them ready. Making a page present never
// changes what it holds, so the columns work the same without it, and even
// pages of columns that moved meanwhile come to no harm.
class ColumnPrefault {
public:
    struct Column {
        const void* data;
        std::size_t valueSize;
    };
    // Starts on columns reserved for `capacity` points each.
    ColumnPrefault(std::vector<Column> columns, std::size_t capacity);
    // Stops and waits; call it before a column may move.
    ~ColumnPrefault();
    ColumnPrefault(const ColumnPrefault&) = delete;
    ColumnPrefault& operator=(const ColumnPrefault&) = delete;

    // The loader has filled `points` points of every column.
    void Filled(std::size_t points);

private:
    void Run();

    std::vector<Column> columns_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::size_t filled_ = 0;
    std::size_t wakeAt_ = 0; // the filled points that wake the thread
    bool stop_ = false;
    std::thread thread_;
};

} // namespace mirkal::viewer
