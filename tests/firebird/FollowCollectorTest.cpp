// The viewer's follow parts on a log the real collector writes every
// second against the private Firebird server: the watcher tells each
// growth, the reader takes only the bytes appended since its last read,
// and the window shows the new points as they come.
#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/collector/CollectorProcess.h"
#include "tests/firebird/FirebirdTestServer.h"
#include "viewer/core/LogFollowWatcher.h"
#include "viewer/core/LogTailReader.h"
#include "viewer/core/TransactionLogLoader.h"
#include "viewer/TChartForm.h"

using namespace mirkal::testing;
using namespace mirkal::viewer;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string TodaysLog(const TempHome& home) {
    for (const auto& entry : fs::directory_iterator(home.Dir()))
        if (entry.path().extension() == ".tmd") return entry.path().string();
    return {};
}

// A home whose mirkal.ini has the collector sample one database of the
// private server.
void WriteCollectorIni(TempHome& home, const FirebirdTestServer& server, const std::string& path) {
    home.WriteIni("[Common]\r\nDataPath=" + home.Dir() + "\r\n[DB1]\r\nEnabled=1\r\nServerName=" +
                  server.ServerName() + "\r\nDatabaseName=" + path +
                  "\r\nAccessMethod=1\r\nUserName=SYSDBA\r\nPassword=" + server.password + "\r\n");
}

TEST(FollowCollector, EachGrowthIsToldAndOnlyTheAppendedBytesAreRead) {
    std::optional<FirebirdTestServer> server;
    MIRKAL_REQUIRE_TEST_SERVER(server);
    const std::string path = server->NewDatabasePath("followed");
    const std::string connection = server->Connection(path).ConnectionString();
    CreateDatabase(connection, "SYSDBA", server->password);

    TempHome home;
    WriteCollectorIni(home, *server, path);
    {
        CollectorProcess mirkal(home, {"--interval", "1"});
        ASSERT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
        std::string log;
        // Waits here have no bound of their own: a busy machine only makes them
        // longer, and ctest's time limit ends a test whose condition never comes.
        while ((log = TodaysLog(home)).empty()) std::this_thread::sleep_for(50ms);

        LogSamples samples;
        LogTailReader reader(log);
        LogTailReader::Update update;
        LogFollowWatcher watcher;
        watcher.Follow(log);
        QSignalSpy grew(&watcher, &LogFollowWatcher::Grew);
        ASSERT_TRUE(reader.Read(samples, update)) << *samples.error;
        std::uint64_t total = update.bytesRead;
        int reads = 1;
        // Until three growths were read after the first read.
        while (reads < 4) {
            if (grew.isEmpty() && !grew.wait(100)) continue;
            grew.clear();
            const std::uint64_t before = reader.offset();
            ASSERT_TRUE(reader.Read(samples, update)) << *samples.error;
            EXPECT_EQ(reader.offset(), before + update.bytesRead);
            if (update.bytesRead == 0) continue; // told of a size that was read already
            ++reads;
            total += update.bytesRead;
            EXPECT_LT(update.bytesRead, reader.offset()) << "the whole file was read again";
        }
        EXPECT_EQ(total, reader.offset());

        mirkal.Signal(SIGTERM);
        ASSERT_TRUE(mirkal.WaitForExit(8000).has_value());
        // What was read piece by piece is what a load of the file gives.
        LogSamples whole;
        ReadLogSamples({log}, whole);
        ASSERT_FALSE(whole.error) << *whole.error;
        ASSERT_GE(whole.size(), samples.size());
        ASSERT_GE(samples.size(), 4u);
        for (std::size_t c = 0; c < kCounterCount; ++c)
            EXPECT_TRUE(std::equal(samples.counters[c].begin(), samples.counters[c].end(), whole.counters[c].begin()));
    }
    TestAttachment(connection, "SYSDBA", server->password).DropDatabase();
}

// The window, off screen, with today's log selected while the collector
// writes it: new points arrive without a reload, each read takes only what
// was appended, and what was shown is what a load of the file gives.
TEST(FollowCollector, TheWindowShowsTheNewSamplesAsTheyAreWritten) {
    std::optional<FirebirdTestServer> server;
    MIRKAL_REQUIRE_TEST_SERVER(server);
    const std::string path = server->NewDatabasePath("watched");
    const std::string connection = server->Connection(path).ConnectionString();
    CreateDatabase(connection, "SYSDBA", server->password);

    TempHome home;
    WriteCollectorIni(home, *server, path);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(home.Dir() + "/settings"));
    {
        CollectorProcess mirkal(home, {"--interval", "1"});
        ASSERT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
        std::string log;
        while ((log = TodaysLog(home)).empty()) std::this_thread::sleep_for(50ms);

        TChartForm form(QString::fromStdString(home.Dir() + "/"));
        QStringList errors;
        form.showError = [&errors](const QString& m) { errors << m; };
        form.showMessage = [&errors](const QString& m) { errors << m; };
        form.show();
        auto* names = form.findChild<QListView*>(QStringLiteral("FileNames"));
        ASSERT_TRUE(names);
        const QString name = QString::fromStdString(fs::path(log).filename().string());
        QModelIndexList found;
        while (!QTest::qWaitFor([&] {
            found = names->model()->match(names->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
            return !found.isEmpty();
        }, 1000)) {
        }
        names->selectionModel()->select(found[0], QItemSelectionModel::Select);
        ASSERT_EQ(form.State().Databases().size(), 1u);
        ASSERT_TRUE(form.State().Followed(0)) << "today's log is not followed";

        // Three growths, each read from where the last stopped.
        const auto follower = [&form] { return form.State().Databases()[0].follower; };
        std::size_t points = form.State().PointCount();
        std::uint64_t offset = follower()->offset();
        for (int growth = 0; growth < 3; ++growth) {
            while (!QTest::qWaitFor([&] { return form.State().PointCount() > points; }, 1000)) {
            }
            ASSERT_TRUE(follower());
            EXPECT_GT(follower()->offset(), offset);
            const std::uint64_t appended = follower()->offset() - offset;
            EXPECT_LT(appended, follower()->offset()) << "the whole file was read again";
            points = form.State().PointCount();
            offset = follower()->offset();
        }
        EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("LiveLabel"))->isVisible());
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

        mirkal.Signal(SIGTERM);
        ASSERT_TRUE(mirkal.WaitForExit(8000).has_value());
        LogSamples whole;
        ReadLogSamples({log}, whole);
        ASSERT_FALSE(whole.error) << *whole.error;
        const LogSamples& shown = *form.State().Databases()[0].samples;
        ASSERT_GE(whole.size(), shown.size());
        EXPECT_TRUE(std::equal(shown.x.begin(), shown.x.end(), whole.x.begin()));
        for (std::size_t c = 0; c < kCounterCount; ++c)
            EXPECT_TRUE(std::equal(shown.counters[c].begin(), shown.counters[c].end(), whole.counters[c].begin()));
    }
    TestAttachment(connection, "SYSDBA", server->password).DropDatabase();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
