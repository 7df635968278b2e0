#include "LogSamples.h"

#include <algorithm>
#include <system_error>
#include <sys/mman.h>
#include <unistd.h>

namespace mirkal::viewer {

namespace {

std::uintptr_t PageSize() {
    static const std::uintptr_t size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// The page-aligned part of [begin, end), which madvise accepts.
void AdvisePages(const void* begin, const void* end, int advice) {
    const std::uintptr_t pageSize = PageSize();
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(pageSize - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, advice);
}

} // namespace

template <typename T>
void ReserveColumn(std::vector<T>& column, std::size_t points) {
    column.reserve(points);
    AdvisePages(column.data(), column.data() + column.capacity(), MADV_HUGEPAGE);
}
template void ReserveColumn(std::vector<double>&, std::size_t);
template void ReserveColumn(std::vector<std::int64_t>&, std::size_t);
template void ReserveColumn(std::vector<std::uint8_t>&, std::size_t);
template void ReserveColumn(std::vector<std::uint32_t>&, std::size_t);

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
    {
        const std::lock_guard lock(mutex_);
        filled_ = points;
    }
    wake_.notify_one();
}

void ColumnPrefault::Run() {
    // Half a megabyte of the widest column ahead: the loader takes a few
    // milliseconds to fill it, time enough to clear the next pages of every
    // column, and little is made present beyond what it fills.
    constexpr std::size_t kAhead = (std::size_t{512} << 10) / sizeof(double);
    std::size_t done = 0; // points made present in every column
    std::unique_lock lock(mutex_);
    while (!stop_) {
        const std::size_t target = std::min(capacity_, filled_ + kAhead);
        if (done >= target) {
            wake_.wait(lock);
            continue;
        }
        lock.unlock();
        // A step at a time in every column, as the loader fills them all at once.
        const std::size_t next = std::min(target, done + kAhead / 4);
        for (const Column& column : columns_) {
            // Whole pages, each step from where the last one ended.
            const auto pageOf = [&](std::size_t point) {
                return (reinterpret_cast<std::uintptr_t>(column.data) + point * column.valueSize) & ~(PageSize() - 1);
            };
            if (pageOf(next) > pageOf(done))
                ::madvise(reinterpret_cast<void*>(pageOf(done)), pageOf(next) - pageOf(done), MADV_POPULATE_WRITE);
        }
        done = next;
        lock.lock();
    }
}

void LogSamples::clear() {
    x.clear();
    for (auto& column : counters) column.clear();
    line.clear();
    files.clear();
    error.reset();
    skipped.clear();
    skippedCount = 0;
    clockSetBack.clear();
}

void LogSamples::reserve(std::size_t points) {
    ReserveColumn(x, points);
    for (auto& column : counters) ReserveColumn(column, points);
    ReserveColumn(line, points);
}

std::string LogSamples::Where(std::size_t point) const {
    // The file whose first point is the last one not after `point`.
    const auto file = std::upper_bound(files.begin(), files.end(), point,
                                       [](std::size_t p, const File& f) { return p < f.firstPoint; });
    const std::string path = file == files.begin() ? std::string() : std::prev(file)->path;
    return " (line " + std::to_string(std::size_t(line[point]) + 1) + " of \"" + path + "\")";
}

void LogSamples::Skip(Note note) {
    if (skipped.size() < kListedNotes) skipped.push_back(std::move(note));
    ++skippedCount;
}

namespace {

std::string NoteText(const LogSamples::Note& note) {
    const std::string where = note.line ? "line " + std::to_string(note.line) + " of \"" + note.path + "\"" : "\"" + note.path + "\"";
    return where + ": " + note.what + "\n";
}

} // namespace

std::string LoadNotesText(const LogSamples& samples, std::size_t listed) {
    std::string text;
    const auto list = [&](const std::vector<LogSamples::Note>& notes, std::size_t count) {
        for (std::size_t i = 0; i < notes.size() && i < listed; ++i) text += NoteText(notes[i]);
        if (count > std::min(listed, notes.size()))
            text += "... and " + std::to_string(count - std::min(listed, notes.size())) + " more\n";
    };
    if (samples.skippedCount) {
        text += "Skipped " + std::to_string(samples.skippedCount) +
                (samples.skippedCount == 1 ? " bad line or file:\n" : " bad lines or files:\n");
        list(samples.skipped, samples.skippedCount);
    }
    list(samples.clockSetBack, samples.clockSetBack.size());
    return text;
}

} // namespace mirkal::viewer
