/*
 * Tests the loader that turns daily log files into chart series. LoadChart reads the files in the
 * given order into ChartData under one of three offset modes and returns a LoadOutcome with an
 * optional error, notes and the last move of the fourth counter. ReadLogSamples reads once into
 * shared LogSamples, and DeriveChartData makes any mode from that read; both paths must agree.
 * Other tests cover error messages and their quoting, skipping bad lines, refusing non-regular or
 * huge files, MarkAt, dates from file names, sorting by date, and a large read helped by another
 * thread. LoaderTest gives each process its own temporary directory.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "ChartData.h"
#include "common/DateTime.h"
#include "LogFileDate.h"
#include "LogFileReader.h"
#include "TransactionLogLoader.h"

using namespace mirkal;
using namespace mirkal::viewer;
namespace fs = std::filesystem;

namespace {

const std::string kData = MIRKAL_VIEWER_TEST_DATA;

class LoaderTest : public ::testing::Test {
protected:
    // Pins the C locale so that number handling in the C library does not depend on the
    // environment's locale.
    void SetUp() override {
        std::setlocale(LC_ALL, "C");
        // The pid in the directory name keeps concurrent test processes apart; TearDown removes
        // the directory with all it holds.
        dir_ = fs::temp_directory_path() / ("mirkal_loader_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes in binary so "\r\n" and lone "\r" reach the file unchanged. The name matters, because
    // the loader takes the day from its date.
    std::string WriteLog(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Copies one series out so it compares directly with a vector of expected values.
    static std::vector<std::int64_t> Column(const ChartData& data, std::size_t series) {
        return {data.y[series].begin(), data.y[series].end()};
    }

    fs::path dir_;
};

// One point across every series. In the expectations below the six values are the four counters
// after offset, the active count, then the rise of the fourth counter since the previous line.
std::vector<std::int64_t> Row(const ChartData& data, std::size_t point) {
    std::vector<std::int64_t> row;
    for (std::size_t s = 0; s < kSeriesCount; ++s) row.push_back(data.y[s][point]);
    return row;
}

// The base is 100, the older of the first two counters. AutomaticMinimum leaves the counters as
// read, while Relative and Absolute subtract 100. The last two columns are never shifted, and the
// second point's 50 is 350 - 300.
TEST_F(LoaderTest, OffsetModesShiftTheFourCounters) {
    const std::string log = WriteLog("s_d_20080619.tmd", "09:05,100,105,120,300,4\r\n09:06,100,106,121,350,5\r\n");
    struct Case {
        const char* name;
        OffsetMode mode;
        std::vector<std::int64_t> first, second;
    };
    const Case cases[] = {
        {"automatic minimum", OffsetMode::AutomaticMinimum, {100, 105, 120, 300, 4, 0}, {100, 106, 121, 350, 5, 50}},
        {"relative", OffsetMode::Relative, {0, 5, 20, 200, 4, 0}, {0, 6, 21, 250, 5, 50}},
        {"absolute", OffsetMode::Absolute, {0, 5, 20, 200, 4, 0}, {0, 6, 21, 250, 5, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChartData data;
        const LoadOutcome outcome = LoadChart({log}, c.mode, data);
        ASSERT_FALSE(outcome.error) << *outcome.error;
        ASSERT_EQ(data.size(), 2u);
        EXPECT_EQ(Row(data, 0), c.first);
        EXPECT_EQ(Row(data, 1), c.second);
        EXPECT_EQ(outcome.nextMove, 50);
    }
}

TEST_F(LoaderTest, RelativeOffsetFollowsEachLineWhileAbsoluteKeepsTheFirst) {
    // The older of oldest interesting and oldest snapshot is the base; here
    // the snapshot is the older one on the second line.
    const std::string log = WriteLog("s_d_20080619.tmd", "09:05,100,105,120,300,4\n09:06,200,150,210,400,4\n");
    ChartData relative, absolute;
    LoadChart({log}, OffsetMode::Relative, relative);
    LoadChart({log}, OffsetMode::Absolute, absolute);
    EXPECT_EQ(Row(relative, 1), (std::vector<std::int64_t>{50, 0, 60, 250, 4, 100}));
    EXPECT_EQ(Row(absolute, 1), (std::vector<std::int64_t>{100, 50, 110, 300, 4, 100}));
}

// Two sample files of three and two lines give five points. x is the file's date plus the line's
// time in EncodeDate day units.
TEST_F(LoaderTest, SampleFilesGiveTimesLabelsAndNextDynamicPerFile) {
    ChartData data;
    const LoadOutcome outcome = LoadChart(
        {kData + "/srv_employee_20080619.tmd", kData + "/srv_employee_20080620.tmd"}, OffsetMode::AutomaticMinimum, data);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    ASSERT_EQ(data.size(), 5u);

    // The label a point shows, its rise of the fourth counter, and its active count, which is 0 on
    // five-field lines.
    struct Expected {
        const char* label;
        std::int64_t nextDynamic;
        std::int64_t realActive;
    };
    const Expected expected[] = {
        {"2008-06-19 09:05:00", 0, 4}, // line 0 carries the date
        {"09:06", 50, 5},
        {"09:07", 10, 0},  // "9:07", four commas: no active count
        {"08:00", 0, 1},   // line 0 of the second file is empty: no date label, dynamic restarts
        {"08:01", 50, 2},  // "08:01:30" is read to the minute
    };
    for (std::size_t i = 0; i < data.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data.Label(i), expected[i].label);
        EXPECT_EQ(data.y[kNextDynamic][i], expected[i].nextDynamic);
        EXPECT_EQ(data.y[kRealActive][i], expected[i].realActive);
    }
    // Times are cut to the minute, so 08:01:30 becomes 08:01:00 on the 20th.
    EXPECT_DOUBLE_EQ(data.x[0], EncodeDate(2008, 6, 19) + EncodeTime(9, 5, 0));
    EXPECT_DOUBLE_EQ(data.x[4], EncodeDate(2008, 6, 20) + EncodeTime(8, 1, 0));
    EXPECT_EQ(outcome.nextMove, 50); // of the last file: 450 - 400
}

// In Absolute mode the first file's base of 100 is shared, so the second file's 200 becomes 100
// instead of 0.
TEST_F(LoaderTest, AbsoluteModeSharesTheFirstFilesBaseUnlessItIsZero) {
    const std::string a = WriteLog("s_d_20080619.tmd", "09:05,100,105,120,300,4\n");
    const std::string b = WriteLog("s_d_20080620.tmd", "09:05,200,210,220,400,4\n");
    const std::string zero = WriteLog("s_d_20080618.tmd", "09:05,0,5,6,7,1\n");
    ChartData data;
    LoadChart({a, b}, OffsetMode::Absolute, data);
    EXPECT_EQ(data.y[kOldest], (std::vector<std::int64_t>{0, 100}));

    // A base of 0 counts as not set: the next file sets its own.
    LoadChart({zero, b}, OffsetMode::Absolute, data);
    // A file whose base is 0 counts as not setting one, so b sets its own base of 200: its oldest
    // is 0 and its next is 400 - 200 = 200. The zero file's next stays 7 - 0.
    EXPECT_EQ(data.y[kOldest], (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(data.y[kNext], (std::vector<std::int64_t>{7, 200}));
}

TEST_F(LoaderTest, CountersBeyondThirtyTwoBits) {
    const std::string log =
        WriteLog("s_d_20240101.tmd", "00:00,4294967296,4294967300,4294967400,4294968000,2\n"
                                     "00:01,4294967296,4294967300,4294967400,4294978000,2\n");
    ChartData data;
    const LoadOutcome outcome = LoadChart({log}, OffsetMode::Relative, data);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    EXPECT_EQ(Row(data, 1), (std::vector<std::int64_t>{0, 4, 104, 10704, 2, 10000}));
    EXPECT_EQ(outcome.nextMove, 10000);
}

// Values reach INT64_MAX, signs are accepted, a lone "\r" ends a line, and an unterminated last
// line still counts.
TEST_F(LoaderTest, UnusualButValidLines) {
    // Numbers of every length up to 64 bits, signs, a lone CR and a last line without its end.
    const std::string log = WriteLog("s_d_20240101.tmd",
                                     "00:00,1000000000000000001,1000000000000000002,1000000000000000003,"
                                     "9223372036854775807,12345678\r"
                                     "00:01,+7,-3,12345678,123456789012345,0\n"
                                     "00:02,1,2,3,4");
    ChartData data;
    const LoadOutcome outcome = LoadChart({log}, OffsetMode::AutomaticMinimum, data);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data.y[kOldest][0], 1000000000000000001);
    EXPECT_EQ(data.y[kNext][0], 9223372036854775807);
    EXPECT_EQ(data.y[kRealActive][0], 12345678);
    // The rise of the fourth counter is 123456789012345 - INT64_MAX, a large negative that still
    // fits in 64 bits. A five-field line gives an active count of 0.
    EXPECT_EQ(Row(data, 1), (std::vector<std::int64_t>{7, -3, 12345678, 123456789012345, 0, 123456789012345 - 9223372036854775807}));
    EXPECT_EQ(Row(data, 2), (std::vector<std::int64_t>{1, 2, 3, 4, 0, 4 - 123456789012345}));
}

TEST_F(LoaderTest, MalformedLinesStopTheLoadNamingTheBadText) {
    struct Case {
        const char* name;
        const char* line;
        const char* message;
    };
    // With six commas the extra field stays joined to the last, giving '4,9'. With too few fields
    // the missing value is quoted as ''. 2^63 is refused rather than wrapped.
    const Case cases[] = {
        {"three commas", "09:05,100,105,120", "'' is not a valid integer value"},
        {"six commas", "09:05,100,105,120,300,4,9", "'4,9' is not a valid integer value"},
        {"trailing blank", "09:05,100,105,120,300,4 ", "'4 ' is not a valid integer value"},
        {"letters in a value", "09:05,1o0,105,120,300,4", "'1o0' is not a valid integer value"},
        {"hour out of range", "24:00,100,105,120,300,4", "'24:00' is not a valid time"},
        {"no colon", "0905,100,105,120,300,4", "'0905' is not a valid time"},
        {"no comma at all", "junk", "'' is not a valid integer value"},
        {"beyond 64 bits", "09:05,9223372036854775808,1,1,1,1", "'9223372036854775808' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = WriteLog("s_d_20080619.tmd", std::string("09:04,1,1,1,1,1\n") + c.line + "\n");
        ChartData data;
        const LoadOutcome outcome = LoadChart({log}, OffsetMode::AutomaticMinimum, data);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->rfind(c.message, 0), 0u) << *outcome.error;
        EXPECT_NE(outcome.error->find("line 2 of"), std::string::npos) << *outcome.error;
        EXPECT_EQ(data.size(), 1u);
    }
}

// Files are read in the order given. The second file fails after one good line, the third is never
// read, and the move comes from the first file, the last one read to its end.
TEST_F(LoaderTest, BadLineInSecondOfThreeFilesKeepsEarlierPointsAndSkipsTheRest) {
    ChartData data;
    const LoadOutcome outcome = LoadChart({kData + "/srv_employee_20080619.tmd", kData + "/srv_employee_20080621.tmd",
                                           kData + "/srv_employee_20080622.tmd"},
                                          OffsetMode::AutomaticMinimum, data);
    ASSERT_TRUE(outcome.error);
    EXPECT_NE(outcome.error->find("'5x0' is not a valid integer value"), std::string::npos) << *outcome.error;
    EXPECT_NE(outcome.error->find("srv_employee_20080621.tmd"), std::string::npos);
    EXPECT_EQ(data.size(), 4u); // three of the first file, one before the bad line
    EXPECT_EQ(data.y[kNext].back(), 500);
    EXPECT_EQ(outcome.nextMove, 60); // the last file read to its end is the first one
}

TEST_F(LoaderTest, UnreadableFileAndEmptyFile) {
    ChartData data;
    // A missing file fails with a message quoting its full path.
    LoadOutcome outcome = LoadChart({(dir_ / "s_d_20080619.tmd").string()}, OffsetMode::AutomaticMinimum, data);
    ASSERT_TRUE(outcome.error);
    EXPECT_NE(outcome.error->find("Cannot open file \"" + (dir_ / "s_d_20080619.tmd").string() + "\""),
              std::string::npos);

    // A file without a non-empty line adds nothing and leaves the move unset.
    outcome = LoadChart({WriteLog("s_d_20080620.tmd", "\r\n\r\n")}, OffsetMode::AutomaticMinimum, data);
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(data.empty());
    // nextMove is optional and stays empty when no line was read.
    EXPECT_FALSE(outcome.nextMove);
}

// The error must be the first failure in file order, the same in all three modes, whether loaded
// directly or derived from one shared read.
TEST_F(LoaderTest, TheFirstFailureInFileOrderStopsTheLoadInEveryMode) {
    const std::string zeroBase = WriteLog("s_d_20080601.tmd", "09:00,0,5,6,7,1\n09:01,0,6,7,9,1\n");
    const std::string noLines = WriteLog("s_d_20080602.tmd", "\r\n\r\n");
    const std::string setsBase = WriteLog("s_d_20080603.tmd", "\r\n08:00,100,105,120,300,4\r\n08:01,101,106,121,350,5\r\n");
    const std::string plain = WriteLog("s_d_20080604.tmd", "10:00,200,210,220,400,4\n");
    const std::string noLastLineEnd = WriteLog("s_d_20080605.tmd", "10:00,300,310,320,500,4\n10:01,300,311,321,505");
    const std::string later = WriteLog("s_d_20080606.tmd", "11:00,400,410,420,600,4\n");
    const std::string badSecondLine = WriteLog("s_d_20080607.tmd", "10:00,1,1,1,1,1\n10:01,x,1,1,1,1\n");
    const std::string badFirstLine = WriteLog("s_d_20080608.tmd", "junk\n");
    const std::string missing = (dir_ / "s_d_20080609.tmd").string();

    struct Case {
        const char* name;
        std::vector<std::string> files;
        const char* error; // the start of the expected message, or nullptr
    };
    const Case cases[] = {
        {"all readable", {zeroBase, noLines, setsBase, plain, noLastLineEnd, later}, nullptr},
        {"two bad files late", {zeroBase, noLines, setsBase, plain, badSecondLine, badFirstLine}, "'x' is not"},
        {"bad first file", {badSecondLine, zeroBase, setsBase, plain, later, badFirstLine}, "'x' is not"},
        {"missing file in the middle", {zeroBase, setsBase, missing, plain, badFirstLine}, "Cannot open file"},
    };
    for (const Case& c : cases) {
        auto samples = std::make_shared<LogSamples>();
        // The read is done once and shared. Each DeriveChartData call must reproduce both the
        // error and the point count of a direct load.
        ReadLogSamples(c.files, *samples); // once, before any mode
        for (const OffsetMode mode : {OffsetMode::AutomaticMinimum, OffsetMode::Relative, OffsetMode::Absolute}) {
            ChartData direct;
            const LoadOutcome expected = LoadChart(c.files, mode, direct);
            ASSERT_EQ(expected.error.has_value(), c.error != nullptr) << c.name;
            if (c.error) {
                EXPECT_EQ(expected.error->rfind(c.error, 0), 0u) << *expected.error;
            }
            // Every mode comes from the same read.
            ChartData derived;
            // Errors are compared as optionals, so both paths must fail or succeed together with
            // the same text.
            EXPECT_EQ(DeriveChartData(samples, mode, derived).error, expected.error) << c.name;
            EXPECT_EQ(derived.size(), direct.size()) << c.name;
        }
    }
}

// The date is read from the last eight characters of the base name, with the extension dropped. An
// unreadable number, an impossible month or a 29 February outside a leap year (2007) fails with
// the message shown.
TEST(LogFileDate, DateComesFromTheLastEightCharactersOfTheBaseName) {
    struct Case {
        const char* path;
        double date;      // 0 when it must fail
        const char* error;
    };
    const Case cases[] = {
        {"srv_employee_20080619.tmd", EncodeDate(2008, 6, 19), ""},
        {"/var/log/my logs.d/a_b_20071231.tmd", EncodeDate(2007, 12, 31), ""},
        {"a_b_20071231", EncodeDate(2007, 12, 31), ""},
        {"a_b_2007123.tmd", 0, "'_200' is not a valid integer value"},
        {"a_b_20071340.tmd", 0, "Invalid argument to date encode"},
        {"a_b_20070229.tmd", 0, "Invalid argument to date encode"},
        {"x.tmd", 0, "'x' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        double date = 0;
        std::string error;
        // date and error are outputs; on failure only the error is checked.
        const bool ok = LogFileDate(c.path, date, error);
        EXPECT_EQ(ok, c.date != 0);
        if (ok) EXPECT_EQ(date, c.date);
        else EXPECT_EQ(error, c.error);
    }
}

// A bad date in the name stops the load before any line of that file is read, so no point is
// shown.
TEST_F(LoaderTest, BadFileNameStopsTheLoad) {
    ChartData data;
    const LoadOutcome outcome =
        LoadChart({WriteLog("s_d_2008061.tmd", "09:05,1,1,1,1,1\n")}, OffsetMode::AutomaticMinimum, data);
    ASSERT_TRUE(outcome.error);
    EXPECT_NE(outcome.error->find("'_200' is not a valid integer value"), std::string::npos) << *outcome.error;
    EXPECT_TRUE(data.empty());
}

// Builds ChartData by hand, with only x sized and two series filled, and asks MarkAt for each
// point. Each mark lands on the middle point and needs a following point: a hold then a rise of
// more than 10000 (exactly 10000 gives none), a rise then a hold while the snapshot series rises,
// or a fall in the oldest series.
TEST(Marks, OldestCurveShapes) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> oldest, snapshot;
        OffsetMode mode;
        std::vector<Mark> marks;
    };
    using enum Mark;
    const Case cases[] = {
        {"sweep above 10000", {500, 500, 10501}, {0, 0, 0}, OffsetMode::AutomaticMinimum, {None, Sweep, None}},
        {"jump of exactly 10000", {500, 500, 10500}, {0, 0, 0}, OffsetMode::AutomaticMinimum, {None, None, None}},
        {"rollback", {400, 500, 500}, {1, 1, 2}, OffsetMode::Absolute, {None, Rollback, None}},
        {"no rollback without snapshot rise", {400, 500, 500}, {1, 2, 2}, OffsetMode::Absolute, {None, None, None}},
        {"restore", {900, 100, 150}, {0, 0, 0}, OffsetMode::AutomaticMinimum, {None, Restore, None}},
        {"restore on the last point is not marked", {900, 100}, {0, 0}, OffsetMode::AutomaticMinimum, {None, None}},
        {"relative shows none", {900, 100, 150}, {0, 0, 0}, OffsetMode::Relative, {None, None, None}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChartData data;
        data.x = std::vector<double>(c.oldest.size());
        data.y[kOldest] = c.oldest;
        data.y[kOldestSnapshot] = c.snapshot;
        std::vector<Mark> marks;
        for (std::size_t i = 0; i < c.oldest.size(); ++i) marks.push_back(MarkAt(data, i, c.mode));
        EXPECT_EQ(marks, c.marks);
    }
}

} // namespace

namespace {

// A separate fixture name for the same temporary-directory setup.
class NotALogTest : public LoaderTest {};

// Each path is refused at once by name, before any reading.
TEST_F(NotALogTest, OnlyRegularFilesOfALogsSizeAreRead) {
    // A FIFO would wait for a writer forever, a device never ends, a huge
    // file would not fit in memory: each is refused at once, by name.
    const fs::path fifo = dir_ / "s_fifo_20080619.tmd";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zero = dir_ / "s_zero_20080619.tmd";
    // The symlink is followed, so the check sees the character device it points to.
    fs::create_symlink("/dev/zero", zero);
    const fs::path directory = dir_ / "s_dir_20080619.tmd";
    fs::create_directory(directory);
    const fs::path huge = dir_ / "s_huge_20080619.tmd";
    std::ofstream(huge).close();
    // 4 << 30 is 4294967296 bytes, the size the message quotes; only the file's length is set.
    fs::resize_file(huge, std::uintmax_t{4} << 30); // sparse: no disk used

    const std::pair<fs::path, const char*> cases[] = {
        {fifo, "is not a regular file"},
        {zero, "is not a regular file"},
        {directory, "is not a regular file"},
        {huge, "holds 4294967296 bytes, too many for the log of one database and day"},
    };
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path.string());
        ChartData data;
        // A good file comes first, so one point survives the refused second path.
        const LoadOutcome outcome = LoadChart({WriteLog("s_d_20080618.tmd", "09:05,1,1,1,1,1\n"), path.string()},
                                              OffsetMode::AutomaticMinimum, data);
        ASSERT_TRUE(outcome.error);
        EXPECT_NE(outcome.error->find("\"" + path.string() + "\" " + message), std::string::npos) << *outcome.error;
        EXPECT_EQ(data.size(), 1u); // the good file before it stays
    }
}

// Values must stay exact through every offset, or the load stops at the first line whose
// difference cannot be held in 64 bits.
TEST_F(LoaderTest, ValuesStayExactOrTheLoadStopsAtTheLineThatDoesNotFit) {
    const std::string kMin = "-9223372036854775808", kMax = "9223372036854775807";
    struct Case {
        const char* name;
        std::string text;
        OffsetMode mode;
        std::size_t points;      // shown
        std::string error;       // start of the message, empty when none
        const char* line;        // named in the message
    };
    const Case cases[] = {
        {"beyond a double's 53 bits", "09:05,9007199254740993,1,1,1,1\n", OffsetMode::AutomaticMinimum, 1, "", ""},
        {"an oldest of -2^63 as it is: no sweep before it", "09:05,5,5,5,5,1\n09:06,5,5,5,5,1\n09:07," + kMin + "," + kMin + ",0,6,1\n",
         OffsetMode::AutomaticMinimum, 3, "", ""},
        {"an oldest of -2^63 against the shared base", "09:05,5,5,5,5,1\n09:06,5,5,5,5,1\n09:07," + kMin + ",5,5,6,1\n",
         OffsetMode::Absolute, 2, "The difference " + kMin + " - 5 does not fit in 64 bits", "line 3 of"},
        {"next from -2^63 to 2^63-1", "09:05,1,1,1," + kMin + ",1\n09:06,1,1,1," + kMax + ",1\n",
         OffsetMode::AutomaticMinimum, 1, "The difference " + kMax + " - " + kMin + " does not fit", "line 2 of"},
        {"relative to a far older snapshot", "09:05," + kMax + ",-2,1,1,1\n", OffsetMode::Relative, 0,
         "The difference " + kMax + " - -2 does not fit", "line 1 of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChartData data;
        const LoadOutcome outcome = LoadChart({WriteLog("s_d_20080619.tmd", c.text)}, c.mode, data);
        EXPECT_EQ(data.size(), c.points);
        if (c.error.empty()) {
            ASSERT_FALSE(outcome.error) << *outcome.error;
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->rfind(c.error, 0), 0u) << *outcome.error;
            EXPECT_NE(outcome.error->find(c.line), std::string::npos) << *outcome.error;
        }
        // None of these shown points may carry a mark, including the -2^63 drop under
        // AutomaticMinimum.
        for (std::size_t i = 0; i < data.size(); ++i) EXPECT_EQ(MarkAt(data, i, c.mode), Mark::None) << i;
    }
    ChartData data;
    ASSERT_FALSE(LoadChart({WriteLog("s_d_20080619.tmd", cases[0].text)}, OffsetMode::AutomaticMinimum, data).error);
    EXPECT_EQ(data.y[kOldest][0], 9007199254740993);
}

// Quoted text is cut to 40 characters followed by "...". Control bytes become \xHH and bytes of
// 0x80 and above pass as they are. The whole message stays under 300 bytes even for a
// million-digit value.
TEST_F(LoaderTest, MessagesQuoteABoundedPartOfTheBadTextWithControlBytesEscaped) {
    struct Case {
        const char* name;
        std::string line;
        std::string quoted;
    };
    const Case cases[] = {
        {"a million digits", "09:05," + std::string(1000000, '7') + ",1,1,1,1", "'" + std::string(40, '7') + "...'"},
        {"a NUL byte", std::string("09:05,1\0", 8) + "2,1,1,1,1", "'1\\x002'"},
        {"a tab in the time", "09\t05,1,1,1,1,1", "'09\\x0905'"},
        {"8-bit text as it is", "09:05,1\xe9,1,1,1,1", "'1\xe9'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChartData data;
        const LoadOutcome outcome =
            LoadChart({WriteLog("s_d_20080619.tmd", c.line + "\n")}, OffsetMode::AutomaticMinimum, data);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->rfind(c.quoted, 0), 0u) << *outcome.error;
        EXPECT_LT(outcome.error->size(), 300u);
    }
}

// After the quoted text the message gives the cause: the field count for a torn or joined line, a
// non-regular file, or a name that does not end in a date.
TEST_F(LoaderTest, MessagesSayWhatIsWrongBesidesTheBadText) {
    fs::create_directory(dir_ / "old.tmd");
    struct Case {
        const char* name;
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"a torn line", WriteLog("s_d_20080619.tmd", "09:05,1,2\n"),
         "'' is not a valid integer value: the line has 3 fields, not 5 or 6 (line 1 of"},
        {"two lines joined", WriteLog("s_d_20080620.tmd", "09:05,1,1,1,1,109:06,1,1,1,1,1\n"),
         "'109:06,1,1,1,1,1' is not a valid integer value: the line has 11 fields, not 5 or 6"},
        {"a directory named like a log", (dir_ / "old.tmd").string(),
         "'old' is not a valid integer value (\"" + (dir_ / "old.tmd").string() + "\" is not a regular file)"},
        {"a file without a date", WriteLog("notes.tmd", "09:05,1,1,1,1,1\n"),
         "'note' is not a valid integer value (the name of \"" + (dir_ / "notes.tmd").string() +
             "\" does not end in a date YYYYMMDD)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChartData data;
        const LoadOutcome outcome = LoadChart({c.path}, OffsetMode::AutomaticMinimum, data);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->rfind(c.message, 0), 0u) << *outcome.error;
    }
}

TEST_F(LoaderTest, SkippingPassesOverBadLinesAndFilesAndListsThem) {
    fs::create_directory(dir_ / "s_d_20080621.tmd");
    const std::vector<std::string> files = {
        WriteLog("s_d_20080619.tmd", "09:05,1,1,1,10,1\n09:06,1,1,1,20,1\n"),
        WriteLog("s_d_20080620.tmd", "09:05,1,1,1,30,1\n09:0\n09:07,1,1,1,40,1\n09:08,1,x,1,1,1\n"),
        (dir_ / "s_d_20080621.tmd").string(),
        WriteLog("s_d_20080622.tmd", "09:05,1,1,1,50,1\n"),
    };
    ChartData stopped;
    ASSERT_TRUE(LoadChart(files, OffsetMode::AutomaticMinimum, stopped).error);
    EXPECT_EQ(stopped.size(), 3u);

    ChartData data;
    const LoadOutcome outcome = LoadChart(files, OffsetMode::AutomaticMinimum, data, true);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    // 10 and 20 come from the first file, 30 and 40 from the second around its bad lines, and 50
    // from the fourth; the directory adds nothing.
    EXPECT_EQ(Column(data, kNext), (std::vector<std::int64_t>{10, 20, 30, 40, 50}));
    EXPECT_EQ(outcome.notes, "Skipped 3 bad lines or files:\n"
                             "line 2 of \"" + files[1] + "\": '' is not a valid integer value: the line has 1 field, not 5 or 6\n"
                             "line 4 of \"" + files[1] + "\": 'x' is not a valid integer value\n"
                             "\"" + files[2] + "\": \"" + files[2] + "\" is not a regular file\n");

    // A file of nothing but bad lines is counted whole and listed in part.
    std::string garbage;
    // kListedNotes + 5 torn lines: all of them are counted, only kListedNotes are listed, and the
    // notes end with "... and 5 more".
    for (std::size_t i = 0; i < kListedNotes + 5; ++i) garbage += "torn\n";
    auto samples = std::make_shared<LogSamples>();
    ReadLogSamples({WriteLog("s_d_20080623.tmd", garbage)}, *samples, true);
    EXPECT_EQ(samples->skippedCount, kListedNotes + 5);
    EXPECT_EQ(samples->skipped.size(), kListedNotes);
    EXPECT_NE(LoadNotesText(*samples).find("... and 5 more\n"), std::string::npos);
}

// A name without a date sorts first. Equal dates keep the order they were given in, so b_x stays
// ahead of a_y.
TEST(SortedByDate, FilesStandInTheOrderOfTheDatesInTheirNames) {
    EXPECT_EQ(SortedByDate({"/l/b_x_20080620.tmd", "/l/a_x_20080621.tmd", "/l/c_x_20071231.tmd", "/l/nodate.tmd",
                            "/l/a_y_20080620.tmd"}),
              (std::vector<std::string>{"/l/nodate.tmd", "/l/c_x_20071231.tmd", "/l/b_x_20080620.tmd",
                                        "/l/a_y_20080620.tmd", "/l/a_x_20080621.tmd"}));
}

} // namespace

// A selection large enough for the load to be helped by another thread
// reads as the files do one by one, bad line, clock set back and all.
TEST_F(LoaderTest, ALargeSelectionReadsAsItsFilesOneByOne) {
    // Builds whole-day files until about 5 MiB, enough for the read to be split across threads.
    // Each read must match a LogFileReader appending file by file, with the same samples, lines,
    // files, error and notes.
    std::vector<std::string> files;
    std::size_t bytes = 0;
    // 5u << 20 is 5 MiB.
    for (int day = 1; bytes < (5u << 20); ++day) {
        std::string text;
        for (int minute = 0; minute < 1440; ++minute) {
            // The fourth counter rises by 7 per minute from a base beyond the 32-bit signed range.
            // The other counters trail it, the first by a varying amount so its curve is not flat.
            const long long next = 4000000000LL + day * 100000LL + minute * 7;
            // Day 40 has a torn line and its clock set back an hour at noon.
            const int shown = day == 40 && minute >= 720 ? minute - 60 : minute;
            text += std::to_string(shown / 60) + ":" + (shown % 60 < 10 ? "0" : "") + std::to_string(shown % 60) + "," +
                    std::to_string(next - 500 - minute % 13) + "," + std::to_string(next - 400) + "," +
                    std::to_string(next - 300) + "," + std::to_string(next) + "," + std::to_string(minute % 9) + "\r\n";
            // The torn line "12:0" comes after minute 1000, so the clock was already set back
            // before it.
            if (day == 40 && minute == 1000) text += "12:0\r\n";
        }
        bytes += text.size();
        char name[32];
        // Months of 28 days keep every name valid. Day 40 gives month 1 + 39 / 28 = 2 and day 1 +
        // 39 % 28 = 12, so "s_d_20080212.tmd".
        std::snprintf(name, sizeof name, "s_d_2008%02d%02d.tmd", 1 + (day - 1) / 28, 1 + (day - 1) % 28);
        files.push_back(WriteLog(name, text));
    }
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        LogSamples expected;
        LogFileReader reader(skip);
        for (const std::string& file : files)
            if (!reader.Append(file, expected)) break;
        LogSamples samples;
        ReadLogSamples(files, samples, skip);
        ASSERT_GT(samples.size(), 0u);
        EXPECT_EQ(samples.x, expected.x);
        EXPECT_EQ(samples.counters, expected.counters);
        EXPECT_EQ(samples.line, expected.line);
        EXPECT_EQ(samples.files.size(), expected.files.size());
        EXPECT_EQ(samples.error, expected.error);
        EXPECT_EQ(LoadNotesText(samples), LoadNotesText(expected));
        // Exactly one set-back is recorded in both modes, because the noon set-back precedes the
        // torn line at which the unskipped read stops.
        EXPECT_EQ(samples.clockSetBack.size(), 1u);
    }
}
