#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "ChartData.h"
#include "CsvExport.h"
#include "LiveSelection.h"
#include "SummaryReport.h"
#include "SystemZone.h"
#include "TimeTicks.h"
#include "TransactionLogLoader.h"

using namespace mirkal::viewer;
namespace fs = std::filesystem;

namespace {

// Loads one day's log in a zone, as the viewer started in that zone would.
class ZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::setlocale(LC_ALL, "C");
        dir_ = fs::temp_directory_path() / ("mirkal_zone_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        SetViewerZone(LocalZone());
        fs::remove_all(dir_);
    }

    LoadOutcome Load(const char* zone, const std::string& name, const std::string& text, ChartData& data) {
        SetViewerZone(LocalZoneOf(QTimeZone(zone)));
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return LoadChart({path.string()}, OffsetMode::AutomaticMinimum, data);
    }

    static std::vector<std::string> CsvTimes(const ChartData& data) {
        std::ostringstream out;
        WriteCsv(out, data, OffsetMode::AutomaticMinimum);
        std::istringstream in(out.str());
        std::vector<std::string> times;
        std::string row;
        std::getline(in, row); // header
        while (std::getline(in, row)) times.push_back(row.substr(0, row.find(',')));
        return times;
    }

    fs::path dir_;
};

// Minutes of true elapsed time from the first point.
std::vector<long> Elapsed(const ChartData& data) {
    std::vector<long> minutes;
    for (double x : data.x) minutes.push_back(std::lround((x - data.x[0]) * 1440));
    return minutes;
}

TEST_F(ZoneTest, ClockChangesAndASetBackClockNeverRunBackwards) {
    struct Case {
        const char* zone;
        const char* name;
        std::string text;
        std::vector<long> elapsed;          // minutes since the first line
        std::vector<std::string> csvTimes;  // as written, with the offset on a change day
        std::string note;                   // of a clock set back, empty when none
    };
    const std::string counters = ",1,1,1,1,1\n";
    const Case cases[] = {
        {"Europe/Berlin", "s_fall_20261025.tmd",
         "02:58" + counters + "02:59" + counters + "02:00" + counters + "02:01" + counters + "03:00" + counters,
         {0, 1, 2, 3, 62},
         {"2026-10-25 02:58+02:00", "2026-10-25 02:59+02:00", "2026-10-25 02:00+01:00", "2026-10-25 02:01+01:00",
          "2026-10-25 03:00+01:00"},
         ""},
        {"Europe/Berlin", "s_spring_20260329.tmd", "01:58" + counters + "01:59" + counters + "03:00" + counters,
         {0, 1, 2},
         {"2026-03-29 01:58+01:00", "2026-03-29 01:59+01:00", "2026-03-29 03:00+02:00"},
         ""},
        {"America/New_York", "s_fall_20261101.tmd",
         "01:59" + counters + "01:00" + counters + "01:30" + counters + "02:00" + counters,
         {0, 1, 31, 61},
         {"2026-11-01 01:59-04:00", "2026-11-01 01:00-05:00", "2026-11-01 01:30-05:00", "2026-11-01 02:00-05:00"},
         ""},
        {"America/New_York", "s_spring_20260308.tmd", "01:59" + counters + "03:00" + counters + "03:01" + counters,
         {0, 1, 2},
         {"2026-03-08 01:59-05:00", "2026-03-08 03:00-04:00", "2026-03-08 03:01-04:00"},
         ""},
        {"Europe/Berlin", "s_setback_20260610.tmd",
         "10:00" + counters + "10:01" + counters + "09:51" + counters + "09:52" + counters + "10:05" + counters,
         {0, 1, 1, 2, 15},
         {"2026-06-10 10:00", "2026-06-10 10:01", "2026-06-10 10:01", "2026-06-10 10:02", "2026-06-10 10:15"},
         "line 3 of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.name);
        ChartData data;
        const LoadOutcome outcome = Load(c.zone, c.name, c.text, data);
        ASSERT_FALSE(outcome.error) << *outcome.error;
        EXPECT_EQ(Elapsed(data), c.elapsed);
        EXPECT_EQ(CsvTimes(data), c.csvTimes);
        if (c.note.empty()) {
            EXPECT_EQ(outcome.notes, "");
        } else {
            EXPECT_NE(outcome.notes.find(c.note + " \"" + (dir_ / c.name).string() + "\""), std::string::npos)
                << outcome.notes;
        }
    }
}

TEST_F(ZoneTest, TheRepeatedHourIsLabelledTwiceAndReadOutWithItsOffset) {
    ChartData data;
    const std::string counters = ",1,1,1,1,1\n";
    ASSERT_FALSE(Load("Europe/Berlin", "s_fall_20261025.tmd",
                      "01:00" + counters + "02:30" + counters + "02:59" + counters + "02:30" + counters + "04:00" + counters,
                      data)
                     .error);
    // Positions: the first 02:30 in summer time, the second an hour later.
    ASSERT_EQ(Elapsed(data), (std::vector<long>{0, 90, 119, 150, 240}));
    EXPECT_NE(DateTimeText(data.x[1]).find("02:30:00 +02:00"), std::string::npos) << DateTimeText(data.x[1]);
    EXPECT_NE(DateTimeText(data.x[3]).find("02:30:00 +01:00"), std::string::npos) << DateTimeText(data.x[3]);
    EXPECT_EQ(TimeText(data.x[3]), "02:30");

    std::vector<std::string> labels;
    std::vector<double> at;
    for (const TimeTick& tick : TimeTicks(data.x.begin()[0], data.x.back(), 12)) {
        labels.push_back(tick.label.substr(tick.label.size() - 5));
        at.push_back(tick.at);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"01:00", "01:30", "02:00", "02:30", "02:00", "02:30", "03:00", "03:30",
                                                "04:00"}));
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    // A day with no change shows no offset.
    EXPECT_EQ(DateTimeText(data.x[0] + 2).find('+'), std::string::npos) << DateTimeText(data.x[0] + 2);
}

TEST_F(ZoneTest, AClockSetBackBeforeMidnightDoesNotRunBackIntoTheNextDay) {
    const std::string counters = ",1,1,1,1,1\n";
    std::ofstream(dir_ / "s_d_20260610.tmd") << "23:58" << counters << "23:59" << counters << "23:50" << counters
                                             << "23:59" << counters;
    std::ofstream(dir_ / "s_d_20260611.tmd") << "00:00" << counters << "00:09" << counters << "00:10" << counters;
    std::ofstream(dir_ / "t_d_20260611.tmd") << "00:00" << counters; // another database: its own time line
    ChartData data;
    const LoadOutcome outcome = LoadChart({(dir_ / "s_d_20260610.tmd").string(), (dir_ / "s_d_20260611.tmd").string(),
                                           (dir_ / "t_d_20260611.tmd").string()},
                                          OffsetMode::AutomaticMinimum, data);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    // 23:50 follows 23:59, so the day ends at 00:08; the next day's first
    // lines wait there, and from 00:10 on its times are its own.
    EXPECT_EQ(Elapsed(data), (std::vector<long>{0, 1, 1, 10, 10, 11, 12, 2}));
}

// A day followed while it is written places every line where a load of the
// finished day does: the repeated hour, a clock set back, and the floor of
// the day before.
TEST_F(ZoneTest, AFollowedDayEqualsALoadOfTheWholeDay) {
    SetViewerZone(LocalZoneOf(QTimeZone("Europe/Berlin")));
    const std::string counters = ",1,1,1,1,1\n";
    const std::string before = (dir_ / "s_d_20261024.tmd").string(), day = (dir_ / "s_d_20261025.tmd").string();
    std::ofstream(before) << "23:58" << counters << "23:59" << counters << "23:50" << counters;
    const std::vector<std::string> lines = {"00:00", "02:58", "02:59", "02:00", "02:30", "02:10", "03:00", "04:00"};
    std::ofstream(day, std::ios::trunc).close();
    LiveSelection live;
    ASSERT_FALSE(live.Load({before, day}, OffsetMode::AutomaticMinimum).outcome.error);
    for (const std::string& time : lines) {
        std::ofstream(day, std::ios::app) << time << counters;
        const LiveSelection::Step step = live.Poll();
        ASSERT_FALSE(step.outcome.error) << *step.outcome.error;
        EXPECT_EQ(step.points, 1u);
    }
    LogSamples whole;
    ReadLogSamples({before, day}, whole);
    ASSERT_FALSE(whole.error) << *whole.error;
    EXPECT_EQ(live.samples()->x, whole.x);
    EXPECT_EQ(LoadNotesText(*live.samples()), LoadNotesText(whole));
    EXPECT_NE(LoadNotesText(whole).find("line 6 of \"" + day + "\""), std::string::npos) << LoadNotesText(whole);
}

// The summary counts true elapsed time across the night the clocks go back
// and names the two passes of the repeated hour by their offsets.
TEST_F(ZoneTest, TheSummaryCountsTheRepeatedHourOnce) {
    SetViewerZone(LocalZoneOf(QTimeZone("Europe/Berlin")));
    const std::string path = (dir_ / "s_d_20261025.tmd").string();
    std::ofstream(path) << "01:59,1,1,1,100,1\n02:59,1,1,1,160,1\n02:00,1,1,1,220,1\n03:00,1,1,1,280,1\n";
    std::vector<DatabaseSummary> summaries;
    std::string error;
    ASSERT_TRUE(SummarizeLogs({path}, kDefaultGapThreshold, summaries, error)) << error;
    ASSERT_EQ(summaries.size(), 1u);
    const ActivitySummary& s = summaries[0].summary;
    EXPECT_EQ(s.started.spanMinutes, 121); // 01:59 summer time to 03:00 winter time: two hours and a minute
    EXPECT_EQ(s.started.total, 180);
    EXPECT_TRUE(s.collectionGaps.empty()); // an hour a step, the repeated one too
    std::ostringstream text;
    WriteSummaryText(text, summaries);
    EXPECT_NE(text.str().find("from 2026-10-25 01:59+02:00 to 2026-10-25 03:00+01:00"), std::string::npos) << text.str();
}

} // namespace
