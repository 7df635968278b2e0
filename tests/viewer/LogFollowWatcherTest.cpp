/*
 * Checks that LogFollowWatcher signals the followed day's file growing, with its new size, and the
 * next day's file appearing, whether change is seen through a fast poll, through file
 * notifications alone, or in a directory whose name is not UTF-8.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "LogFollowWatcher.h"

using mirkal::viewer::LogFollowWatcher;
namespace fs = std::filesystem;

namespace {

// Each call opens the file in append mode, so bytes only ever go on the end.
void Append(const std::string& path, const char* bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// Waits for the condition, not for a time: the spies' waits end at the
// first signal.
bool WaitFor(QSignalSpy& spy, int count) {
    // Up to 600 waits of 100 ms, about a minute; each wait ends early at a signal, and the loop
    // goes on until count signals have come.
    for (int i = 0; i < 600 && spy.count() < count; ++i) spy.wait(100);
    return spy.count() >= count;
}

TEST(LogFollowWatcher, TellsGrowthAndTheNextDaysFile) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string root = QFile::encodeName(temp.path()).toStdString();
    struct Case {
        std::string directory;
        int poll;
    };
    // The timer, the notifications alone, and a directory whose name is
    // not UTF-8, which only the timer sees.
    const Case cases[] = {{root + "/logs", 50}, {root + "/logs", 60 * 60 * 1000}, {root + "/d\xE9p", 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory + " " + std::to_string(c.poll));
        fs::create_directories(c.directory);
        // 20241231 plus one day crosses the year into 20250101.
        const std::string today = c.directory + "/srv_db_20241231.tmd", next = c.directory + "/srv_db_20250101.tmd";
        Append(today, "23:58,1,1,2,3,1\r\n");
        LogFollowWatcher watcher;
        watcher.SetPollInterval(c.poll);
        watcher.Follow(today);
        EXPECT_EQ(watcher.nextDay(), next);
        QSignalSpy grew(&watcher, &LogFollowWatcher::Grew);
        QSignalSpy nextDay(&watcher, &LogFollowWatcher::NextDayAppeared);

        Append(today, "23:59,1,1,2,4,1\r\n");
        ASSERT_TRUE(WaitFor(grew, 1));
        // The size carried by Grew must equal the file's size after the second line.
        EXPECT_EQ(grew.last().at(0).toLongLong(), qint64(fs::file_size(today)));
        Append(next, "00:00,1,1,2,5,1\r\n");
        ASSERT_TRUE(WaitFor(nextDay, 1));
        // The first two cases share "/logs", so the next day's file is removed to make it appear
        // anew in the following case.
        fs::remove(next);
    }
}

} // namespace
