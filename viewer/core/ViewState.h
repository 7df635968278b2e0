#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ActivitySummary.h"
#include "ChartData.h"
#include "LogTailReader.h"
#include "SeriesExtent.h"
#include "ViewMath.h"

namespace mirkal::viewer {

enum class CurveSet { Main, Dynamic };
enum class ZoomDirection { Horizontal, Both, Vertical };
enum class Axis : std::size_t { Time = 0, Left = 1, Right = 2 };
enum RangeLineId : int { kStartTime = 0, kEndTime = 1, kTranLow = 2, kTranHigh = 3 };

// The axis a series is drawn against.
Axis SeriesAxis(std::size_t series);

// One database's logs: its own series, offsets, marks and gaps.
struct DatabaseView {
    std::string source; // "server:database", from the log names
    std::vector<std::string> paths;
    std::shared_ptr<const LogSamples> samples;
    std::shared_ptr<const ChartData> data; // in the current offset mode
    std::vector<std::pair<std::size_t, Mark>> marks;
    // Points that follow a gap in collection: further from the point before
    // than twice the usual step of their file.
    std::vector<std::size_t> breaks;
    const LogSamples* breaksOf = nullptr; // the samples `breaks` were found in
    std::optional<std::int64_t> nextMove;
    bool sorted = true; // points in time order
    // Reads what the collector appends to the last log, while it is followed.
    std::shared_ptr<LogTailReader> follower;
    // The gap the user watches for (Next - oldest interesting, which the
    // relative mode draws), and the summary reports crossing.
    std::int64_t threshold = kDefaultGapThreshold;
    // Counts the times points were appended to `samples` and `data` in
    // place. The points before stay as they were: a reader that drew the
    // same `data` object before needs to take only the points after those
    // it drew. A new object is a new derivation, to be drawn whole.
    std::uint64_t grown = 0;

private:
    friend class ViewState;
    // The same objects as `samples` and `data`, which growth changes.
    std::shared_ptr<LogSamples> growingSamples_;
    std::shared_ptr<ChartData> growingData_;
    SeriesExtent extent_; // of `data`
    // Where the breaks of the last file start, and the usual step before it.
    std::size_t breaksFile_ = 0, breaksBefore_ = 0;
    double usualBefore_ = 0;
};

// The texts below the chart; empty where there is nothing to read.
struct ReadOuts {
    std::string nextMove;
    std::string startTime, endTime;
    std::string tranLow, tranHigh, tranDiff;
    std::string cursorSeries, cursorValue, cursorTime;
};

// Everything the viewer shows, in one place: the selection by database, the
// offset mode, the shown series, the visible ranges, the range lines (held
// as values, the time lines as times) and the cursor. The chart, the
// read-outs and every export are drawn from it; every control changes it
// only through the operations below, each of which leaves it consistent.
class ViewState {
public:
    ViewState() = default;
    // A copy would share the samples that growth changes in place.
    ViewState(const ViewState&) = delete;
    ViewState& operator=(const ViewState&) = delete;

    // Reads the logs, one set of series per database in the order the
    // databases first appear. The first failure stops the load (the points
    // before it stay) and is returned, unless bad lines and files are to be
    // skipped (and listed in LoadNotes). The range lines go to the bounds of
    // what is visible.
    // The last log of a database that is of `followDay` (today, a whole
    // date-time value) is followed: ReadFollowed reads what is appended.
    std::optional<std::string> SetSelection(const std::vector<std::string>& paths, bool skipBadLines = false,
                                            std::optional<double> followDay = std::nullopt);
    // Adds samples read later to a database's logs, in place: the cost is
    // that of the new points, and the result equals a load of them all. A
    // view that shows the end of the data moves with it.
    std::optional<std::string> AppendSamples(std::size_t database, const LogSamples& more);
    // Reads the lines appended to the followed log of `database`, at the
    // cost of the new lines, and moves the view as AppendSamples does. A
    // failure ends the following and is returned.
    std::optional<std::string> ReadFollowed(std::size_t database);
    // The next day's log of a followed database: the old day is read to its
    // end, the new one joins the database's logs and is followed.
    std::optional<std::string> FollowNextDay(std::size_t database, const std::string& path);
    bool Followed(std::size_t database) const { return databases_.at(database).follower != nullptr; }

    // Derives the series of the mode again from the counters; the time lines
    // and the time zoom stay, the transaction lines go to the new bounds.
    std::optional<std::string> SetMode(OffsetMode mode);
    void SetCurves(CurveSet curves);
    void SetSeriesShown(std::size_t series, bool shown);
    // Right axis from 0 instead of its smallest value; an error when every
    // value on it is below 0 (the setting stays, the axis is not changed).
    std::optional<std::string> SetRightAxisFromZero(bool fromZero);

    void SetZoomDirection(ZoomDirection direction) { zoomDirection_ = direction; }
    // Each axis of the direction by percent (110 in, 90 out).
    void Zoom(double percent);
    // A rectangle dragged over the chart, in the values of each axis.
    void ZoomTo(AxisRange time, AxisRange left, AxisRange right);
    // A fixed range of one axis, bounded by the data.
    void SetVisibleRange(Axis axis, AxisRange range);
    void ResetZoom();

    // As a drag does: kept inside the visible range of its axis.
    void SetRangeLine(RangeLineId line, double value);
    void SetCursorOn(bool on);
    void SetThreshold(std::size_t database, std::int64_t value);
    // The threshold lines, drawn in relative mode only.
    void SetThresholdShown(bool shown) { thresholdShown_ = shown; }
    bool ThresholdShown() const { return thresholdShown_; }
    bool ThresholdDrawn() const { return thresholdShown_ && mode_ == OffsetMode::Relative && !Empty(); }
    void MoveCursor(double time);

    OffsetMode Mode() const { return mode_; }
    CurveSet Curves() const { return curves_; }
    ZoomDirection Direction() const { return zoomDirection_; }
    bool SeriesShown(std::size_t series) const { return shown_[series]; }
    bool RightAxisFromZero() const { return rightFromZero_; }
    bool AnySeriesShownOn(Axis axis) const;
    const std::vector<DatabaseView>& Databases() const { return databases_; }
    bool Empty() const;
    std::size_t PointCount() const;
    // The times of the first and the last point, if any.
    std::optional<AxisRange> DataTimeRange() const { return dataTime_; }

    AxisRange VisibleRange(Axis axis) const { return visible_[std::size_t(axis)]; }
    bool Fixed(Axis axis) const { return fixed_[std::size_t(axis)].has_value(); }
    std::optional<double> RangeLine(RangeLineId line) const { return lines_[line]; }
    bool CursorOn() const { return cursorOn_; }
    std::optional<double> CursorTime() const { return cursorTime_; }
    // The point the cursor reads: the drawn series it follows, the database
    // and the point; empty while the cursor is off or unmoved.
    struct CursorPoint {
        std::size_t database = 0;
        std::size_t series = 0;
        std::size_t point = 0;
    };
    std::optional<CursorPoint> Cursor() const;
    ReadOuts Texts() const;
    // What the load passed over or placed out of order, over every database
    // (LoadNotesText); empty when every line was taken as written.
    std::string LoadNotes(std::size_t listed = kListedNotes) const;

private:
    std::optional<std::string> Derive(std::size_t database);
    // Shows the points appended to the database's samples since its series
    // were last derived or grown.
    std::optional<std::string> Grow(std::size_t database);
    void FindBreaks(DatabaseView& view);
    void Refit();
    bool ShowsAnyPoint() const;
    bool HasPointIn(AxisRange time) const;
    double NearestTime(double time) const;
    AxisRange FitValues(Axis axis) const;
    AxisRange FitValuesOver(Axis axis, AxisRange time) const;
    AxisRange BoundTime(AxisRange range) const;
    AxisRange BoundValues(Axis axis, AxisRange range) const;
    void PlaceTimeLines();
    void PlaceTransactionLines();

    std::vector<DatabaseView> databases_;
    bool skipBadLines_ = false;
    bool thresholdShown_ = false;
    OffsetMode mode_ = OffsetMode::AutomaticMinimum;
    CurveSet curves_ = CurveSet::Main;
    std::array<bool, kSeriesCount> shown_ = {true, true, true, true, false, false};
    bool rightFromZero_ = false;
    ZoomDirection zoomDirection_ = ZoomDirection::Horizontal;
    std::optional<AxisRange> dataTime_;
    std::array<std::optional<AxisRange>, 3> fixed_;
    std::array<AxisRange, 3> visible_ = {AxisRange{0, 1}, AxisRange{0, 1}, AxisRange{0, 1}};
    std::array<std::optional<double>, 4> lines_;
    bool cursorOn_ = false;
    std::optional<double> cursorTime_;
};

// "server:database" of a log's name (server_database_YYYYMMDD.ext); the
// whole base name when it has no such parts.
std::string LogSource(const std::string& path);

// Points of one database's samples that follow a gap in collection.
std::vector<std::size_t> CollectionBreaks(const LogSamples& samples);
// Those of file `file` alone, appended to `breaks`; `usual` is the usual
// step before the file (0 at the first), and after it on return.
void FileCollectionBreaks(const LogSamples& samples, std::size_t file, double& usual, std::vector<std::size_t>& breaks);

// Colour of a series of the database at `database` (by position in the
// selection), each channel 0-255. Every colour reads on white.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
Rgb SeriesColour(std::size_t database, std::size_t series);
// Contrast ratio of a colour against white, 1 to 21.
double ContrastOnWhite(Rgb colour);

// The first window's size: roomy on a 1280x800 screen, never larger than
// the screen's free area.
struct WindowSize {
    int width, height;
};
WindowSize FirstWindowSize(int availableWidth, int availableHeight);

} // namespace mirkal::viewer
