/*
 * Tests reading a log as it grows: LogTailReader reads only the bytes appended since its offset
 * and turns each whole line into samples, NextDayLogPath finds the next day's file from the date
 * in the name, AppendChartData turns samples grown piece by piece into the same series as one
 * load, and LiveSelection follows the last selected day and then the next. Each test works in a
 * temporary directory named after the process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "ChartDataAppend.h"
#include "LiveSelection.h"
#include "LogTailReader.h"
#include "TransactionLogLoader.h"

using namespace mirkal::viewer;
namespace fs = std::filesystem;

namespace {

class TailFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("mirkal_tail_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / "srv_db_20240311.tmd").string();
        // The empty file exists before the reader's first read, so reading starts at offset 0.
        std::ofstream(path_, std::ios::binary | std::ios::trunc);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Append(const std::string& bytes) { std::ofstream(path_, std::ios::binary | std::ios::app) << bytes; }

    fs::path dir_;
    std::string path_;
};

TEST_F(TailFile, ReadsOnlyTheAppendedBytesAndATornLineWhenWhole) {
    LogSamples samples;
    LogTailReader reader(path_);
    LogTailReader::Update update;
    std::uint64_t total = 0;
    // Each step: bytes appended, points expected from that read.
    const std::pair<std::string, std::size_t> steps[] = {
        {"", 0},
        {"09:05,100,105,120,300,4\r\n09:06,100,106,121,350,5\r\n", 2},
        {"09:07,100,10", 0},         // torn inside a number: no point yet
        {"6,121,360\r", 1},          // whole at its CR
        {"\n\r\n09:08,101,107,122,370,2", 0}, // the LF of that CR, an empty line, a line without its end
        {"\r\n", 1},
        {"", 0},
    };
    for (const auto& [bytes, points] : steps) {
        SCOPED_TRACE(bytes);
        Append(bytes);
        // bytesRead equals the bytes appended even when no point results, so a torn tail is held
        // by the reader; a CR read alone must not turn its later LF into another line.
        ASSERT_TRUE(reader.Read(samples, update)) << samples.error.value_or("");
        EXPECT_EQ(update.points, points);
        EXPECT_EQ(update.bytesRead, bytes.size()); // never a byte twice
        total += update.bytesRead;
    }
    EXPECT_EQ(total, fs::file_size(path_));
    // After every step, the offset has reached the file's size.
    EXPECT_EQ(reader.offset(), total);

    // The same points as a load of the whole file.
    LogSamples whole;
    // Reading the whole file at once must give the same times, counters and line indexes.
    ReadLogSamples({path_}, whole);
    ASSERT_FALSE(whole.error) << *whole.error;
    EXPECT_EQ(samples.x, whole.x);
    EXPECT_EQ(samples.counters, whole.counters);
    EXPECT_EQ(samples.line, whole.line);
    ASSERT_EQ(samples.files.size(), 1u);
    EXPECT_TRUE(samples.files[0].complete);
}

TEST_F(TailFile, ABadLineStopsTheFollowAndAReplacedFileNeedsAReload) {
    LogSamples samples;
    LogTailReader reader(path_);
    LogTailReader::Update update;
    Append("09:05,100,105,120,300,4\r\n09:06,100,1x6,121,350,5\r\n09:07,100,106,121,360,5\r\n");
    // The second line is bad, so only the first makes a point.
    EXPECT_FALSE(reader.Read(samples, update));
    EXPECT_EQ(update.points, 1u);
    EXPECT_EQ(samples.error, "'1x6' is not a valid integer value (line 2 of \"" + path_ + "\")");
    Append("09:08,100,106,121,370,5\r\n");
    // After an error, later reads keep failing and add nothing.
    EXPECT_FALSE(reader.Read(samples, update));
    EXPECT_EQ(samples.size(), 1u);

    LogSamples again;
    LogTailReader second(path_);
    // The first 25 bytes are exactly the first whole line.
    fs::resize_file(path_, 25);
    ASSERT_TRUE(second.Read(again, update));
    // The 7 new bytes are fewer than the 25 already read, which must be refused.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << "09:05\r\n";
    EXPECT_FALSE(second.Read(again, update));
    EXPECT_NE(again.error->find("fewer than the 25 already read"), std::string::npos) << *again.error;

    LogSamples undated;
    // Without a date in its name, the file is refused and nothing is recorded for it.
    LogTailReader noDate((dir_ / "notes.tmd").string());
    EXPECT_FALSE(noDate.Read(undated, update));
    EXPECT_TRUE(undated.files.empty());
}

TEST(NextDayLogPath, TheDateInTheNamePlusOneDay) {
    const std::pair<const char*, const char*> cases[] = {
        {"/logs/srv_db_20240228.tmd", "/logs/srv_db_20240229.tmd"},
        {"/logs/srv_db_20240229.tmd", "/logs/srv_db_20240301.tmd"},
        {"C:\\logs\\srv_db_20231231.log", "C:\\logs\\srv_db_20240101.log"},
        {"srv_db_20230228", "srv_db_20230301"},
        {"/logs.d/notes.tmd", ""},
    };
    // The cases cover a leap day, the turn of a year, a backslash path, a name without an
    // extension, and an empty result when the name holds no date.
    for (const auto& [path, next] : cases) EXPECT_EQ(NextDayLogPath(path), next) << path;
}

} // namespace

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two days of a database written in uneven pieces, the second day's file
// appearing after midnight: the series grown piece by piece equal those of
// one load of both files, in every mode.
TEST(FollowedLog, GrownSeriesEqualOneLoadOfTheWholeFiles) {
    const std::string data = std::string(MIRKAL_VIEWER_TEST_DATA) + "/../summary/";
    const fs::path dir = fs::temp_directory_path() / ("mirkal_follow_" + std::to_string(::getpid()));
    const std::string names[] = {"srv_orders_20240311.tmd", "srv_orders_20240312.tmd"};
    for (const OffsetMode mode : {OffsetMode::AutomaticMinimum, OffsetMode::Relative, OffsetMode::Absolute}) {
        SCOPED_TRACE(static_cast<int>(mode));
        fs::remove_all(dir);
        fs::create_directories(dir);
        auto samples = std::make_shared<LogSamples>();
        ChartData grown;
        LoadOutcome outcome;
        for (const std::string& name : names) {
            const std::string bytes = FileBytes(data + name), path = (dir / name).string();
            LogTailReader reader(path);
            LogTailReader::Update update;
            // Piece sizes run 1, 8, 57, 61 and so on, all between 1 and 113, so lines break at
            // many places.
            for (std::size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 7 % 113 + 1) {
                std::ofstream(path, std::ios::binary | std::ios::app) << bytes.substr(at, piece);
                ASSERT_TRUE(reader.Read(*samples, update)) << *samples->error;
                // After each read, the shared samples are turned into the grown chart again.
                outcome = AppendChartData(samples, mode, grown);
                ASSERT_FALSE(outcome.error) << *outcome.error;
            }
        }
        ChartData whole;
        // One load of both files is the reference.
        const LoadOutcome expected = LoadChart({(dir / names[0]).string(), (dir / names[1]).string()}, mode, whole);
        ASSERT_EQ(grown.size(), whole.size());
        EXPECT_TRUE(std::equal(grown.x.begin(), grown.x.end(), whole.x.begin()));
        for (std::size_t s = 0; s < kSeriesCount; ++s) {
            SCOPED_TRACE(SeriesTitle(s));
            EXPECT_TRUE(std::equal(grown.y[s].begin(), grown.y[s].end(), whole.y[s].begin()));
        }
        EXPECT_EQ(outcome.nextMove, expected.nextMove);
    }
    fs::remove_all(dir);
}

} // namespace

namespace {

// True only when the sizes, x and every y series are equal.
bool SameSeries(const ChartData& a, const ChartData& b) {
    if (a.size() != b.size() || !std::equal(a.x.begin(), a.x.end(), b.x.begin())) return false;
    for (std::size_t s = 0; s < kSeriesCount; ++s)
        if (!std::equal(a.y[s].begin(), a.y[s].end(), b.y[s].begin())) return false;
    return true;
}

// A selection of two days, the second being written, then the third day
// after midnight: what the window shows live is what a load of the same
// files shows, and the followed logs are read once.
TEST(LiveSelection, FollowsTheLastDayAndTheNextOneAsALoadWouldShowThem) {
    const std::string data = std::string(MIRKAL_VIEWER_TEST_DATA) + "/../summary/";
    const fs::path dir = fs::temp_directory_path() / ("mirkal_live_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string day1 = (dir / "srv_orders_20240311.tmd").string(), day2 = (dir / "srv_orders_20240312.tmd").string(),
                      day3 = (dir / "srv_orders_20240313.tmd").string();
    fs::copy_file(data + "srv_orders_20240311.tmd", day1);
    const std::string second = FileBytes(data + "srv_orders_20240312.tmd");
    const auto write = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
    };
    write(day2, second.substr(0, 1000)); // ends inside a line

    LiveSelection live;
    // Loading two days follows the last one, which is still being written.
    LiveSelection::Step step = live.Load({day1, day2}, OffsetMode::Relative);
    ASSERT_FALSE(step.outcome.error) << *step.outcome.error;
    EXPECT_EQ(live.followed(), day2);
    std::size_t bytes = step.bytesRead;
    // Adds the next 2000 bytes of the second day.
    write(day2, second.substr(1000, 2000));
    step = live.Poll();
    bytes += step.bytesRead;
    EXPECT_GT(step.points, 0u);
    write(day2, second.substr(3000));
    write(day3, "00:00,30000,30001,30002,30010,1\r\n00:01,30000,30002,30003,30040,1\r\n");
    step = live.FollowNextDay(day3); // the rest of the old day first
    bytes += step.bytesRead;
    ASSERT_FALSE(step.outcome.error) << *step.outcome.error;
    // Every byte of both days is read once: the first 1000 by Load, the rest by the later steps.
    EXPECT_EQ(bytes, second.size() + fs::file_size(day3));

    ChartData whole;
    LoadOutcome expected = LoadChart({day1, day2, day3}, OffsetMode::Relative, whole);
    EXPECT_TRUE(SameSeries(*live.chart(), whole));
    EXPECT_EQ(step.outcome.nextMove, expected.nextMove);
    // After a mode change, the chart must equal a load in that mode.
    ASSERT_FALSE(live.SetMode(OffsetMode::Absolute).error);
    expected = LoadChart({day1, day2, day3}, OffsetMode::Absolute, whole);
    EXPECT_TRUE(SameSeries(*live.chart(), whole));

    // A bad line stops the follow; what was shown stays.
    write(day3, "00:02,30000,x,30003,30050,1\r\n00:03,30000,30002,30003,30060,1\r\n");
    step = live.Poll();
    ASSERT_TRUE(step.outcome.error);
    EXPECT_NE(step.outcome.error->find("'x' is not a valid integer value (line 3 of"), std::string::npos);
    // After the error, polling adds no points and the chart keeps its size.
    EXPECT_EQ(live.Poll().points, 0u);
    EXPECT_EQ(live.chart()->size(), whole.size());
    fs::remove_all(dir);
}

} // namespace
