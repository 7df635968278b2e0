#include <gtest/gtest.h>

#include "DateTime.h"
#include "TransactionLog.h"

using namespace mirkal;

namespace {

TEST(TransactionLogName, ServerAndDatabasePartsAndTheDate) {
    // The data path's separator is the system's: "\\" on Windows.
    const std::string logs = std::string("/logs") + kPathSeparator;
    struct Row { const char* server; const char* database; const char* expected; };
    const Row rows[] = {
        {"dbhost/3050", "C:\\Data\\Employee.gdb", "dbhost_Employee_20120301.tmd"},
        {"dbhost", "C:\\Data\\Sales.2010.gdb", "dbhost_Sales_20120301.tmd"},
        {"/x", "/opt/firebird/data/stock.fdb", "/x_stock_20120301.tmd"},
        {"dbhost", "D:\\db\\ledger", "dbhost_ledger_20120301.tmd"},
        {"dbhost", "employee", "dbhost_employee_20120301.tmd"},
        {"dbhost", "emp.old.gdb", "dbhost_emp.old_20120301.tmd"},
        {"", "/var/lib/firebird/data/demo.fdb", "_demo_20120301.tmd"},
        {"10.0.0.5/3051", "alias.fdb", "10.0.0.5_alias_20120301.tmd"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.database);
        EXPECT_EQ(TransactionLogFileName(WithTrailingSeparator("/logs"), row.server, row.database, 2012, 3, 1, "tmd"),
                  logs + row.expected);
    }
    EXPECT_EQ(TransactionLogFileName(WithTrailingSeparator(""), "h", "d.fdb", 2011, 9, 5, "log"), "h_d_20110905.log")
        << "an empty data path gives a relative name";
    EXPECT_EQ(WithTrailingSeparator(logs), logs);
}

TEST(TransactionLogLine, TimeAndFiveCountersIncluding64BitValues) {
    EXPECT_EQ(FormatLogLine(9, 5, {1234, 1240, 1240, 1250, 3}), "09:05,1234,1240,1240,1250,3");
    EXPECT_EQ(FormatLogLine(23, 59, {5000000000LL, 5000000001LL, 5000000002LL, 5000000003LL, 0}),
              "23:59,5000000000,5000000001,5000000002,5000000003,0");
    EXPECT_EQ(FormatLogLine(0, 0, {-1, 0, 0, 0, 0}), "00:00,-1,0,0,0,0");
}

TEST(DateTimeValue, DaysSince1899AndTruncationToTheMinute) {
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(EncodeDate(2011, 9, 5), 40791.0);
    const LocalDateTime t{2024, 2, 29, 9, 5, 59, 999};
    EXPECT_EQ(FromDateTimeValue(ToDateTimeValue(t)), t);
    const LocalDateTime cut = FromDateTimeValue(TruncateToMinute(ToDateTimeValue(t)));
    EXPECT_EQ(cut, (LocalDateTime{2024, 2, 29, 9, 5, 0, 0}));
    const LocalDateTime exact{2024, 3, 1, 9, 5, 0, 0};
    EXPECT_EQ(FromDateTimeValue(TruncateToMinute(ToDateTimeValue(exact))), exact) << "09:05:00 stays 09:05";
}

} // namespace
