// The viewer's follow parts on a log the real collector writes every
// second against the private Firebird server: the watcher tells each
// growth, the reader takes only the bytes appended since its last read.
#include <gtest/gtest.h>

#include <optional>

#include <QCoreApplication>
#include <QSignalSpy>

#include <chrono>
#include <filesystem>
#include <thread>

#include "CollectorProcess.h"
#include "FirebirdTestServer.h"
#include "LogFollowWatcher.h"
#include "LogTailReader.h"
#include "TransactionLogLoader.h"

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

TEST(FollowCollector, EachGrowthIsToldAndOnlyTheAppendedBytesAreRead) {
    std::optional<FirebirdTestServer> server;
    MIRKAL_REQUIRE_TEST_SERVER(server);
    const std::string path = server->NewDatabasePath("followed");
    const std::string connection = server->Connection(path).ConnectionString();
    CreateDatabase(connection, "SYSDBA", server->password);

    TempHome home;
    home.WriteIni("[Common]\r\nDataPath=" + home.Dir() + "\r\n[DB1]\r\nEnabled=1\r\nServerName=" +
                  server->ServerName() + "\r\nDatabaseName=" + path +
                  "\r\nAccessMethod=1\r\nUserName=SYSDBA\r\nPassword=" + server->password + "\r\n");
    {
        CollectorProcess mirkal(home, {"--interval", "1"});
        ASSERT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
        std::string log;
        for (int i = 0; i < 600 && (log = TodaysLog(home)).empty(); ++i) std::this_thread::sleep_for(50ms);
        ASSERT_FALSE(log.empty()) << "the collector wrote no log";

        LogSamples samples;
        LogTailReader reader(log);
        LogTailReader::Update update;
        LogFollowWatcher watcher;
        watcher.Follow(QString::fromStdString(log));
        QSignalSpy grew(&watcher, &LogFollowWatcher::Grew);
        ASSERT_TRUE(reader.Read(samples, update)) << *samples.error;
        std::uint64_t total = update.bytesRead;
        int reads = 1;
        // Until three growths were read after the first read.
        for (int waited = 0; reads < 4 && waited < 300; ++waited) {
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
        EXPECT_EQ(reads, 4) << "the watcher did not tell three growths";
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
