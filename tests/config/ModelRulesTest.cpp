/*
 * Checks the configuration rules as plain functions: positions of the interval table and their
 * seconds, parsing and captioning of interval text, field-by-field checks of a time window, and
 * the connection report that picks access methods from the server's version text and ODS. No test
 * shares state with another. Each case table is fed row by row to the function under test, with
 * SCOPED_TRACE naming the row.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ConnectionCheck.h"
#include "common/DateTime.h"
#include "IntervalTable.h"
#include "TimeWindow.h"
#include "common/ValueEncoding.h"

using namespace mirkal;
using namespace mirkal::config;

// Every position in the table survives a round trip through IndexToInterval and IntervalToIndex. A
// position outside the table gives 60 seconds, and seconds that are not in the table give position
// 0, so a bad stored value still lands on a real entry.
TEST(IntervalTable, UnknownPositionsAndSecondsFallBackToOneMinute) {
    for (std::size_t i = 0; i < kIntervalTable.size(); ++i) {
        EXPECT_EQ(IntervalToIndex(IndexToInterval(static_cast<int>(i))), static_cast<int>(i));
    }
    for (int position : {-1, 8, 100}) EXPECT_EQ(IndexToInterval(position), 60) << position;
    for (int seconds : {0, 90, 7200, -60}) EXPECT_EQ(IntervalToIndex(seconds), 0) << seconds;
    // Rounding is refused at position 2 and allowed from position 3.
    EXPECT_FALSE(RoundTimeAllowed(2));
    EXPECT_TRUE(RoundTimeAllowed(3));
}

TEST(IntervalTable, AnyIntervalTheCollectorUsesIsShownAndCanBeTyped) {
    struct Row {
        const char* text;
        // An empty optional means the text must be rejected.
        std::optional<int32_t> seconds;
    };
    // A bare number counts as seconds ("900" gives 900). Unit words, short forms, letter case and
    // surrounding spaces are all accepted (" 2 Hours " gives 7200). An unknown unit, a missing
    // number, a negative, a fraction or a product that cannot fit an int32_t (999999999 × 3600)
    // gives nothing.
    const Row rows[] = {
        {"1 minute", 60},  {"7 minutes", 420}, {"900", 900},         {"90 seconds", 90}, {" 2 Hours ", 7200},
        {"5 min", 300},    {"45s", 45},        {"7 parsecs", {}},    {"minutes", {}},    {"-60", {}},
        {"1.5 hours", {}}, {"", {}},           {"999999999 hours", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseIntervalText(row.text), row.seconds);
    }
    // Every caption parses back to its own seconds, so a value can be shown and then typed back
    // unchanged.
    for (int32_t seconds : {60, 420, 900, 90, 3600, 7200, 45})
        EXPECT_EQ(ParseIntervalText(IntervalCaption(seconds)), seconds) << IntervalCaption(seconds);
    EXPECT_EQ(IntervalCaption(900), "15 minutes");
    EXPECT_EQ(IntervalCaption(3600), "1 hour");
    // 29 seconds is raised to 60 while 30 stays as it is. IntervalProblem flags the same boundary
    // in typed text.
    EXPECT_EQ(IntervalInUse(29), 60);
    EXPECT_EQ(IntervalInUse(30), 30);
    EXPECT_FALSE(IntervalProblem("30 seconds"));
    EXPECT_TRUE(IntervalProblem("29 seconds"));
}

TEST(TimeWindow, ChecksLeftFieldThenEndThenStart) {
    struct Case {
        const char* name;
        const char* left;
        const char* start;
        const char* end;
        TimeWindowProblem expected;
    };
    // Each case has one field that decides the result. "left invalid" has a bad start as well, yet
    // it reports the left field, which shows that the left field is checked first. "start after
    // end" gives EndBeforeStart only when all three fields are valid.
    const Case cases[] = {
        {"ordered", "08:00", "08:00", "18:00", TimeWindowProblem::None},
        {"equal", "12:30", "12:30", "12:30", TimeWindowProblem::None},
        {"one-digit hour", "8:05", "8:05", "18:00", TimeWindowProblem::None},
        {"start after end", "19:00", "19:00", "18:00", TimeWindowProblem::EndBeforeStart},
        {"left invalid", "25:00", "25:00", "18:00", TimeWindowProblem::LeftFieldInvalid},
        {"end invalid", "08:00", "08:00", "18:61", TimeWindowProblem::EndInvalid},
        {"start invalid", "18:00", "8:7", "18:00", TimeWindowProblem::StartInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckTimeWindow(c.left, c.start, c.end), c.expected);
    }
    // FillsTimePattern checks only the shape: one or two hour digits, a colon, two minute digits,
    // and optionally a colon with two second digits. Ranges are not checked, so "25:99" fills the
    // pattern.
    for (const char* filled : {"8:00", "08:00", "25:99"}) EXPECT_TRUE(FillsTimePattern(filled)) << filled;
    for (const char* unfilled : {":", "1:", "1:2", "12:3", "123:00", "a8:00"}) EXPECT_FALSE(FillsTimePattern(unfilled)) << unfilled;
    EXPECT_EQ(InvalidTimeMessage("25:00"), "'25:00' is not a valid time");
    // Hours and minutes are padded to two digits. Seconds are left off when they are zero.
    EXPECT_EQ(PanelTimeText(EncodeTime(7, 5, 0)), "07:05");
    EXPECT_EQ(PanelTimeText(EncodeTime(7, 5, 59)), "07:05:59") << "seconds are shown when there are any";
    EXPECT_TRUE(FillsTimePattern("07:05:59"));
    for (const char* unfilled : {"07:05:", "07:05:5", "07:05-59"}) EXPECT_FALSE(FillsTimePattern(unfilled)) << unfilled;
}

TEST(ConnectionReport, OffersMethodsByVersionTextAndOds) {
    struct Case {
        const char* name;
        int ods;
        const char* version;
        int method;
        const char* extraLine;
    };
    // "Firebird" in the version text offers method 1 at ODS 10, 11 and 12. V7 or V8 offers method
    // 2, but only at ODS 11. Any other combination offers only the Services API and method 0. The
    // "Firebird" match is case-sensitive.
    const Case cases[] = {
        {"Firebird 1.x, ODS 10", 10, "WI-V6.2.972 Firebird 1.0.3", 1, " - Firebird API - isc_database_info\r\n"},
        {"Firebird 2.5, ODS 11", 11, "LI-V6.3.9.27139 Firebird 2.5", 1, " - Firebird API - isc_database_info\r\n"},
        {"Firebird 3, ODS 12", 12, "LI-V6.3.11.33637 Firebird 3.0", 1, " - Firebird API - isc_database_info\r\n"},
        {"InterBase 7.5, ODS 11", 11, "WI-V7.5.1.80", 2, " - InterBase 7.x/2007 - temp sys tables\r\n"},
        {"InterBase 2007, ODS 11", 11, "WI-V8.1.0.257", 2, " - InterBase 7.x/2007 - temp sys tables\r\n"},
        {"InterBase 6, ODS 10", 10, "WI-V6.0.1.6", 0, ""},
        {"ODS 11 without V7 or V8", 11, "WI-V9.0.0.1", 0, ""},
        {"V7 outside ODS 11", 12, "WI-V7.5.1.80", 0, ""},
        {"case matters", 12, "LI-V6.3 firebird", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionReport report = BuildConnectionReport(DatabaseInfo{3, c.ods, 0, c.version});
        EXPECT_EQ(report.accessMethod, c.method);
        // The layout is fixed: dialect, ODS with ".0" appended, the version text, a blank line,
        // then the method list, which always starts with the Services API line. Every line ends in
        // \r\n.
        EXPECT_EQ(report.text, "Dialect 3\r\nODS " + std::to_string(c.ods) + ".0\r\n" + c.version +
                                   "\r\n\r\nAvailable Access methods:\r\n - Services API\r\n" + c.extraLine);
    }
}
