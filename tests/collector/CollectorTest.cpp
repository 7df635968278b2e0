/*
 * Tests the Collector run as a service on the real Linux event loop, timers and sampling runners.
 * A source that blocks samplings of server hung shows that two hung databases delay neither the
 * third, nor a pause and continue, nor the stop. The control signals are raised by a scripted
 * timer on the loop's own thread. Other tests check one sampling of each enabled database and a
 * missing home.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <mutex>

#include "collector/Collector.h"
#include "collector/platform/linux/LinuxEventLoop.h"
#include "collector/platform/linux/LinuxSamplingRunner.h"
#include "collector/platform/linux/LinuxTimer.h"
#include "collector/ServiceController.h"
#include "collector/TMirkalSvc.h"
#include "tests/collector/CollectorFakes.h"

using namespace mirkal;
using namespace mirkal::testing;
using namespace std::chrono_literals;

namespace {

// Samplings of a server named "hung" wait until the gate opens; every other
// server answers at once. The source owns its gate: a sampling left behind
// holds both until it ends.
class GatedSource : public FedCounterSource {
public:
    // Sets the flag under the lock, then wakes every blocked sampling; the flag stays set, so
    // later samplings of hung pass straight through.
    void Open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    CounterReading SampleByDatabaseInfo(const ConnectionSettings& c, HolderLookupHook* holder = nullptr) override {
        if (c.ServerName == "hung") {
            std::unique_lock lock(mutex_);
            // Both hung databases' samplings wait here on the same lock and condition.
            opened_.wait(lock, [&] { return open_; });
        }
        return FedCounterSource::SampleByDatabaseInfo(c, holder);
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Each database gets its own timer and runner on the given loop, but all share one source, so one
// Open releases every hung sampling.
DatabasePartsFactory GatedParts(LinuxEventLoop* loop, std::shared_ptr<GatedSource> source) {
    return {[loop](std::function<void()> onTick) { return std::make_unique<LinuxTimer>(*loop, std::move(onTick)); },
            [loop] { return std::make_unique<LinuxSamplingRunner>(loop); }, std::move(source)};
}

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

using Steady = std::chrono::steady_clock;

class CollectorTest : public ::testing::Test {
protected:
    // Two hung servers around a good one, and a disabled section.
    void WriteIni(const std::string& firstServer) {
        // Data files are named server_stem_date, as fine_b_20120301.tmd for fine's b.fdb on the
        // fake clock's date.
        home.WriteIni("[Common]\r\nSampleAllDatabases=1\r\nDataPath=" + home.Dir() +
                      "\r\n[DB1]\r\nEnabled=1\r\nServerName=" + firstServer +
                      "\r\nDatabaseName=a.fdb\r\nAccessMethod=1\r\n"
                      "[DB2]\r\nEnabled=0\r\nServerName=off\r\nDatabaseName=c.fdb\r\n"
                      "[DB3]\r\nEnabled=1\r\nServerName=fine\r\nDatabaseName=b.fdb\r\nAccessMethod=1\r\n"
                      "[DB4]\r\nEnabled=1\r\nServerName=" + firstServer +
                      "\r\nDatabaseName=d.fdb\r\nAccessMethod=1\r\n");
    }
    size_t FineLines() const { return Lines(home.Read("fine_b_20120301.tmd")); }

    TempHome home;
    FakeClock clock;
    StampFormat stamps{"%d.%m.%Y", "%H:%M:%S"};
    RecordingMetrics metrics;
    std::shared_ptr<GatedSource> source = std::make_shared<GatedSource>();
};

struct SilentReporter : ServiceStatusReporter {
    void Started() override {}
    void Paused() override {}
    void Continued() override {}
    void Stopping() override {}
};

// The service on the real loop, driven by signals raised on the loop's own
// thread as systemd would send them: each step waits for what it needs (lines
// written), and only the pause is held for a set time, to see nothing come.
TEST_F(CollectorTest, AHungSamplingDelaysNoOtherDatabaseNorTheStop) {
    WriteIni("hung");
    LinuxEventLoop loop;
    const CollectorConfig config = ReadCollectorConfig(home.Dir(), 1);
    Collector collector(config, clock, GatedParts(&loop, source), stamps, &metrics);
    // The stop must spend this grace once for both hung databases, not once each.
    collector.SetStopGrace(500ms);
    TMirkalSvc service(collector);
    SilentReporter reporter;
    ServiceController controller(service, reporter);
    controller.Start();
    EXPECT_EQ(collector.DatabaseCount(), 3u);

    auto stepAt = Steady::now();
    size_t beforePause = 0, whilePaused = 0;
    Steady::duration stopTook{};
    int step = 0;
    // Checked every 100 ms on the loop; each step acts only once its condition holds, so pause,
    // continue and stop follow the collector's pace rather than fixed sleeps.
    LinuxTimer script(loop, [&] {
        const auto since = Steady::now() - stepAt;
        const auto next = [&] {
            stepAt = Steady::now();
            ++step;
        };
        if (step == 0 && FineLines() >= 2) {
            // Two lines a second apart while two other databases hang.
            std::raise(SIGUSR1);
            next();
        } else if (step == 1 && since >= 200ms) {
            beforePause = FineLines();
            next();
        } else if (step == 2 && since >= 1500ms) {
            whilePaused = FineLines();
            std::raise(SIGUSR2);
            next();
        } else if (step == 3 && FineLines() > whilePaused) {
            // Ticks again after continue.
            std::raise(SIGTERM);
            next();
        }
    });
    script.SetInterval(100ms);
    script.SetEnabled(true);
    // Requests are timed in the handler; only one that returns false, the stop, records stopTook.
    loop.Run(
        [&](ControlRequest request) {
            const auto stopping = Steady::now();
            const bool goOn = controller.Handle(request);
            if (!goOn) stopTook = Steady::now() - stopping;
            return goOn;
        },
        [](const char* message) { ADD_FAILURE() << message; });
    EXPECT_EQ(step, 4);
    EXPECT_EQ(whilePaused, beforePause) << "no tick while paused";
    EXPECT_LT(stopTook, 1500ms) << "one grace of 500 ms for both hung databases";
    EXPECT_TRUE(service.LeftSamplingsBehind());
    EXPECT_FALSE(home.Exists("hung_a_20120301.tmd"));
    std::sort(metrics.monitored.begin(), metrics.monitored.end());
    // The hung databases still count as monitored although they never write.
    EXPECT_EQ(metrics.monitored, (std::vector<std::string>{"fine:b.fdb", "hung:a.fdb", "hung:d.fdb"}));
    // The samplings left behind end on their own once their servers answer.
    source->Open();
}

TEST_F(CollectorTest, OnceSamplesEachEnabledDatabase) {
    WriteIni("first");
    const OnceResult each = SampleEachOnce(ReadCollectorConfig(home.Dir()), clock, GatedParts(nullptr, source), stamps);
    ASSERT_EQ(each.results.size(), 3u);
    // Each result is the fake clock's 09:05 and the source's repeat counters, and every database
    // writes that line with CRLF to its own file.
    EXPECT_EQ(each.results[0].Value(), "09:05,1000,1001,1002,1010,2");
    EXPECT_FALSE(each.leftSamplingsBehind);
    EXPECT_EQ(home.Read("first_a_20120301.tmd"), "09:05,1000,1001,1002,1010,2\r\n");
    EXPECT_EQ(home.Read("fine_b_20120301.tmd"), "09:05,1000,1001,1002,1010,2\r\n");
    EXPECT_EQ(home.Read("first_d_20120301.tmd"), "09:05,1000,1001,1002,1010,2\r\n");
}

TEST_F(CollectorTest, AMissingHomeFailsTheStartAsForOneDatabase) {
    WriteIni("first");
    // Reading the configuration throws here, before any collector exists.
    EXPECT_THROW(ReadCollectorConfig(home.Dir() + "gone/"), std::runtime_error);
}

} // namespace
