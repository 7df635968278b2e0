#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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

// A column of a chart: values of its own, or the column of the counters it
// equals, shared instead of copied. Filling a year's fresh copy of a column
// costs more than parsing it (page faults), and most columns equal a counter.
template <typename T>
class SeriesColumn {
public:
    using value_type = T;
    using iterator = const T*;
    using const_iterator = const T*;

    SeriesColumn() = default;
    SeriesColumn(std::vector<T> values) : own_(std::move(values)) {}

    // Shows `values`, which `owner` keeps alive.
    void Share(std::shared_ptr<const void> owner, std::span<const T> values) {
        owner_ = std::move(owner);
        shared_ = values;
        own_ = {};
    }
    // The column's own values, to be filled; a shared column becomes a copy.
    std::vector<T>& Own() {
        if (owner_) {
            own_.assign(shared_.begin(), shared_.end());
            owner_.reset();
            shared_ = {};
        }
        return own_;
    }
    void Truncate(std::size_t size) {
        if (owner_) shared_ = shared_.first(std::min(size, shared_.size()));
        else if (size < own_.size()) own_.resize(size);
    }

    std::span<const T> Values() const { return owner_ ? shared_ : std::span<const T>(own_); }
    const T& operator[](std::size_t i) const { return owner_ ? shared_[i] : own_[i]; }
    std::size_t size() const { return Values().size(); }
    bool empty() const { return size() == 0; }
    const T* begin() const { return Values().data(); }
    const T* end() const { return begin() + size(); }
    const T& back() const { return Values().back(); }

    friend bool operator==(const SeriesColumn& a, const std::vector<T>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::shared_ptr<const void> owner_;
    std::span<const T> shared_;
    std::vector<T> own_;
};

// The six series of one offset mode, column by column, in the order the
// points were read, with the exact values. A label is not stored per point:
// the first line of a file shows the full date-time text and every other
// point its "hh:mm", both derived from X.
struct ChartData {
    SeriesColumn<double> x;
    std::array<SeriesColumn<std::int64_t>, kSeriesCount> y;
    SeriesColumn<std::uint32_t> line; // index of the point's line in its file, from 0

    std::size_t size() const { return x.size(); }
    bool empty() const { return x.empty(); }
    void clear() { *this = ChartData(); }
    void Truncate(std::size_t points);

    std::string Label(std::size_t point) const;
};

// What one load leaves besides the points.
struct LoadOutcome {
    // How far "Next" moved from the first to the last parsed line of the
    // last file read to its end; empty when no such file.
    std::optional<std::int64_t> nextMove;
    // The first failure, which stopped the load; the points before it stay.
    std::optional<std::string> error;
    // Lines skipped or placed out of order (LoadNotesText); LoadChart only.
    std::string notes;
};

// The series of `mode` from the counters as read. A value that does not fit
// in 64 bits (a difference of two extreme counters) is an error naming its
// line, like a bad line: the points before it stay. The read error of the
// samples, if any, comes after all of them.
// Columns that equal the counters' (the time, "Real active", and every
// counter in automatic-minimum mode) are shared with `samples`.
LoadOutcome DeriveChartData(std::shared_ptr<const LogSamples> samples, OffsetMode mode, ChartData& data);

// Texts of a position (LocalZone) in local time.
// "hh:mm" of a date-time value.
std::string TimeText(double dateTime);
// The system's short date and, unless the time is 00:00:00, its long time;
// on a day the zone's offset changes, always the time and its offset ("+02:00").
std::string DateTimeText(double dateTime);
// The system's short date alone.
std::string DateText(double dateTime);

// Marks of "Oldest"; none in relative mode, where every offset differs.
Mark MarkAt(const ChartData& data, std::size_t point, OffsetMode mode);
// Only the marked points, in point order.
std::vector<std::pair<std::size_t, Mark>> CollectMarks(const ChartData& data, OffsetMode mode);

} // namespace mirkal::viewer
