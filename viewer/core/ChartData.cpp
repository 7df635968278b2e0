#include "ChartData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "DateTime.h"
#include "LocaleDateTimeText.h"

namespace mirkal::viewer {

namespace {
constexpr double kSweepJump = 10000.0;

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

} // namespace

const char* SeriesTitle(std::size_t series) {
    static constexpr const char* kTitles[kSeriesCount] = {"Oldest", "Oldest snapshot", "Oldest active",
                                                          "Next",   "Real active",     "Next dynamic"};
    return series < kSeriesCount ? kTitles[series] : "";
}

const char* MarkText(Mark mark) {
    switch (mark) {
    case Mark::Sweep: return "SWEEP";
    case Mark::Rollback: return "ROLLBACK";
    case Mark::Restore: return "RESTORE";
    case Mark::None: break;
    }
    return "";
}

void ChartData::clear() {
    x.clear();
    for (auto& series : y) series.clear();
    startsFile.clear();
}

void ChartData::reserve(std::size_t points) {
    x.reserve(points);
    for (auto& series : y) series.reserve(points);
    startsFile.reserve(points);
    PreferHugePages(x);
    for (const auto& series : y) PreferHugePages(series);
}

void ChartData::Prefault(std::size_t points) const {
    PrefaultColumn(x, points);
    for (const auto& series : y) PrefaultColumn(series, points);
}

void ChartData::Append(const ChartData& other) {
    reserve(size() + other.size());
    x.insert(x.end(), other.x.begin(), other.x.end());
    for (std::size_t s = 0; s < kSeriesCount; ++s) y[s].insert(y[s].end(), other.y[s].begin(), other.y[s].end());
    startsFile.insert(startsFile.end(), other.startsFile.begin(), other.startsFile.end());
}

std::string ChartData::Label(std::size_t point) const {
    return startsFile[point] ? DateTimeText(x[point]) : TimeText(x[point]);
}

std::string TimeText(double dateTime) {
    const LocalDateTime t = FromDateTimeValue(dateTime);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", t.hour % 100, t.minute % 100);
    return text;
}

std::string DateTimeText(double dateTime) {
    const LocalDateTime t = FromDateTimeValue(dateTime);
    const bool hasTime = t.hour != 0 || t.minute != 0 || t.second != 0;
    return FormatLocalDateTime(t, hasTime ? ShortDatePattern() + " " + LongTimePattern() : ShortDatePattern());
}

Mark MarkAt(const ChartData& data, std::size_t i, OffsetMode mode) {
    const auto& v = data.y[kOldest];
    const auto& s = data.y[kOldestSnapshot];
    if (i == 0 || i + 1 >= v.size() || mode == OffsetMode::Relative) return Mark::None;
    if (v[i - 1] == v[i] && v[i + 1] > v[i] + kSweepJump) return Mark::Sweep;
    if (v[i - 1] < v[i] && v[i] == v[i + 1] && s[i] < s[i + 1]) return Mark::Rollback;
    if (v[i - 1] > v[i]) return Mark::Restore;
    return Mark::None;
}

std::vector<std::pair<std::size_t, Mark>> CollectMarks(const ChartData& data, OffsetMode mode) {
    std::vector<std::pair<std::size_t, Mark>> marks;
    if (mode == OffsetMode::Relative) return marks;
    for (std::size_t i = 1; i + 1 < data.size(); ++i)
        if (const Mark mark = MarkAt(data, i, mode); mark != Mark::None) marks.emplace_back(i, mark);
    return marks;
}

} // namespace mirkal::viewer
