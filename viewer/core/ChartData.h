#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mirkal::viewer {

// Positions of the six series; the loader appends to them in this order.
enum SeriesIndex : std::size_t {
    kOldest = 0,
    kOldestSnapshot = 1,
    kOldestActive = 2,
    kNext = 3,
    kRealActive = 4,
    kNextDynamic = 5,
    kSeriesCount = 6,
};

const char* SeriesTitle(std::size_t series);

enum class OffsetMode { AutomaticMinimum, Relative, Absolute };

// Notable points of "Oldest".
enum class Mark : std::uint8_t { None, Sweep, Rollback, Restore };
const char* MarkText(Mark mark);

// The points of one load, column by column, in the order they were read.
// A label is not stored per point: the first line of a file shows the full
// date-time text and every other point its "hh:mm", both derived from X.
struct ChartData {
    std::vector<double> x;
    std::array<std::vector<double>, kSeriesCount> y;
    std::vector<std::uint8_t> startsFile; // 1 where the point came from line 0 of its file

    std::size_t size() const { return x.size(); }
    bool empty() const { return x.empty(); }
    void clear();
    void reserve(std::size_t points);
    // Makes the reserved memory for up to `points` points resident now, so
    // that filling it later does not stop for a page fault at every page.
    void Prefault(std::size_t points) const;
    // Appends the points of `other` after these.
    void Append(const ChartData& other);

    std::string Label(std::size_t point) const;
};

// "hh:mm" of a date-time value.
std::string TimeText(double dateTime);
// The system's short date and, unless the time is 00:00:00, its long time.
std::string DateTimeText(double dateTime);

// Marks of "Oldest"; none in relative mode, where every offset differs.
Mark MarkAt(const ChartData& data, std::size_t point, OffsetMode mode);
// Only the marked points, in point order.
std::vector<std::pair<std::size_t, Mark>> CollectMarks(const ChartData& data, OffsetMode mode);

} // namespace mirkal::viewer
