#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "ErrorLogWatch.h"
#include "FakeClock.h"

using namespace mirkal;
using namespace mirkal::config;
using namespace mirkal::config::test;

namespace {
void SetWriteTime(const std::string& path, std::time_t when) {
    utimbuf times{when, when};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}
} // namespace

TEST(ErrorLogRead, LinesOfTheFileOrUnavailable) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"CR LF lines", "12.03.2024 10:00:01\r\nhost, db\r\nlost\r\n", {"12.03.2024 10:00:01", "host, db", "lost"}},
        {"no final line break", "a\nb", {"a", "b"}},
        {"blank line kept", "a\r\n\r\nb\r\n", {"a", "", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(dir.File("mirkal.log"), c.text);
        const ErrorLogContent content = ReadErrorLog(dir.File("mirkal.log"));
        EXPECT_EQ(content.status, ErrorLogContent::Status::Read);
        EXPECT_EQ(content.lines, c.lines);
    }
    EXPECT_EQ(ReadErrorLog(dir.File("missing.log")).status, ErrorLogContent::Status::Unavailable);
    // A directory opens but cannot be read: a real failure, with a message.
    ::mkdir(dir.File("dir.log").c_str(), 0700);
    const ErrorLogContent failed = ReadErrorLog(dir.File("dir.log"));
    EXPECT_EQ(failed.status, ErrorLogContent::Status::Failed);
    EXPECT_NE(failed.error.find("dir.log"), std::string::npos);
}

TEST(ErrorLogWatch, SeesOnlyWritesAfterTheStampAndMovesItToNow) {
    TempDir dir;
    const std::string path = dir.File("mirkal.log");
    const std::time_t start = 1'700'000'000;
    FakeClock clock;
    clock.now = FakeClock::FromUnix(start);
    ErrorLogWatch watch(path, clock);

    EXPECT_FALSE(watch.Poll()) << "no file is no change";
    WriteText(path, "old error\r\n");
    SetWriteTime(path, start - 60);
    EXPECT_FALSE(watch.Poll()) << "written before the window opened";
    SetWriteTime(path, start);
    EXPECT_FALSE(watch.Poll()) << "equal is not later";

    SetWriteTime(path, start + 5);
    clock.now = FakeClock::FromUnix(start + 10);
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
    EXPECT_TRUE(watch.Poll());
    EXPECT_FALSE(watch.Poll());
}
