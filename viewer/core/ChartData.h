#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LogSamples.h"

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

// The six series of one offset mode, column by column, in the order the
// points were read, with the exact values. A label is not stored per point:
// the first line of a file shows the full date-time text and every other
// point its "hh:mm", both derived from X.
struct ChartData {
    std::vector<double> x;
    std::array<std::vector<std::int64_t>, kSeriesCount> y;
    std::vector<std::uint8_t> startsFile; // 1 where the point came from line 0 of its file

    std::size_t size() const { return x.size(); }
    bool empty() const { return x.empty(); }
    void clear();

    std::string Label(std::size_t point) const;
};

// What one load leaves besides the points.
struct LoadOutcome {
    // How far "Next" moved from the first to the last parsed line of the
    // last file read to its end; empty when no such file.
    std::optional<std::int64_t> nextMove;
    // The first failure, which stopped the load; the points before it stay.
    std::optional<std::string> error;
};

// The series of `mode` from the counters as read. A value that does not fit
// in 64 bits (a difference of two extreme counters) is an error naming its
// line, like a bad line: the points before it stay. The read error of the
// samples, if any, comes after all of them.
LoadOutcome DeriveChartData(const LogSamples& samples, OffsetMode mode, ChartData& data);

// "hh:mm" of a date-time value.
std::string TimeText(double dateTime);
// The system's short date and, unless the time is 00:00:00, its long time.
std::string DateTimeText(double dateTime);

// Marks of "Oldest"; none in relative mode, where every offset differs.
Mark MarkAt(const ChartData& data, std::size_t point, OffsetMode mode);
// Only the marked points, in point order.
std::vector<std::pair<std::size_t, Mark>> CollectMarks(const ChartData& data, OffsetMode mode);

} // namespace mirkal::viewer
