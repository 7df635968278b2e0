/*
 * Tests reading an error log for display. It covers turning raw bytes into shown lines, reading
 * the end of the file in bounded pieces and then earlier pieces back to the start, following bytes
 * appended later, and noticing a file replaced, cut short or gone. ErrorLogWatch is also checked:
 * it compares the file's write time with a stamp taken from a FakeClock.
 */
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "ErrorLogWatch.h"
#include "FakeClock.h"

using namespace mirkal;
using namespace mirkal::config;
using namespace mirkal::config::test;

namespace {
// Sets access and modification time alike; ASSERT only works here because the helper returns void.
void SetWriteTime(const std::string& path, std::time_t when) {
    utimbuf times{when, when};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}
} // namespace

TEST(ErrorLogRead, LinesAsThePageShowsThem) {
    struct Case {
        const char* name;
        const char* bytes;
        const char* lines;
        bool endsWithBreak;
    };
    const Case cases[] = {
        {"empty", "", "", false},
        {"CR LF lines", "12.03.2024 10:00:01\r\nhost, db\r\nlost\r\n", "12.03.2024 10:00:01\nhost, db\nlost", true},
        {"no final line break", "a\nb", "a\nb", false},
        {"blank line kept", "a\r\n\r\nb\r\n", "a\n\nb", true},
        {"a lone CR is text", "a\rb\r\n", "a\rb", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the wrong answer, so the test proves ErrorLogLines writes the flag.
        bool endsWithBreak = !c.endsWithBreak;
        EXPECT_EQ(ErrorLogLines(c.bytes, endsWithBreak), c.lines);
        EXPECT_EQ(endsWithBreak, c.endsWithBreak);
    }
}

TEST(ErrorLogRead, TheTailThenEarlierPiecesFromLineStartsGiveTheWholeFile) {
    TempDir dir;
    const std::string path = dir.File("mirkal.log");
    std::string text;
    for (int i = 0; i < 40; ++i) text += "entry " + std::to_string(i) + "\r\n";
    WriteText(path, text);

    // Fifty bytes end mid-file; the piece starts after the first line break in them, so no part
    // line is shown.
    ErrorLogPiece piece = ReadErrorLogTail(path, 50);
    ASSERT_EQ(piece.status, ErrorLogPiece::Status::Read);
    EXPECT_EQ(piece.end, text.size());
    EXPECT_LE(piece.bytes.size(), 50u);
    EXPECT_EQ(piece.bytes.substr(0, 6), "entry ") << "a cut line is left out";
    std::string whole = piece.bytes;
    // Each earlier piece must end exactly where the previous one began, so joined pieces rebuild
    // the file with nothing lost or repeated.
    while (piece.begin > 0) {
        const std::uint64_t before = piece.begin;
        piece = ReadErrorLogBefore(path, piece.file, before, 50);
        ASSERT_EQ(piece.status, ErrorLogPiece::Status::Read);
        ASSERT_EQ(piece.end, before);
        ASSERT_LT(piece.begin, before);
        whole = piece.bytes + whole;
    }
    EXPECT_EQ(whole, text);
    EXPECT_EQ(ReadErrorLogTail(path, 1 << 20).bytes, text) << "a short file whole";
    // One line longer than a piece is shown cut rather than not at all.
    WriteText(path, std::string(100, 'x') + "\r\n");
    // 102 bytes with a limit of 10: the last ten bytes are shown, eight 'x' and the CR LF.
    EXPECT_EQ(ReadErrorLogTail(path, 10).bytes, "xxxxxxxx\r\n");

    // A missing file is Unavailable, not a failure with a message.
    EXPECT_EQ(ReadErrorLogTail(dir.File("missing.log"), 50).status, ErrorLogPiece::Status::Unavailable);
    // A directory opens but cannot be read: a real failure, with a message.
    ::mkdir(dir.File("dir.log").c_str(), 0700);
    const ErrorLogPiece failed = ReadErrorLogTail(dir.File("dir.log"), 50);
    EXPECT_EQ(failed.status, ErrorLogPiece::Status::Failed);
    EXPECT_NE(failed.error.find("dir.log"), std::string::npos);
}

TEST(ErrorLogRead, FollowingReadsOnlyWhatWasAdded) {
    TempDir dir;
    const std::string path = dir.File("mirkal.log");
    WriteText(path, "first\r\n");
    const ErrorLogPiece shown = ReadErrorLogTail(path, 1 << 20);

    // The trailing CR is held back, so "end" stops before it and the next read starts with "\r\n".
    AppendText(path, "second\r");
    ErrorLogPiece added = ReadErrorLogAdded(path, shown.file, shown.end, 1 << 20);
    ASSERT_EQ(added.status, ErrorLogPiece::Status::Read);
    EXPECT_EQ(added.bytes, "second") << "the CR waits for its LF";
    AppendText(path, "\nthird\r\n");
    added = ReadErrorLogAdded(path, shown.file, added.end, 1 << 20);
    EXPECT_EQ(added.bytes, "\r\nthird\r\n");
    EXPECT_EQ(ReadErrorLogAdded(path, shown.file, added.end, 1 << 20).bytes, "");

    // Read anew: more than a piece added, the file cut short, another file.
    EXPECT_EQ(ReadErrorLogAdded(path, shown.file, shown.end, 4).status, ErrorLogPiece::Status::Replaced);
    WriteText(dir.File("other.log"), "first\r\nsecond\r\nthird\r\n");
    // A different file now sits at the path; it counts as replaced even though its text starts the
    // same.
    std::filesystem::rename(dir.File("other.log"), path);
    EXPECT_EQ(ReadErrorLogAdded(path, shown.file, shown.end, 1 << 20).status, ErrorLogPiece::Status::Replaced);
    const ErrorLogPiece renamed = ReadErrorLogTail(path, 1 << 20);
    // Three bytes is shorter than the position already read, so the file is treated as replaced.
    std::filesystem::resize_file(path, 3);
    EXPECT_EQ(ReadErrorLogAdded(path, renamed.file, renamed.end, 1 << 20).status, ErrorLogPiece::Status::Replaced);
    std::filesystem::remove(path);
    EXPECT_EQ(ReadErrorLogAdded(path, renamed.file, 3, 1 << 20).status, ErrorLogPiece::Status::Unavailable);
}

TEST(ErrorLogWatch, SeesOnlyWritesAfterTheStampAndMovesItToNow) {
    TempDir dir;
    const std::string path = dir.File("mirkal.log");
    const std::time_t start = 1'700'000'000;
    FakeClock clock;
    clock.now = FakeClock::FromUnix(start);
    // The watch's stamp starts at the clock's now, which is start.
    ErrorLogWatch watch(path, clock);

    EXPECT_FALSE(watch.Poll()) << "no file is no change";
    WriteText(path, "old error\r\n");
    SetWriteTime(path, start - 60);
    EXPECT_FALSE(watch.Poll()) << "written before the window opened";
    SetWriteTime(path, start);
    EXPECT_FALSE(watch.Poll()) << "equal is not later";

    SetWriteTime(path, start + 5);
    clock.now = FakeClock::FromUnix(start + 10);
    // Written at start+5, after the stamp (start) and not after now (start+10), so it is a change,
    // and the stamp becomes start+10.
    EXPECT_TRUE(watch.Poll());
    EXPECT_FALSE(watch.Poll()) << "the stamp moved to now";

    // A stamp ahead of the clock counts as a change at every look until the
    // clock passes it.
    SetWriteTime(path, start + 100);
    clock.now = FakeClock::FromUnix(start + 20);
    EXPECT_TRUE(watch.Poll());
    clock.now = FakeClock::FromUnix(start + 25);
    EXPECT_TRUE(watch.Poll());
    clock.now = FakeClock::FromUnix(start + 100);
    // The write time start+100 is still later than the stamp start+25; after this poll the stamp
    // becomes start+100, so the next poll sees equal times and no change.
    EXPECT_TRUE(watch.Poll());
    EXPECT_FALSE(watch.Poll());
}
