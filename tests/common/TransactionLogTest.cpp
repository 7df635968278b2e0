/*
 * Checks how a daily transaction log's file name is built from a data path, server, database, date
 * and extension, and how databases whose names would meet get distinct stems. It also checks the
 * text of one log line and the day-count date values. The rows and expected strings fix the exact
 * outcomes: for example, an empty server gives "local", and a "/3050" after a host is dropped.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "common/DateTime.h"
#include "common/TransactionLog.h"

using namespace mirkal;

namespace {

// Each expected name is joined to "/logs" plus the system's separator, so the rows hold on any
// system.
TEST(TransactionLogName, ServerAndDatabasePartsAndTheDate) {
    // The data path's separator is the system's: "\\" on Windows.
    const std::string logs = std::string("/logs") + kPathSeparator;
    // One case: the server and database as configured, and the file name expected without the data
    // path.
    struct Row { const char* server; const char* database; const char* expected; };
    const Row rows[] = {
        {"dbhost/3050", "C:\\Data\\Employee.gdb", "dbhost_Employee_20120301.tmd"},
        {"dbhost", "C:\\Data\\Sales.2010.gdb", "dbhost_Sales_20120301.tmd"},
        {"/x", "/opt/firebird/data/stock.fdb", "/x_stock_20120301.tmd"},
        {"dbhost", "D:\\db\\ledger", "dbhost_ledger_20120301.tmd"},
        {"dbhost", "employee", "dbhost_employee_20120301.tmd"},
        {"dbhost", "emp.old.gdb", "dbhost_emp.old_20120301.tmd"},
        {"", "/var/lib/firebird/data/demo.fdb", "local_demo_20120301.tmd"},
        {"10.0.0.5/3051", "alias.fdb", "10.0.0.5_alias_20120301.tmd"},
        {"h\xF6st", "/d/caf\xE9.fdb", "h\xF6st_caf\xE9_20120301.tmd"}, // 8-bit names byte for byte
    };
    for (const auto& row : rows) {
        // Names the database in any failure, so a failing row is known among the nine.
        SCOPED_TRACE(row.database);
        // The date 2012, 3, 1 is written zero-padded as 20120301, after the server and database
        // parts.
        EXPECT_EQ(TransactionLogFileName(WithTrailingSeparator("/logs"), row.server, row.database, 2012, 3, 1, "tmd"),
                  logs + row.expected);
    }
    // No leading separator is added when the data path is empty.
    EXPECT_EQ(TransactionLogFileName(WithTrailingSeparator(""), "h", "d.fdb", 2011, 9, 5, "log"), "h_d_20110905.log")
        << "an empty data path gives a relative name";
    // A path that already ends in the separator comes back unchanged, so it is never doubled.
    EXPECT_EQ(WithTrailingSeparator(logs), logs);
}

// Two monitored databases never share a daily log; a unique name stays the
// usual one, and each other name is the same whatever the order or the day.
TEST(TransactionLogName, DatabasesThatWouldShareALogGetDistinctStableNames) {
    // DB1 and DB2 differ only in directory and port; DB3 and DB4 differ in directory and letter
    // case; DB6 and DB7 are identical; only DB5 is alone.
    const std::vector<LoggedDatabase> databases = {
        {"DB1", "127.0.0.1/3071", "/db/e01.fdb"}, {"DB2", "127.0.0.1/3073", "/db2/e01.fdb"},
        {"DB3", "h", "/db/e02.fdb"},              {"DB4", "h", "/db3/E02.fdb"},
        {"DB5", "h", "/db/unique.fdb"},           {"DB6", "h", "/db/twice.fdb"},
        {"DB7", "h", "/db/twice.fdb"},
    };
    const auto choices = DistinctLogNameStems(databases);
    ASSERT_EQ(choices.size(), databases.size());
    EXPECT_EQ(choices[4].stem, "h_unique");
    EXPECT_EQ(choices[4].note, "");
    // Stems are folded to ASCII lower case before insertion, so two stems that differ only in case
    // count as shared.
    std::set<std::string> folded;
    for (size_t i = 0; i < choices.size(); ++i) {
        SCOPED_TRACE(databases[i].section);
        std::string lower = choices[i].stem;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(folded.insert(lower).second) << "shared: " << choices[i].stem;
        if (i == 4) continue;
        const std::string usual = LogNameStem(databases[i].serverName, databases[i].databaseName);
        EXPECT_EQ(choices[i].stem.rfind(usual + "-", 0), 0u) << choices[i].stem;
        EXPECT_EQ(choices[i].stem.size(), usual.size() + 9) << choices[i].stem;
        // The note must name the section in brackets, then the server and database as configured.
        EXPECT_NE(choices[i].note.find("[" + databases[i].section + "] " + databases[i].serverName + ", " +
                                       databases[i].databaseName),
                  std::string::npos)
            << choices[i].note;
        EXPECT_NE(choices[i].note.find(choices[i].stem + "_YYYYMMDD"), std::string::npos) << choices[i].note;
    }
    // Another order gives each database the same name.
    const auto reversed = DistinctLogNameStems({databases.rbegin(), databases.rend()});
    // Position i in the original list is position size-1-i in the reversed one, so each database
    // is compared with itself.
    for (size_t i = 0; i < choices.size(); ++i) EXPECT_EQ(reversed[choices.size() - 1 - i].stem, choices[i].stem);
    // The same on every system and in every run (the README shows this one).
    EXPECT_EQ(TransactionLogFileName("", choices[0].stem, 2026, 12, 13, "tmd"), "127.0.0.1_e01-d3c86fdc_20261213.tmd");
}

// Hours and minutes are written with two digits, then five comma-separated counters, whatever
// their sign or size.
TEST(TransactionLogLine, TimeAndFiveCountersIncluding64BitValues) {
    EXPECT_EQ(FormatLogLine(9, 5, {1234, 1240, 1240, 1250, 3}), "09:05,1234,1240,1240,1250,3");
    EXPECT_EQ(FormatLogLine(23, 59, {5000000000LL, 5000000001LL, 5000000002LL, 5000000003LL, 0}),
              "23:59,5000000000,5000000001,5000000002,5000000003,0");
    EXPECT_EQ(FormatLogLine(0, 0, {-1, 0, 0, 0, 0}), "00:00,-1,0,0,0,0");
}

// Day 0 is 1899-12-30, so 1899-12-31 is day 1 and 1900-01-01 is day 2.
TEST(DateTimeValue, DaysSince1899AndTruncationToTheMinute) {
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(EncodeDate(2011, 9, 5), 40791.0);
    // A leap day with 59.999 seconds must survive the round trip exactly to the millisecond.
    const LocalDateTime t{2024, 2, 29, 9, 5, 59, 999};
    EXPECT_EQ(FromDateTimeValue(ToDateTimeValue(t)), t);
    // Truncation drops seconds and milliseconds rather than rounding, so 09:05:59.999 gives 09:05,
    // not 09:06.
    const LocalDateTime cut = FromDateTimeValue(TruncateToMinute(ToDateTimeValue(t)));
    EXPECT_EQ(cut, (LocalDateTime{2024, 2, 29, 9, 5, 0, 0}));
    const LocalDateTime exact{2024, 3, 1, 9, 5, 0, 0};
    EXPECT_EQ(FromDateTimeValue(TruncateToMinute(ToDateTimeValue(exact))), exact) << "09:05:00 stays 09:05";
}

} // namespace
