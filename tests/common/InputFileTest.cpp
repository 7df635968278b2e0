/*
 * Checks reading a file at byte offsets and the facts the system reports about a file or a
 * directory. The fixture makes a fresh temporary directory before each test and removes it with
 * all its contents afterwards, so each test writes into an empty place. One test writes known
 * bytes and compares ReadAt, the size and the write time against them. The other shows that a
 * missing path has no facts while a directory has facts that are not those of a regular file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "common/DateTime.h"
#include "common/InputFile.h"

using namespace mirkal;
namespace fs = std::filesystem;

namespace {

class InputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The name joins the current time with the fixture's address, so two fixtures alive at the
        // same moment get different directories.
        dir_ = fs::temp_directory_path() / ("mirkal-input-" + std::to_string(std::time(nullptr)) + "-" +
                                            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Bytes at any offset, byte for byte, and what the system tells of the file.
TEST_F(InputFileTest, ReadsAtOffsetsAndTellsTheFacts) {
    const std::string path = (dir_ / "log.tmd").string();
    const std::string text = "09:05,1,2,3,4\r\n\xe9t\xe9\n";
    std::ofstream(path, std::ios::binary) << text;

    InputFile file(path);
    ASSERT_TRUE(file.IsOpen()) << file.Error();
    const std::optional<FileFacts> facts = file.Facts();
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->regular);
    EXPECT_EQ(facts->size, text.size());
    char buffer[64];
    // Offset 6 starts inside the first line, and an offset equal to the size must still succeed,
    // reading zero bytes to match the empty substr.
    for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{6}, std::uint64_t(text.size())}) {
        const std::optional<std::size_t> got = file.ReadAt(buffer, sizeof buffer, offset);
        ASSERT_TRUE(got);
        EXPECT_EQ(std::string(buffer, *got), text.substr(offset));
    }

    // The write time is now's, in UTC and in local time.
    const std::optional<FileFacts> named = FactsOfPath(path);
    ASSERT_TRUE(named);
    // Facts from the path and from the open file must name the same file through the same index.
    EXPECT_EQ(named->index, facts->index);
    const std::time_t now = std::time(nullptr);
    // The write time may be off from the clock by less than an hour.
    EXPECT_LT(std::llabs(named->writtenSeconds - std::int64_t(now)), 3600);
    const std::tm local = *std::localtime(&now);
    const LocalDateTime expected{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                 local.tm_sec};
    // 1.0 / 24 is the same one-hour bound as 3600 seconds, written as a fraction of a day.
    EXPECT_LT(std::abs(ToDateTimeValue(LocalWriteTime(*named)) - ToDateTimeValue(expected)), 1.0 / 24);
}

TEST_F(InputFileTest, AMissingFileAndADirectoryAreToldApart) {
    InputFile missing((dir_ / "none.tmd").string());
    EXPECT_FALSE(missing.IsOpen());
    // A failed open leaves a nonzero Error and no facts.
    EXPECT_NE(missing.Error(), 0);
    EXPECT_FALSE(missing.Facts());
    EXPECT_FALSE(FactsOfPath((dir_ / "none.tmd").string()));

    const std::optional<FileFacts> directory = FactsOfPath(dir_.string());
    ASSERT_TRUE(directory);
    // A directory still has facts, but regular is false, which sets it apart from a missing file
    // with no facts at all.
    EXPECT_FALSE(directory->regular);
}

} // namespace
