/*
 * Turns a database's counter columns into chart series, writes the time labels, and finds the
 * marks. DeriveChartData shares the unchanged columns with the samples. It fills owned columns
 * with offset values and Next's per-sample step, file by file, and at the first overflow it stops
 * and truncates the data to the points already made. MarkAt and CollectMarks both apply MarkOf to
 * Oldest and Oldest snapshot, so a summary and the chart place the same marks.
 */
#include "ChartData.h"

#include <algorithm>
#include <cmath>

#include "common/DateTime.h"
#include "LocalZone.h"
#include "common/LocaleDateTimeText.h"

namespace mirkal::viewer {

namespace {

// A rise of Oldest larger than this, right after it held still, is taken as a sweep.
constexpr std::int64_t kSweepJump = 10000;

// a - b, or false when it does not fit.
bool Difference(std::int64_t a, std::int64_t b, std::int64_t& result) {
    return !__builtin_sub_overflow(a, b, &result);
}

std::string DifferenceError(std::int64_t a, std::int64_t b) {
    return "The difference " + std::to_string(a) + " - " + std::to_string(b) + " does not fit in 64 bits";
}

} // namespace

const char* SeriesTitle(std::size_t series) {
    static constexpr const char* kTitles[kSeriesCount] = {"Oldest", "Oldest snapshot", "Oldest active",
                                                          "Next",   "Real active",     "Next dynamic"};
    // An index past the series gives an empty title.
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

void ChartData::Truncate(std::size_t points) {
    x.Truncate(points);
    for (auto& series : y) series.Truncate(points);
    line.Truncate(points);
}

LoadOutcome DeriveChartData(std::shared_ptr<const LogSamples> shared, OffsetMode mode, ChartData& data) {
    const LogSamples& samples = *shared;
    const std::size_t n = samples.size();
    const auto& c = samples.counters;
    // These columns are shared with the samples and keep them alive through shared.
    data.x.Share(shared, samples.x);
    data.line.Share(shared, samples.line);
    data.y[kRealActive].Share(shared, c[kCounterActive]);
    // Without an offset the counters are the series.
    const bool offset = mode != OffsetMode::AutomaticMinimum;
    std::array<std::int64_t*, kSeriesCount> y{};
    for (std::size_t s : {kOldest, kOldestSnapshot, kOldestActive, kNext, kNextDynamic}) {
        if (!offset && s != kNextDynamic) {
            data.y[s].Share(shared, c[s]);
            continue;
        }
        // Owned columns are sized to n before writing, since they are filled through the raw
        // pointers stored in y.
        std::vector<std::int64_t>& column = data.y[s].Own();
        column.clear();
        ReserveColumn(column, n);
        column.resize(n);
        y[s] = column.data();
    }

    LoadOutcome outcome;
    // Stops at the line of `point`, keeping the points before `kept`.
    const auto fail = [&](std::size_t point, std::int64_t a, std::int64_t b, std::size_t kept) {
        outcome.error = DifferenceError(a, b) + samples.Where(point);
        data.Truncate(kept);
        return outcome;
    };
    std::int64_t sharedBase = 0; // of absolute mode; 0 while not yet set
    for (std::size_t f = 0; f < samples.files.size(); ++f) {
        const std::size_t first = samples.files[f].firstPoint;
        const std::size_t end = f + 1 < samples.files.size() ? samples.files[f + 1].firstPoint : n;
        if (first == end) continue;
        std::int64_t base = 0;
        if (mode == OffsetMode::Absolute) {
            // Absolute mode's base is the smaller of Oldest and Oldest snapshot at the first point
            // of the first non-empty file, kept for every later file.
            if (sharedBase == 0) sharedBase = std::min(c[kCounterOldest][first], c[kCounterOldestSnapshot][first]);
            base = sharedBase;
        }
        const bool relative = mode == OffsetMode::Relative;
        for (std::size_t i = first; i < end; ++i) {
            if (offset) {
                // Relative mode takes the base again at each point, so the lower of the two series
                // sits at 0.
                if (relative) base = std::min(c[kCounterOldest][i], c[kCounterOldestSnapshot][i]);
                for (std::size_t s : {kOldest, kOldestSnapshot, kOldestActive, kNext})
                    if (!Difference(c[s][i], base, y[s][i])) return fail(i, c[s][i], base, i);
            }
            // A file's first point is compared with itself, giving 0, so a jump of Next between
            // files is not drawn as a step.
            const std::int64_t previousNext = c[kCounterNext][i == first ? i : i - 1];
            if (!Difference(c[kCounterNext][i], previousNext, y[kNextDynamic][i]))
                return fail(i, c[kCounterNext][i], previousNext, i);
        }
        // nextMove is Next's rise across a complete file; each later complete file overwrites it.
        if (samples.files[f].complete) {
            std::int64_t move = 0;
            if (!Difference(c[kCounterNext][end - 1], c[kCounterNext][first], move))
                return fail(end - 1, c[kCounterNext][end - 1], c[kCounterNext][first], end);
            outcome.nextMove = move;
        }
    }
    // An error already found while reading the samples is passed on with the derived data.
    outcome.error = samples.error;
    return outcome;
}

std::string ChartData::Label(std::size_t point) const {
    return line[point] == 0 ? DateTimeText(x[point]) : TimeText(x[point]);
}

std::string TimeText(double dateTime) {
    const LocalDateTime t = ToLocalTime(dateTime).time;
    char text[8];
    // The % 100 keeps each field to two digits, so the text fits the buffer.
    std::snprintf(text, sizeof text, "%02d:%02d", t.hour % 100, t.minute % 100);
    return text;
}

std::string DateTimeText(double dateTime) {
    const LocalTime local = ToLocalTime(dateTime);
    const LocalDateTime& t = local.time;
    // On the day the clocks change a time alone may name two instants: it
    // is shown with its offset, midnight too.
    const bool hasTime = t.hour != 0 || t.minute != 0 || t.second != 0 || local.changeDay;
    std::string text = FormatLocalDateTime(t, hasTime ? ShortDatePattern() + " " + LongTimePattern() : ShortDatePattern());
    if (local.changeDay) text += " " + OffsetText(local.offset);
    return text;
}

std::string DateText(double dateTime) {
    LocalDateTime t = ToLocalTime(dateTime).time;
    // Zeroing the time makes the short date pattern format the day alone.
    t.hour = t.minute = t.second = t.millisecond = 0;
    return FormatLocalDateTime(t, ShortDatePattern());
}

namespace {

// The mark of point i, 0 < i < n - 1, of "Oldest" v and "Oldest snapshot" s.
Mark MarkOf(const std::int64_t* v, const std::int64_t* s, std::size_t i) {
    // Compared without overflow: the values may span all 64 bits.
    if (v[i - 1] == v[i] && __int128(v[i + 1]) - v[i] > kSweepJump) return Mark::Sweep;
    // Oldest rose, then held while Oldest snapshot rose.
    if (v[i - 1] < v[i] && v[i] == v[i + 1] && s[i] < s[i + 1]) return Mark::Rollback;
    // Any drop of Oldest is taken as a restore.
    if (v[i - 1] > v[i]) return Mark::Restore;
    return Mark::None;
}

} // namespace

Mark MarkAt(const ChartData& data, std::size_t i, OffsetMode mode) {
    const auto& v = data.y[kOldest];
    const auto& s = data.y[kOldestSnapshot];
    // The first and last points lack a neighbour and get no mark; relative mode shows none.
    if (i == 0 || i + 1 >= std::min(v.size(), s.size()) || mode == OffsetMode::Relative) return Mark::None;
    return MarkOf(v.begin(), s.begin(), i);
}

std::vector<std::pair<std::size_t, Mark>> CollectMarks(const ChartData& data, OffsetMode mode) {
    std::vector<std::pair<std::size_t, Mark>> marks;
    if (mode == OffsetMode::Relative) return marks;
    // Over the columns themselves: a year is half a million points.
    const std::int64_t* v = data.y[kOldest].begin();
    const std::int64_t* s = data.y[kOldestSnapshot].begin();
    const std::size_t n = std::min({data.size(), data.y[kOldest].size(), data.y[kOldestSnapshot].size()});
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // Skipping held points before calling MarkOf is a shortcut only: MarkOf would find no mark
        // there either.
        if (v[i - 1] == v[i] && v[i] == v[i + 1]) continue; // "Oldest" held: no mark, and most points are so
        if (const Mark mark = MarkOf(v, s, i); mark != Mark::None) marks.emplace_back(i, mark);
    }
    return marks;
}

} // namespace mirkal::viewer
