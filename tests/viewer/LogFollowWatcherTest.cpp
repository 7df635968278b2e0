#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fstream>

#include "LogFollowWatcher.h"

using mirkal::viewer::LogFollowWatcher;

namespace {

void Append(const QString& path, const char* bytes) {
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary | std::ios::app) << bytes;
}

// Waits for the condition, not for a time: the spies' waits end at the
// first signal.
bool WaitFor(QSignalSpy& spy, int count) {
    for (int i = 0; i < 600 && spy.count() < count; ++i) spy.wait(100);
    return spy.count() >= count;
}

TEST(LogFollowWatcher, TellsGrowthAndTheNextDaysFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString today = dir.filePath("srv_db_20241231.tmd");
    Append(today, "23:58,1,1,2,3,1\r\n");

    for (const int poll : {50, 60 * 60 * 1000}) { // the timer, then the notifications alone
        SCOPED_TRACE(poll);
        LogFollowWatcher watcher;
        watcher.SetPollInterval(poll);
        watcher.Follow(today);
        EXPECT_EQ(watcher.nextDay(), dir.filePath("srv_db_20250101.tmd"));
        QSignalSpy grew(&watcher, &LogFollowWatcher::Grew);
        QSignalSpy nextDay(&watcher, &LogFollowWatcher::NextDayAppeared);

        Append(today, "23:59,1,1,2,4,1\r\n");
        ASSERT_TRUE(WaitFor(grew, 1));
        EXPECT_EQ(grew.last().at(0).toLongLong(), QFileInfo(today).size());
        Append(dir.filePath("srv_db_20250101.tmd"), "00:00,1,1,2,5,1\r\n");
        ASSERT_TRUE(WaitFor(nextDay, 1));
        EXPECT_EQ(nextDay.last().at(0).toString(), watcher.nextDay());
        QFile::remove(watcher.nextDay());
    }
}

} // namespace
