#include "LogSamples.h"

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>

namespace mirkal::viewer {

namespace {

// The page-aligned part of [begin, end), which madvise accepts.
void AdvisePages(const void* begin, const void* end, int advice) {
    static const std::uintptr_t pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(pageSize - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, advice);
}

// A year of points fills thousands of fresh pages per column, and faulting
// them in one by one costs more than parsing the logs. Huge pages cut the
// faults to a few. Both are only advice: without them the memory works the
// same.
template <typename T>
void PreferHugePages(const std::vector<T>& column) {
    AdvisePages(column.data(), column.data() + column.capacity(), MADV_HUGEPAGE);
}

template <typename T>
void PrefaultColumn(const std::vector<T>& column, std::size_t points) {
    const T* reserved = column.data() + std::min(points, column.capacity());
    if (reserved > column.data() + column.size()) AdvisePages(column.data() + column.size(), reserved, MADV_POPULATE_WRITE);
}

template <typename T>
void AppendColumn(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

void LogSamples::clear() {
    x.clear();
    for (auto& column : counters) column.clear();
    line.clear();
    files.clear();
    error.reset();
}

void LogSamples::reserve(std::size_t points) {
    x.reserve(points);
    for (auto& column : counters) column.reserve(points);
    line.reserve(points);
    PreferHugePages(x);
    for (const auto& column : counters) PreferHugePages(column);
}

void LogSamples::Prefault(std::size_t points) const {
    PrefaultColumn(x, points);
    for (const auto& column : counters) PrefaultColumn(column, points);
}

void LogSamples::Append(const LogSamples& other) {
    const std::size_t offset = size();
    reserve(offset + other.size());
    AppendColumn(x, other.x);
    for (std::size_t c = 0; c < kCounterCount; ++c) AppendColumn(counters[c], other.counters[c]);
    AppendColumn(line, other.line);
    for (File file : other.files) {
        file.firstPoint += offset;
        files.push_back(std::move(file));
    }
    if (other.error && !error) error = other.error;
}

std::string LogSamples::Where(std::size_t point) const {
    // The file whose first point is the last one not after `point`.
    const auto file = std::upper_bound(files.begin(), files.end(), point,
                                       [](std::size_t p, const File& f) { return p < f.firstPoint; });
    const std::string path = file == files.begin() ? std::string() : std::prev(file)->path;
    return " (line " + std::to_string(std::size_t(line[point]) + 1) + " of \"" + path + "\")";
}

} // namespace mirkal::viewer
