// The holder look-up reads each column by the type the server described.
#include <gtest/gtest.h>
#include <ibase.h>

#include <cstring>
#include <string>
#include <vector>

#include "firebird/HolderQuery.h"

using namespace mirkal::firebird;

namespace {

TEST(HolderColumns, TimestampsReadAsTheEngineWritesThem) {
    struct Case {
        ISC_DATE date;
        ISC_TIME time;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "1858-11-17 00:00:00.0000"},
        {40587, 0, "1970-01-01 00:00:00.0000"},
        {51603, 863999999, "2000-02-29 23:59:59.9999"}, // a leap day at the last tick
        {61387, 205654780, "2026-12-13 05:42:45.4780"},
        {-678575, 10000, "0001-01-01 00:00:01.0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimestampText(ISC_TIMESTAMP{c.date, c.time}), c.text);
}

// A column as the client library hands it over: its type, length and bytes.
struct Column {
    explicit Column(short type, std::vector<char> bytes, short length = -1) : data(std::move(bytes)) {
        std::memset(&var, 0, sizeof var);
        var.sqltype = type;
        var.sqllen = length >= 0 ? length : static_cast<short>(data.size());
        var.sqldata = data.data();
        var.sqlind = &null;
        std::strcpy(var.sqlname, "MON$X");
        var.sqlname_length = 5;
    }
    template <typename T>
    static std::vector<char> Bytes(const T& value) {
        std::vector<char> bytes(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);
        return bytes;
    }
    std::vector<char> data;
    short null = 0;
    XSQLVAR var;
};

TEST(HolderColumns, EachTypeReadsByItsDescribedLength) {
    // CHAR loses its padding only; VARCHAR keeps what its length says,
    // 8-bit bytes included; numbers of every width in decimal.
    EXPECT_EQ(ColumnText(Column(SQL_TEXT | 1, {'S', 'Y', 'S', ' ', 'A', ' ', ' '}).var).Value(), "SYS A");
    EXPECT_EQ(ColumnText(Column(SQL_VARYING | 1, {5, 0, '/', 'b', '\xe9', 'n', ' ', 'x', 'x'}, 7).var).Value(), "/b\xe9n ");
    EXPECT_EQ(ColumnText(Column(SQL_SHORT | 1, Column::Bytes<int16_t>(-7)).var).Value(), "-7");
    EXPECT_EQ(ColumnText(Column(SQL_LONG | 1, Column::Bytes<int32_t>(4242)).var).Value(), "4242");
    EXPECT_EQ(ColumnText(Column(SQL_INT64 | 1, Column::Bytes<int64_t>(5000000000)).var).Value(), "5000000000");
    EXPECT_EQ(ColumnText(Column(SQL_TIMESTAMP | 1, Column::Bytes(ISC_TIMESTAMP{61387, 205654780})).var).Value(),
              "2026-12-13 05:42:45.4780");

    Column null(SQL_VARYING | 1, {3, 0, 'a', 'b', 'c'}, 3);
    null.null = -1;
    EXPECT_EQ(ColumnText(null.var).Value(), "");
}

TEST(HolderColumns, ATypeItCannotReadIsNamed) {
    Column real(SQL_DOUBLE | 1, Column::Bytes(1.5));
    const auto text = ColumnText(real.var);
    ASSERT_FALSE(text.Ok()) << "no error";
    EXPECT_NE(text.Why().find("MON$X"), std::string::npos) << text.Why();
}

} // namespace
