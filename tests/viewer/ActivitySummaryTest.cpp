/*
 * Tests the viewer's activity summary. Samples come either from fixture log files through
 * ReadLogSamples or from hand-built lines through SamplesOf. They go to SummarizeActivity, which
 * can be limited to a time span and given a gap threshold, or through SummarizeLogs and
 * SummarizeByDatabase for whole files. The tests check stalls, transactions started, threshold
 * crossings, restore marks, exact 64-bit arithmetic and its overflow error, and the command-line
 * parsing and file grouping.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "ActivitySummary.h"
#include "common/DateTime.h"
#include "SummaryCommand.h"
#include "SummaryReport.h"
#include "TransactionLogLoader.h"
#include "ViewerCommandLine.h"

using namespace mirkal;
using namespace mirkal::viewer;

namespace {

const std::string kSummaryData = std::string(MIRKAL_VIEWER_TEST_DATA) + "/../summary";
// Times are day numbers with fractional days, so minutes are fractions of 1440.
const double kDay = EncodeDate(2024, 3, 11);

// For example, At(9, 30) is kDay + 570 / 1440.
double At(int hour, int minute) { return kDay + (hour * 60 + minute) / 1440.0; }

// One log line's time and four counters; SamplesOf fixes the fifth counter at 1.
struct Line {
    int hour, minute;
    std::int64_t oit, ost, oat, next;
};

LogSamples SamplesOf(const std::vector<Line>& lines) {
    LogSamples samples;
    samples.files.push_back({"srv_db_20240311.tmd", 0, true});
    for (const Line& l : lines) {
        samples.x.push_back(At(l.hour, l.minute));
        // The order oit, ost, oat, next, then 1, must match the counter slots that the summary
        // reads.
        const std::int64_t values[kCounterCount] = {l.oit, l.ost, l.oat, l.next, 1};
        for (std::size_t c = 0; c < kCounterCount; ++c) samples.counters[c].push_back(values[c]);
        samples.line.push_back(static_cast<std::uint32_t>(samples.line.size()));
    }
    return samples;
}

TEST(ActivitySummary, ASpanCountsOnlyWhatLiesInsideIt) {
    LogSamples samples;
    std::string error;
    std::vector<DatabaseSummary> whole;
    // The whole file is summarized too, so the span's usual step and stall can be compared with
    // the whole series.
    ASSERT_TRUE(SummarizeLogs({kSummaryData + "/srv_orders_20240311.tmd"}, kDefaultGapThreshold, whole, error)) << error;
    ReadLogSamples({kSummaryData + "/srv_orders_20240311.tmd"}, samples);
    ASSERT_FALSE(samples.error);

    // 09:00 to 09:30 cuts the stall (08:30 to 09:15) and holds no gap.
    const SummaryOutcome part = SummarizeActivity(samples, {At(9, 0), At(9, 30)});
    ASSERT_FALSE(part.error);
    const ActivitySummary& s = part.summary;
    // 31 samples for 30 minutes: one per minute, with both ends included.
    EXPECT_EQ(s.samples, 31u);
    ASSERT_TRUE(s.longestStall);
    // The stall is cut at the span's start even though it began at 08:30.
    EXPECT_EQ(s.longestStall->from, At(9, 0));
    EXPECT_EQ(s.longestStall->to, At(9, 15));
    EXPECT_EQ(s.longestStall->minutes, 15);
    const auto& next = samples.counters[kCounterNext];
    // With one line per minute, these are the indices of 09:00, 09:15 and 09:30 in this file.
    const std::size_t at0900 = 60, at0915 = 75, at0930 = 90;
    // The transactions started in a stall are the rise of Next between its first and last sample.
    EXPECT_EQ(s.longestStall->transactionsStarted, next[at0915] - next[at0900]);
    EXPECT_EQ(s.started.total, next[at0930] - next[at0900]);
    EXPECT_EQ(s.started.spanMinutes, 30);
    EXPECT_TRUE(s.collectionGaps.empty());
    EXPECT_TRUE(s.marks.empty());
    // The usual step is the whole series', not the span's.
    EXPECT_EQ(s.usualStepMinutes, whole[0].summary.usualStepMinutes);
    // Over the whole file the same stall lasts 45 minutes, from 08:30 to 09:15.
    EXPECT_EQ(whole[0].summary.longestStall->minutes, 45);

    // A span between samples holds none.
    const SummaryOutcome empty = SummarizeActivity(samples, {At(7, 0), At(7, 59)});
    // A span between samples gives zero samples and no stall or gap at all, not entries of zero.
    EXPECT_EQ(empty.summary.samples, 0u);
    EXPECT_FALSE(empty.summary.longestStall);
    EXPECT_FALSE(empty.summary.largestActiveGap);
}

// The window's selection mixes databases in one load: summarized apart,
// they read as the command's summary of each database's files.
TEST(ActivitySummary, ASelectionOfSeveralDatabasesGivesOneSummaryEach) {
    const std::vector<std::string> files = {kSummaryData + "/srv_orders_20240311.tmd",
                                            kSummaryData + "/srv_stock_20240311.tmd",
                                            kSummaryData + "/srv_orders_20240312.tmd"};
    std::vector<DatabaseSummary> fromFiles, fromSelection;
    std::string error;
    ASSERT_TRUE(SummarizeLogs(files, 5000, fromFiles, error)) << error;
    LogSamples selection;
    ReadLogSamples(files, selection);
    ASSERT_FALSE(selection.error);
    ASSERT_TRUE(SummarizeByDatabase(selection, {}, 5000, fromSelection, error)) << error;
    std::ostringstream a, b;
    WriteSummaryText(a, fromFiles);
    WriteSummaryText(b, fromSelection);
    EXPECT_EQ(a.str(), b.str());
    ASSERT_EQ(fromSelection.size(), 2u);
    EXPECT_EQ(fromSelection[1].summary.samples, 20u);
}

TEST(ActivitySummary, IdleDatabaseRestoreAndThresholdEdges) {
    // Nothing moves: no stall, nothing started, the usual step alone.
    const SummaryOutcome idle =
        SummarizeActivity(SamplesOf({{9, 0, 10, 10, 10, 20}, {9, 1, 10, 10, 10, 20}, {9, 2, 10, 10, 10, 20}}));
    EXPECT_FALSE(idle.summary.longestStall);
    EXPECT_EQ(idle.summary.started.total, 0);
    EXPECT_EQ(idle.summary.started.peakPerMinute, 0);
    // With all counters constant over three minute-apart samples, only the one-minute step is
    // found.
    EXPECT_EQ(idle.summary.usualStepMinutes, 1);

    // A restore makes "Next" step down: that starts nothing. The gap is
    // above the threshold at the first sample already, and exactly at the
    // threshold is not above it.
    const SummaryOutcome restore = SummarizeActivity(
        SamplesOf({{9, 0, 100, 100, 120, 30100}, {9, 1, 100, 100, 120, 30200}, {9, 2, 5, 5, 6, 10}, {9, 3, 5, 5, 6, 50}}),
        {}, 30000);
    const ActivitySummary& s = restore.summary;
    EXPECT_EQ(s.started.total, 140);
    ASSERT_TRUE(s.sweepGapCrossing);
    EXPECT_EQ(s.sweepGapCrossing->at, At(9, 1));
    EXPECT_FALSE(s.sweepGapCrossing->atSpanStart);
    ASSERT_EQ(s.marks.size(), 1u);
    EXPECT_EQ(s.marks[0].mark, Mark::Restore);
    EXPECT_EQ(s.marks[0].at, At(9, 2));
    const SummaryOutcome above = SummarizeActivity(
        SamplesOf({{9, 0, 100, 100, 120, 30101}, {9, 1, 100, 100, 120, 30200}}), {}, 30000);
    ASSERT_TRUE(above.summary.sweepGapCrossing);
    EXPECT_TRUE(above.summary.sweepGapCrossing->atSpanStart);
    EXPECT_FALSE(above.summary.snapshotGapCrossing);

    // Several lines in one minute (sampling every second) add up in it.
    const SummaryOutcome seconds = SummarizeActivity(SamplesOf(
        {{9, 0, 1, 1, 2, 100}, {9, 1, 1, 1, 3, 110}, {9, 1, 1, 1, 4, 125}, {9, 2, 1, 1, 5, 130}, {9, 3, 1, 1, 6, 131}}));
    EXPECT_EQ(seconds.summary.usualStepMinutes, 1);
    // The oldest active held for a few seconds: a stall of no whole minute,
    // longer than one of fewer samples in the same minute.
    const SummaryOutcome brief = SummarizeActivity(SamplesOf({{9, 0, 1, 1, 2, 100}, {9, 0, 1, 1, 2, 110},
                                                              {9, 0, 1, 1, 3, 120}, {9, 0, 1, 1, 3, 125},
                                                              {9, 0, 1, 1, 3, 130}, {9, 0, 1, 1, 4, 131}}));
    ASSERT_TRUE(brief.summary.longestStall);
    EXPECT_EQ(brief.summary.longestStall->minutes, 0);
    EXPECT_EQ(brief.summary.longestStall->samples, 3u);
    EXPECT_EQ(brief.summary.longestStall->oldestActive, 3);
    EXPECT_EQ(brief.summary.longestStall->transactionsStarted, 10);
    EXPECT_EQ(brief.summary.usualStepMinutes, 0);
    EXPECT_EQ(seconds.summary.started.peakPerMinute, 25);
    EXPECT_EQ(seconds.summary.started.peakMinute, At(9, 1));
    EXPECT_TRUE(seconds.summary.collectionGaps.empty());
}

TEST(ActivitySummary, ExtremeCountersAreExactOrAnErrorNamingTheLine) {
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    const SummaryOutcome exact =
        SummarizeActivity(SamplesOf({{9, 0, 1, 1, 2, top - 10}, {9, 1, 1, 1, 2, top}, {9, 2, 1, 1, 3, top}}));
    ASSERT_FALSE(exact.error);
    EXPECT_EQ(exact.summary.largestActiveGap->value, top - 2);
    EXPECT_EQ(exact.summary.started.total, 10);

    const SummaryOutcome overflow =
        SummarizeActivity(SamplesOf({{9, 0, 1, 1, 2, 5}, {9, 1, 1, 1, -5, top}, {9, 2, 1, 1, 3, 7}}));
    ASSERT_TRUE(overflow.error);
    EXPECT_EQ(*overflow.error, "The difference 9223372036854775807 - -5 does not fit in 64 bits (line 2 of "
                               "\"srv_db_20240311.tmd\")");
}

TEST(ActivitySummary, OptionsAndGrouping) {
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        bool json;
        std::int64_t threshold;
        const char* error;
    };
    // A summary format alone also asks for a summary. Without --threshold the threshold is 20000;
    // a negative value, a missing value or no files is an error.
    const Case cases[] = {
        {{"--summary", "a.tmd"}, true, false, 20000, ""},
        {{"--summary-format", "json", "--threshold", "5000", "a.tmd"}, true, true, 5000, ""},
        {{"--summary-format", "xml", "a.tmd"}, false, false, 0, "'xml' is not a summary format (text or json)"},
        {{"--summary", "--threshold", "-1", "a.tmd"}, false, false, 0,
         "'-1' is not a threshold (a whole number, 0 or more)"},
        {{"--summary", "--threshold"}, false, false, 0, "Missing value after '--threshold'"},
        {{"--summary", "--mode", "relative"}, false, false, 0, "--summary needs the log files to summarize"},
    };
    for (const Case& c : cases) {
        // Every case has at least two arguments, so indexing [1] stays in range.
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        ViewerCommandLine line;
        std::string error;
        ASSERT_EQ(ParseViewerCommandLine(c.arguments, line, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        EXPECT_TRUE(line.summary.wanted);
        EXPECT_EQ(line.summary.json, c.json);
        EXPECT_EQ(line.summary.threshold, c.threshold);
    }

    // The directory, the trailing date and the extension are dropped, with either separator and
    // either extension.
    EXPECT_EQ(LogDatabaseName("/logs/dbhost_Employee_20110905.tmd"), "dbhost_Employee");
    EXPECT_EQ(LogDatabaseName("C:\\Logs\\a_b_c_20110905.log"), "a_b_c");
    // Groups come sorted by database name, and each group's files are sorted, which puts these
    // dated names in date order.
    const auto groups = GroupLogsByDatabase({"/l/b_x_20240102.tmd", "/l/a_x_20240105.tmd", "/l/b_x_20240101.tmd"});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].database, "a_x");
    EXPECT_EQ(groups[1].files, (std::vector<std::string>{"/l/b_x_20240101.tmd", "/l/b_x_20240102.tmd"}));
    // Minutes alone below an hour, then hours with two-digit minutes, then days: 3 * 1440 + 65 is
    // 3 d 1 h 05 min.
    EXPECT_EQ(DurationText(25), "25 min");
    EXPECT_EQ(DurationText(60), "1 h 00 min");
    EXPECT_EQ(DurationText(3 * 1440 + 65), "3 d 1 h 05 min");
}

} // namespace
