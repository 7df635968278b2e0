/*
 * Drives ViewState through its public calls and checks the outcome against what would be drawn,
 * the read-out texts and the CSV export. The calls covered are selecting log files, offset mode,
 * curve set, series visibility, zoom, range lines, cursor, appended samples and followed logs.
 * Logs writes synthetic daily logs into a private temporary directory, Counters formats one line's
 * five counters, and TwoDays builds the two-day fixture most tests load. DrawsSomething decides
 * whether any shown point falls inside the visible box. Each ViewState test sets the C locale
 * first so numbers and times format the same everywhere. The last tests cover CollectionBreaks,
 * SeriesColour contrast and FirstWindowSize on their own.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include <unistd.h>

#include "CsvExport.h"
#include "common/DateTime.h"
#include "TimeTicks.h"
#include "ViewState.h"

using namespace mirkal;
using namespace mirkal::viewer;

namespace {

namespace fs = std::filesystem;

// A directory of logs written by the test, removed at the end.
class Logs {
public:
    // The directory name joins the process id with a per-process counter, so two Logs in one run,
    // or test processes running side by side, never share a directory; remove_all first clears
    // anything left under the same name by an earlier run.
    Logs() : dir_(fs::temp_directory_path() / ("mirkal_view_" + std::to_string(::getpid()) + "_" + std::to_string(count_++))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Removes the whole tree, so every path returned by Write is gone afterwards; a Logs must
    // outlive any ViewState that still reads its files, as the followed-log test does.
    ~Logs() { fs::remove_all(dir_); }

    // Binary mode keeps the "\r\n" endings written by Day byte for byte; an existing file of the
    // same name is overwritten, and the full path is returned for SetSelection.
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed back.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Lines "hh:mm,oit,ost,oat,next,active" every `step` minutes from
    // `from` (minutes after midnight), counters made by `line`.
    std::string Day(const std::string& name, int from, int count, int step,
                    const std::function<std::string(int)>& line) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            const int minute = from + i * step;
            // "hh:mm" plus its terminator needs 6 bytes, inside the 8 given.
            char time[8];
            std::snprintf(time, sizeof time, "%02d:%02d", minute / 60, minute % 60);
            text += std::string(time) + "," + line(i) + "\r\n";
        }
        return Write(name, text);
    }

private:
    // Shared by every Logs instance and only ever incremented, which keeps directory names
    // distinct within one process.
    static inline int count_ = 0;
    fs::path dir_;
};

// Columns come out in log order oit, ost, oat, next, active; for example Counters(1000, 1000,
// 1005, 1010, 0) gives "1000,1000,1005,1010,0".
std::string Counters(long oit, long ost, long oat, long next, long active) {
    return std::to_string(oit) + "," + std::to_string(ost) + "," + std::to_string(oat) + "," + std::to_string(next) +
           "," + std::to_string(active);
}

// Whether some point of a shown series lies inside the visible box.
bool DrawsSomething(const ViewState& state) {
    // A point counts only when its time lies in the visible time range, with 1e-9 of slack for day
    // fractions, and its value lies in the visible range of the axis its series uses; hidden
    // series are skipped.
    const AxisRange time = state.VisibleRange(Axis::Time);
    for (const DatabaseView& view : state.Databases())
        for (std::size_t s = 0; s < kSeriesCount; ++s) {
            if (!state.SeriesShown(s)) continue;
            const AxisRange values = state.VisibleRange(SeriesAxis(s));
            // Returns at the first hit, so a normal view is decided quickly; only an empty chart
            // makes it scan every point of every shown series.
            for (std::size_t i = 0; i < view.data->size(); ++i)
                if (view.data->x[i] >= time.lower - 1e-9 && view.data->x[i] <= time.upper + 1e-9 &&
                    double(view.data->y[s][i]) >= values.lower && double(view.data->y[s][i]) <= values.upper)
                    return true;
        }
    // Also the result when no database is loaded.
    return false;
}

// Two days of one database: the second far above the first, a rising
// "Next", a few active transactions.
std::vector<std::string> TwoDays(Logs& logs, const std::string& database = "employee") {
    // Day one sits near 1000 with Next rising 2 per minute from 1010; day two sits near 50000 with
    // Next rising 5 per minute from 60000, so its last Next is 60000 + 5 * 1439. Active cycles
    // through i % 7 and i % 11.
    return {logs.Day("srv_" + database + "_20240301.tmd", 0, 1440, 1,
                     [](int i) { return Counters(1000, 1000 + i / 10, 1005 + i / 10, 1010 + 2 * i, i % 7); }),
            logs.Day("srv_" + database + "_20240302.tmd", 0, 1440, 1,
                     [](int i) { return Counters(50000, 50000 + i, 50010 + i, 60000 + 5 * i, i % 11); })};
}

TEST(ViewState, FilesOfTwoDatabasesAreTwoSetsOfSeriesAndTwoColumnGroups) {
    // Read-outs and CSV values are compared as text, so number formatting must not depend on the
    // host locale.
    std::setlocale(LC_ALL, "C");
    Logs logs;
    // Selected together and in list order, their lines interleave in time:
    // merged, "Oldest" would zigzag between 100 and 9000 and read as marks.
    const std::string a = logs.Day("srv_employee_20240301.tmd", 600, 5, 1,
                                   [](int i) { return Counters(100, 100, 101 + i, 110 + 10 * i, 1); });
    // Same five minutes as the employee log, so sorting the lines by time alone would alternate
    // between the two databases.
    const std::string b = logs.Day("srv_sales_20240301.tmd", 600, 5, 1,
                                   [](int i) { return Counters(9000, 9000, 9001 + i, 9500 + 3 * i, 2); });
    ViewState state;
    // Absolute mode subtracts each database's own base: employee Next 110 reads 10 and sales Next
    // 9500 reads 500.
    state.SetMode(OffsetMode::Absolute);
    // A false result means the load succeeded; every test here requires it before going on.
    ASSERT_FALSE(state.SetSelection({a, b}));
    ASSERT_EQ(state.Databases().size(), 2u);
    const DatabaseView& employee = state.Databases()[0];
    const DatabaseView& sales = state.Databases()[1];
    // The source label is the server and database parts of the file name joined by a colon.
    EXPECT_EQ(employee.source, "srv:employee");
    EXPECT_EQ(sales.source, "srv:sales");
    EXPECT_EQ(employee.data->size(), 5u);
    EXPECT_EQ(sales.data->size(), 5u);
    EXPECT_TRUE(employee.marks.empty());
    EXPECT_TRUE(sales.marks.empty());
    // Each its own offset in absolute mode, each "Next dynamic" its own steps.
    EXPECT_EQ(employee.data->y[kNext][0], 10);
    EXPECT_EQ(sales.data->y[kNext][0], 500);
    // Next dynamic is the step from the previous point: sales Next goes 9500 to 9503, giving 3.
    EXPECT_EQ(sales.data->y[kNextDynamic][1], 3);
    // Next moves per database: employee 110 to 150 is 40, sales 9500 to 9512 is 12.
    EXPECT_EQ(state.Texts().nextMove, "srv:employee 40, srv:sales 12");
    // Colours are chosen per database index, so the same series must differ between database 0 and
    // database 1.
    for (std::size_t s = 0; s < kSeriesCount; ++s) EXPECT_NE(SeriesColour(0, s), SeriesColour(1, s)) << s;

    std::ostringstream csv;
    // With several databases the export gains a leading Database column and writes rows grouped in
    // Databases() order: all employee rows, then all sales rows.
    WriteCsv(csv, state.Databases(), state.Mode());
    std::istringstream rows(csv.str());
    std::string header, row;
    std::getline(rows, header);
    EXPECT_EQ(header.rfind("Database,DateTime,Label,Oldest,", 0), 0u) << header;
    std::vector<std::string> databases;
    while (std::getline(rows, row)) databases.push_back(row.substr(0, row.find(',')));
    EXPECT_EQ(databases, (std::vector<std::string>{"srv:employee", "srv:employee", "srv:employee", "srv:employee",
                                                   "srv:employee", "srv:sales", "srv:sales", "srv:sales", "srv:sales",
                                                   "srv:sales"}));

    // One database alone keeps the columns it always had.
    ASSERT_FALSE(state.SetSelection({a}));
    // With one database the Database column is left out and the header starts at DateTime.
    std::ostringstream single;
    WriteCsv(single, state.Databases(), state.Mode());
    EXPECT_EQ(single.str().rfind("DateTime,Label,", 0), 0u);
}

TEST(ViewState, RangeLinesAreHeldThroughModeSeriesAndZoomChanges) {
    std::setlocale(LC_ALL, "C");
    Logs logs;
    ViewState state;
    ASSERT_FALSE(state.SetSelection(TwoDays(logs)));
    // After a load the time lines are set to the data start and end, so both optionals hold
    // values.
    const auto start = state.RangeLine(kStartTime), end = state.RangeLine(kEndTime);
    ASSERT_TRUE(start && end);
    EXPECT_EQ(*start, EncodeDate(2024, 3, 1));
    // A quarter of a day past midnight is 06:00.
    state.SetRangeLine(kStartTime, *start + 0.25);
    state.SetRangeLine(kTranLow, 20000);
    state.SetRangeLine(kTranHigh, 40000);
    const ReadOuts before = state.Texts();
    // The difference between the transaction lines, 40000 - 20000.
    EXPECT_EQ(before.tranDiff, "20000");

    // Each step is named so SCOPED_TRACE reports which control moved a line.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"next dynamic", [&] { state.SetCurves(CurveSet::Dynamic); }},
        {"main again", [&] { state.SetCurves(CurveSet::Main); }},
        {"counters off", [&] { for (std::size_t s : {kOldest, kOldestSnapshot, kOldestActive, kNext}) state.SetSeriesShown(s, false); }},
        {"counters on", [&] { for (std::size_t s : {kOldest, kOldestSnapshot, kOldestActive, kNext}) state.SetSeriesShown(s, true); }},
        {"zoom in twice", [&] { state.Zoom(110); state.Zoom(110); }},
        {"reset", [&] { state.ResetZoom(); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        // The time lines must survive curve switches, hidden series and zoom exactly, with no
        // rounding.
        EXPECT_EQ(*state.RangeLine(kStartTime), *start + 0.25);
        EXPECT_EQ(*state.RangeLine(kEndTime), *end);
        EXPECT_EQ(state.Texts().startTime, before.startTime);
        EXPECT_EQ(state.Texts().tranDiff, "20000");
    }
    // Another mode's numbers: the transaction lines go to its bounds, the times stay.
    state.SetMode(OffsetMode::Relative);
    // A mode change alters the value numbers, so the transaction lines snap to the new left-axis
    // bounds while the time lines keep their place.
    EXPECT_EQ(*state.RangeLine(kStartTime), *start + 0.25);
    EXPECT_EQ(*state.RangeLine(kTranLow), state.VisibleRange(Axis::Left).lower);
    EXPECT_EQ(*state.RangeLine(kTranHigh), state.VisibleRange(Axis::Left).upper);
    EXPECT_LT(*state.RangeLine(kTranLow), *state.RangeLine(kTranHigh));
}

// Every sequence of controls leaves something drawn, and reset brings back
// the ranges of a fresh load.
TEST(ViewState, NoSequenceOfControlsLeavesAnEmptyChartOrARangeResetDoesNotRestore) {
    std::setlocale(LC_ALL, "C");
    Logs logs;
    const std::vector<std::string> paths = TwoDays(logs);
    using Step = std::function<void(ViewState&)>;
    // Every control the chart offers as a step; the toggles flip the current setting, so applying
    // one twice restores it.
    const std::vector<std::pair<const char*, Step>> controls = {
        {"horizontal", [](ViewState& s) { s.SetZoomDirection(ZoomDirection::Horizontal); }},
        {"both", [](ViewState& s) { s.SetZoomDirection(ZoomDirection::Both); }},
        {"vertical", [](ViewState& s) { s.SetZoomDirection(ZoomDirection::Vertical); }},
        {"zoom in", [](ViewState& s) { s.Zoom(110); }},
        {"zoom out", [](ViewState& s) { s.Zoom(90); }},
        {"reset", [](ViewState& s) { s.ResetZoom(); }},
        {"relative", [](ViewState& s) { s.SetMode(OffsetMode::Relative); }},
        {"absolute", [](ViewState& s) { s.SetMode(OffsetMode::Absolute); }},
        {"automatic minimum", [](ViewState& s) { s.SetMode(OffsetMode::AutomaticMinimum); }},
        {"next dynamic", [](ViewState& s) { s.SetCurves(CurveSet::Dynamic); }},
        {"main", [](ViewState& s) { s.SetCurves(CurveSet::Main); }},
        {"real active", [](ViewState& s) { s.SetSeriesShown(kRealActive, !s.SeriesShown(kRealActive)); }},
        {"right from 0", [](ViewState& s) { s.SetRightAxisFromZero(!s.RightAxisFromZero()); }},
        {"rectangle", [](ViewState& s) {
             // Zooms to 30-60% of the visible time and 20-90% of both value axes, taken from the
             // current view, so the box always lies inside it.
             const AxisRange t = s.VisibleRange(Axis::Time), l = s.VisibleRange(Axis::Left), r = s.VisibleRange(Axis::Right);
             s.ZoomTo({t.lower + (t.upper - t.lower) * 0.3, t.lower + (t.upper - t.lower) * 0.6},
                      {l.lower + (l.upper - l.lower) * 0.2, l.lower + (l.upper - l.lower) * 0.9},
                      {r.lower + (r.upper - r.lower) * 0.2, r.lower + (r.upper - r.lower) * 0.9});
         }},
    };
    // Returns an empty Step for an unknown name, and calling that would throw
    // std::bad_function_call; every name in the known sequences exists in controls.
    const auto byName = [&controls](const char* name) {
        for (const auto& c : controls)
            if (std::string(c.first) == name) return c.second;
        return Step();
    };
    // After ResetZoom the state must match a fresh ViewState given the same settings, so no zoom
    // history may survive a reset.
    const auto check = [&paths](ViewState& state, const std::string& trail) {
        SCOPED_TRACE(trail);
        EXPECT_TRUE(DrawsSomething(state));
        state.ResetZoom();
        ViewState fresh;
        // The settings go in before SetSelection so the fresh load computes its ranges with them,
        // as the zoomed state's reset must.
        fresh.SetMode(state.Mode());
        fresh.SetCurves(state.Curves());
        for (std::size_t s = 0; s < kSeriesCount; ++s) fresh.SetSeriesShown(s, state.SeriesShown(s));
        fresh.SetRightAxisFromZero(state.RightAxisFromZero());
        fresh.SetSelection(paths);
        for (Axis axis : {Axis::Time, Axis::Left, Axis::Right})
            EXPECT_EQ(state.VisibleRange(axis), fresh.VisibleRange(axis)) << int(axis);
    };

    // The sequences the fault was found with, then random ones.
    const std::vector<std::vector<const char*>> known = {
        {"both", "zoom in", "zoom in", "relative"},
        {"next dynamic", "both", "rectangle"},
        {"both", "zoom in", "next dynamic", "zoom in", "main", "absolute"},
    };
    // These sequences use EXPECT so that every step of each is checked; the random runs below stop
    // at their first empty chart.
    for (const auto& sequence : known) {
        ViewState state;
        ASSERT_FALSE(state.SetSelection(paths));
        std::string trail;
        for (const char* name : sequence) {
            byName(name)(state);
            trail += std::string(name) + ", ";
            EXPECT_TRUE(DrawsSomething(state)) << trail;
        }
        check(state, trail);
        // The transaction lines must also stay ordered after these sequences.
        EXPECT_LT(*state.RangeLine(kTranLow), *state.RangeLine(kTranHigh)) << trail;
    }
    // A new seed every run widens coverage over time; the seed leads each trail so a failing run
    // can be replayed with a fixed seed.
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    // Forty runs of twelve random controls each, every run from a fresh load.
    for (int run = 0; run < 40; ++run) {
        ViewState state;
        ASSERT_FALSE(state.SetSelection(paths));
        std::string trail = "seed " + std::to_string(seed) + ": ";
        for (int step = 0; step < 12; ++step) {
            const auto& control = controls[random() % controls.size()];
            control.second(state);
            trail += std::string(control.first) + ", ";
            ASSERT_TRUE(DrawsSomething(state)) << trail;
        }
        check(state, trail);
    }
}

TEST(ViewState, ValuesFitTheVisibleTimeAndZoomStaysWithinTheData) {
    std::setlocale(LC_ALL, "C");
    Logs logs;
    ViewState state;
    ASSERT_FALSE(state.SetSelection(TwoDays(logs)));
    // With nothing fixed, the visible time is the full span of both days.
    const AxisRange all = state.VisibleRange(Axis::Time);
    // The left axis spans both days: the lowest value is day one's Oldest 1000 and the highest is
    // day two's last Next, 67195.
    EXPECT_EQ(state.VisibleRange(Axis::Left), (AxisRange{1000, 60000 + 5 * 1439}));

    // The first day alone: its own numbers, not the second day's.
    state.SetVisibleRange(Axis::Time, {EncodeDate(2024, 3, 1) + 0.25, EncodeDate(2024, 3, 1) + 0.5});
    // Limited to 06:00-12:00 of day one, the axis refits to that window; its upper bound stays
    // below 2453, one above the Next of minute 721, so day two's values do not stretch it.
    EXPECT_EQ(state.VisibleRange(Axis::Left).lower, 1000);
    EXPECT_LT(state.VisibleRange(Axis::Left).upper, 1010 + 2 * 721 + 1);
    state.SetSeriesShown(kRealActive, true);
    // Minutes 360 to 720 take every residue of i % 7, so Real active spans 0 to 6.
    EXPECT_EQ(state.VisibleRange(Axis::Right), (AxisRange{0, 6}));

    // Out as far as the data and no further; in down to a minute.
    for (int i = 0; i < 30; ++i) state.Zoom(90);
    EXPECT_EQ(state.VisibleRange(Axis::Time), all);
    EXPECT_FALSE(state.Fixed(Axis::Time));
    // Zooming in stops at a width of one minute, 1/1440 of a day, without leaving the data.
    for (int i = 0; i < 200; ++i) state.Zoom(110);
    const AxisRange narrow = state.VisibleRange(Axis::Time);
    EXPECT_NEAR(narrow.upper - narrow.lower, 1.0 / 1440, 1e-9);
    EXPECT_GE(narrow.lower, all.lower);
    // The tick generator still yields labels at that narrowest width with room for 10.
    EXPECT_FALSE(TimeTicks(narrow.lower, narrow.upper, 10).empty());
    state.SetVisibleRange(Axis::Time, {1000, 1e9}); // years outside the calendar of the logs
    // A request far outside the data falls back to the full span.
    EXPECT_EQ(state.VisibleRange(Axis::Time), all);
}

TEST(ViewState, TheCursorReadsWhatIsDrawnAndFollowsASwitchOfCurves) {
    std::setlocale(LC_ALL, "C");
    Logs logs;
    ViewState state;
    ASSERT_FALSE(state.SetSelection(TwoDays(logs)));
    const double noon = EncodeDate(2024, 3, 2) + 0.5;
    state.MoveCursor(noon); // off: nothing to read
    EXPECT_EQ(state.Texts().cursorValue, "");
    state.SetCursorOn(true);
    // A tenth of a minute past noon snaps to the noon sample, so the time reads 12:00:00 and Next
    // reads 60000 + 5 * 720.
    state.MoveCursor(noon + 0.1 / 1440);
    EXPECT_EQ(state.Texts().cursorSeries, "Next");
    EXPECT_EQ(state.Texts().cursorValue, std::to_string(60000 + 5 * 720));
    EXPECT_EQ(state.Texts().cursorTime, "2024-03-02 12:00:00");
    state.SetCurves(CurveSet::Dynamic);
    // Switching curves moves the cursor to the matching series; Next dynamic is that day's step of
    // 5.
    EXPECT_EQ(state.Texts().cursorSeries, "Next dynamic");
    EXPECT_EQ(state.Texts().cursorValue, "5");
    state.SetMode(OffsetMode::Relative);
    state.SetCurves(CurveSet::Main);
    // In relative mode the same point reads 63600 less 50000, which is day two's Oldest value.
    EXPECT_EQ(state.Texts().cursorValue, std::to_string(60000 + 5 * 720 - 50000));
    state.SetCursorOn(false);
    // Turning the cursor off clears its series text.
    EXPECT_EQ(state.Texts().cursorSeries, "");
}

TEST(ViewState, AnEmptySelectionLeavesNothingToRead) {
    std::setlocale(LC_ALL, "C");
    Logs logs;
    ViewState state;
    // A new state has no data, so the read-outs start empty.
    EXPECT_EQ(state.Texts().startTime, ""); // at start
    ASSERT_FALSE(state.SetSelection(TwoDays(logs)));
    state.SetCursorOn(true);
    state.MoveCursor(EncodeDate(2024, 3, 2));
    EXPECT_FALSE(state.Texts().cursorValue.empty());
    ASSERT_FALSE(state.SetSelection({}));
    const ReadOuts texts = state.Texts();
    // Every read-out that depends on data must clear once the selection is emptied.
    for (const std::string* text : {&texts.nextMove, &texts.startTime, &texts.endTime, &texts.tranLow, &texts.tranHigh,
                                    &texts.tranDiff, &texts.cursorValue, &texts.cursorTime})
        EXPECT_EQ(*text, "");
    EXPECT_TRUE(state.Empty());
    // An empty selection also has no data time range.
    EXPECT_FALSE(state.DataTimeRange());
}

TEST(ViewState, AppendedSamplesMoveAViewOfTheEndAndLeaveOneElsewhere) {
    std::setlocale(LC_ALL, "C");
    Logs logs;
    // Two hours of one database, 00:00 to 01:59, with Next rising 1 per minute from 20.
    const std::string path =
        logs.Day("srv_employee_20240301.tmd", 0, 120, 1, [](int i) { return Counters(10, 10, 11, 20 + i, 1); });
    ViewState state;
    ASSERT_FALSE(state.SetSelection({path}));
    const double day = EncodeDate(2024, 3, 1), minute = 1.0 / 1440;
    // A 59-minute view ending exactly at the last sample.
    state.SetVisibleRange(Axis::Time, {day + 60 * minute, day + 119 * minute});

    // LogSamples holds parallel columns: times, one vector per counter, source line numbers and
    // the files they came from.
    LogSamples more;
    for (int i = 120; i < 130; ++i) {
        more.x.push_back(day + i * minute);
        more.counters[kCounterOldest].push_back(10);
        more.counters[kCounterOldestSnapshot].push_back(10);
        more.counters[kCounterOldestActive].push_back(11);
        more.counters[kCounterNext].push_back(20 + i);
        more.counters[kCounterActive].push_back(1);
        more.line.push_back(std::uint32_t(i));
    }
    // The file entry carries its path and the index of its first sample.
    more.files.push_back({path, 0, true});
    // Appends to database 0, the only one loaded.
    ASSERT_FALSE(state.AppendSamples(0, more));
    EXPECT_EQ(state.Databases()[0].data->size(), 130u);
    // A view that ends at the data end slides with it and keeps its width: the upper bound moves
    // from minute 119 to 129 and the lower from 60 to 70.
    EXPECT_NEAR(state.VisibleRange(Axis::Time).upper, day + 129 * minute, 1e-9);
    EXPECT_NEAR(state.VisibleRange(Axis::Time).lower, day + 70 * minute, 1e-9);
    EXPECT_NEAR(*state.RangeLine(kEndTime), day + 129 * minute, 1e-9); // a line at the end stays at the end

    // A view away from the end, 00:10 to 00:20.
    state.SetVisibleRange(Axis::Time, {day + 10 * minute, day + 20 * minute});
    // Shifts the same samples ten minutes on, so they follow the previous append at minutes 130 to
    // 139.
    for (double& x : more.x) x += 10 * minute;
    ASSERT_FALSE(state.AppendSamples(0, more));
    // The view stays put, because it did not end at the data end.
    EXPECT_NEAR(state.VisibleRange(Axis::Time).upper, day + 20 * minute, 1e-9);
}

// A day with stalls, a sweep, a restore and a pause in collection written
// in uneven pieces while followed, then the next day's file after
// midnight: the state grown in place equals a load of both files in every
// mode (series, marks, breaks, read-outs, ranges), and it was not copied.
TEST(ViewState, AFollowedLogGrownInPlaceEqualsALoadOfTheWholeFiles) {
    std::setlocale(LC_ALL, "C");
    // MIRKAL_VIEWER_TEST_DATA names the viewer fixture directory at build time; the order logs sit
    // in its sibling summary directory.
    const std::string fixtures = std::string(MIRKAL_VIEWER_TEST_DATA) + "/../summary/";
    // Reads a whole file as bytes, giving an empty string when it cannot be opened.
    const auto bytesOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string day1 = bytesOf(fixtures + "srv_orders_20240311.tmd"), day2 = bytesOf(fixtures + "srv_orders_20240312.tmd");
    // Each mode is a separate run with its own directory, so the runs cannot see each other's
    // files.
    for (const OffsetMode mode : {OffsetMode::AutomaticMinimum, OffsetMode::Relative, OffsetMode::Absolute}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Logs logs;
        // Only the first 200 bytes are written, so the log can end partway through a line that
        // later pieces complete.
        const std::string first = logs.Write("srv_orders_20240311.tmd", day1.substr(0, 200));
        ViewState state;
        // Loaded this way, with the log's day given, database 0 is followed, as the next assertion
        // requires.
        ASSERT_FALSE(state.SetSelection({first}, false, EncodeDate(2024, 3, 11)));
        ASSERT_TRUE(state.Followed(0));
        state.SetMode(mode);
        // The raw pointer is kept to prove later that the same ChartData object grew instead of
        // being replaced.
        const ChartData* data = state.Databases()[0].data.get();
        const auto grow = [&](const std::string& path, const std::string& bytes, std::size_t from) {
            // Piece sizes run 1, 8, 57, 99, 92, 43 and so on, always between 1 and 301 bytes, so
            // pieces end at arbitrary points within lines.
            for (std::size_t at = from, piece = 1; at < bytes.size(); at += piece, piece = piece * 7 % 301 + 1) {
                // Each piece is appended and its stream closed before ReadFollowed runs, so the
                // reader sees every byte written so far.
                std::ofstream(path, std::ios::binary | std::ios::app) << bytes.substr(at, piece);
                ASSERT_FALSE(state.ReadFollowed(0));
            }
        };
        grow(first, day1, 200);
        const std::string next = logs.Write("srv_orders_20240312.tmd", day2.substr(0, 50)); // after midnight
        // Moves following to the next day's file, which holds its first 50 bytes so far.
        ASSERT_FALSE(state.FollowNextDay(0, next));
        grow(next, day2, 50);
        EXPECT_EQ(state.Databases()[0].data.get(), data); // grown in place
        // The grown count must show that growth happened.
        EXPECT_GT(state.Databases()[0].grown, 0u);

        ViewState fresh;
        // The reference: both complete files loaded in one call.
        ASSERT_FALSE(fresh.SetSelection({first, next}));
        fresh.SetMode(mode);
        const DatabaseView &a = state.Databases()[0], &b = fresh.Databases()[0];
        // Sizes are checked first because the three-iterator std::equal reads b for the length of
        // a.
        ASSERT_EQ(a.data->size(), b.data->size());
        EXPECT_TRUE(std::equal(a.data->x.begin(), a.data->x.end(), b.data->x.begin()));
        for (std::size_t s = 0; s < kSeriesCount; ++s)
            EXPECT_TRUE(std::equal(a.data->y[s].begin(), a.data->y[s].end(), b.data->y[s].begin())) << SeriesTitle(s);
        EXPECT_EQ(a.marks, b.marks);
        EXPECT_EQ(a.breaks, b.breaks);
        // The fixture includes a pause in collection, so at least one break must appear.
        EXPECT_FALSE(a.breaks.empty());
        EXPECT_EQ(a.nextMove, b.nextMove);
        // The followed view must list both day files, as the full load does.
        EXPECT_EQ(a.paths, b.paths);
        for (const Axis axis : {Axis::Time, Axis::Left, Axis::Right}) EXPECT_EQ(state.VisibleRange(axis), fresh.VisibleRange(axis));
        const ReadOuts grown = state.Texts(), loaded = fresh.Texts();
        EXPECT_EQ(grown.nextMove, loaded.nextMove);
        EXPECT_EQ(grown.startTime, loaded.startTime);
        EXPECT_EQ(grown.endTime, loaded.endTime);
    }
}

TEST(CollectionBreaks, WhereSamplesAreFurtherApartThanTwiceTheFilesUsualStep) {
    // Sample times are days, so one minute is 1/1440.
    const double minute = 1.0 / 1440;
    struct Case {
        const char* name;
        std::vector<std::vector<double>> files; // minutes of each file's samples
        // Indices of the samples that start a gap.
        std::vector<std::size_t> breaks;
    };
    // A day counted in minutes, to build times across midnight.
    const double day = 1440;
    const Case cases[] = {
        {"steady", {{0, 1, 2, 3, 4}}, {}},
        {"twice the step is no gap", {{0, 1, 3, 4, 5}}, {}},
        {"collector stopped", {{0, 1, 2, 10, 11}}, {3}},
        {"five-minute interval, a time window", {{0, 5, 10, 15, 600, 605}}, {4}},
        {"midnight joins two days", {{day - 2, day - 1}, {day, day + 1}}, {}},
        {"a missing day", {{day - 2, day - 1}, {3 * day, 3 * day + 1}}, {2}},
        {"a file of one line takes the step before", {{0, 1, 2}, {day + 600}}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogSamples samples;
        for (const auto& file : c.files) {
            // The file entry records the index its first sample will take, read before that file's
            // samples are pushed.
            samples.files.push_back({"f", samples.size(), true});
            for (double m : file) samples.x.push_back(m * minute);
        }
        // A break needs a gap of more than twice the usual step: 1 to 3 is no break, 2 to 10
        // breaks at index 3, and a file with one line uses the step of the file before it.
        EXPECT_EQ(CollectionBreaks(samples), c.breaks);
    }
}

TEST(SeriesColour, EveryColourReadsOnWhite) {
    // Four database indices times every series; each colour needs a contrast of at least 3.0
    // against white.
    for (std::size_t d = 0; d < 4; ++d)
        for (std::size_t s = 0; s < kSeriesCount; ++s) {
            SCOPED_TRACE(std::to_string(d) + "/" + SeriesTitle(s));
            EXPECT_GE(ContrastOnWhite(SeriesColour(d, s)), 3.0);
        }
    EXPECT_LT(ContrastOnWhite({255, 255, 0}), 3.0); // the old yellow
}

TEST(FirstWindowSize, RoomyOnALaptopAndWithinASmallScreen) {
    // On a 1280x770 screen the first window must be at least 1100x650 and never larger than the
    // screen.
    const WindowSize laptop = FirstWindowSize(1280, 770);
    EXPECT_GE(laptop.width, 1100);
    EXPECT_LE(laptop.width, 1280);
    EXPECT_GE(laptop.height, 650);
    EXPECT_LE(laptop.height, 770);
    // On an 800x600 screen it must still fit.
    const WindowSize small = FirstWindowSize(800, 600);
    EXPECT_LE(small.width, 800);
    EXPECT_LE(small.height, 600);
}

} // namespace
