/*
 * Tests for TLogFile, which appends CRLF-terminated lines to a day's file in the home directory,
 * named from the host, the database name without its extension, the date from the clock and the
 * given extension. The tests cover opening the file for each line or keeping it open, the switch
 * to a new file on a new date, lines reaching the file while it is still open, and how a failed
 * write is reported.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "collector/TLogFile.h"
#include "tests/collector/CollectorFakes.h"

using namespace mirkal;
using namespace mirkal::testing;

namespace {

TEST(TLogFile, WithoutKeepLogOpenEachLineOpensAndClosesTheFile) {
    TempHome home;
    FakeClock clock;
    // With keep-open false, the file is closed after each line. The expected name 20120301 shows
    // that the fake clock starts on 1 March 2012.
    TLogFile log("h", "db.fdb", home.Dir(), "tmd", false, clock);
    log.WriteLine("a");
    EXPECT_FALSE(log.IsOpen());
    // Because nothing is held open, the name is worked out afresh for the next line, so it goes to
    // the 2 March file.
    clock.now = {2012, 3, 2, 0, 0, 0, 0};
    log.WriteLine("b");
    EXPECT_EQ(home.Read("h_db_20120301.tmd"), "a\r\n");
    EXPECT_EQ(home.Read("h_db_20120302.tmd"), "b\r\n");
}

TEST(TLogFile, KeptOpenTheFirstLineOfANewDateGoesToTheNewFile) {
    struct Row { const char* name; LocalDateTime first, second; const char* secondFile; };
    const Row rows[] = {
        {"midnight", {2012, 3, 1, 23, 59, 0, 0}, {2012, 3, 2, 0, 0, 0, 0}, "h_db_20120302.tmd"},
        // Same day of the month a month later: still a new file.
        {"a month without lines", {2012, 1, 5, 12, 0, 0, 0}, {2012, 2, 5, 12, 0, 0, 0}, "h_db_20120205.tmd"},
    };
    // Each row gets its own home and clock, so a file left by one row cannot satisfy the next
    // row's check.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempHome home;
        FakeClock clock;
        TLogFile log("h", "db.fdb", home.Dir(), "tmd", true, clock);
        clock.now = row.first;
        log.WriteLine("first");
        // A second line on the same date reuses the open file, so the log stays open.
        log.WriteLine("again");
        EXPECT_TRUE(log.IsOpen());
        clock.now = row.second;
        log.WriteLine("second");
        // The exact content shows that nothing written on the earlier date went into the new file.
        EXPECT_EQ(home.Read(row.secondFile), "second\r\n");
    }
}

TEST(TLogFile, LinesAreInTheFileAtOnceWhileItIsKeptOpen) {
    TempHome home;
    FakeClock clock;
    // The database is given as "db" with no extension, and the file name comes out the same as for
    // "db.fdb".
    TLogFile log("h", "db", home.Dir(), "tmd", true, clock);
    log.WriteLine("09:05,1,2,3,4,5");
    // The file is read while the log still holds it open, so each line must reach the file without
    // waiting for Close.
    EXPECT_EQ(home.Read("h_db_20120301.tmd"), "09:05,1,2,3,4,5\r\n");
    log.Close();
    // A second Close on a closed log must do no harm.
    log.Close();
    EXPECT_FALSE(log.IsOpen());
}

TEST(TLogFile, AFailedWriteClosesTheFileAndNamesTheReason) {
    TempHome home;
    FakeClock clock;
    // A day's file that takes no bytes: every write fails with ENOSPC.
    std::error_code noLinks;
    // The error_code overload reports a failure instead of throwing, so a system without the link
    // skips the test rather than failing.
    std::filesystem::create_symlink("/dev/full", home.File("h_db_20120301.tmd"), noLinks);
    if (noLinks) GTEST_SKIP() << "no link to /dev/full on this system: " << noLinks.message();
    TLogFile log("h", "db", home.Dir(), "tmd", true, clock);
    // The reason quotes the full path and adds the system's message for the failed write.
    EXPECT_EQ(log.WriteLine("09:05,1,2,3,4,5").Why(),
              "Cannot write file \"" + home.File("h_db_20120301.tmd") + "\". No space left on device");
    EXPECT_FALSE(log.IsOpen()) << "the next line opens the file afresh";
}

} // namespace
