/*
 * Tests AllDatabasesService, which samples each enabled database of mirkal.ini and writes its
 * lines to a file per database. A source whose samplings of server hung block on a shared gate
 * shows that one hung database stalls neither the others, nor a pause and continue, nor the stop.
 * The one-shot sampling and a start with a missing home are checked against the same ini.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "AllDatabasesService.h"
#include "CollectorFakes.h"
#include "platform/LinuxDatabaseLoop.h"

using namespace mirkal;
using namespace mirkal::testing;
using namespace std::chrono_literals;

namespace {

// Samplings of a server named "hung" wait until the gate opens; every other
// server answers at once.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    // The flag is set under the lock before notifying, so a waiter cannot test it, miss the
    // wake-up and sleep for good.
    void Open() {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};
// Outlives the tests: a thread left behind in a hung sampling still reads it.
Gate& HungServerGate() {
    // Heap-allocated and never deleted, so no destructor runs at exit under a thread still waiting
    // on it.
    static Gate* gate = new Gate;
    return *gate;
}

class GatedSource : public FedCounterSource {
public:
    void SampleByDatabaseInfo(const ConnectionSettings& c, TCounterSample& s, SamplingErrorSink& e) override {
        if (c.ServerName == "hung") {
            Gate& gate = HungServerGate();
            std::unique_lock lock(gate.mutex);
            // The predicate also covers spurious wake-ups; the wait ends only once Open has set
            // the flag.
            gate.opened.wait(lock, [&] { return gate.open; });
        }
        FedCounterSource::SampleByDatabaseInfo(c, s, e);
    }
};

DatabasePartsFactory GatedParts() {
    return {[] { return std::make_unique<LinuxDatabaseLoop>(); }, [] { return std::make_unique<GatedSource>(); }};
}

// Counts newline characters, so a last line without one does not count.
size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class AllDatabasesTest : public ::testing::Test {
protected:
    void WriteIni(const std::string& firstServer) {
        // DB2 is disabled, leaving two databases; files are named server_stem_date, as
        // fine_b_20120301.tmd for fine's b.fdb on the fake clock's 1 March 2012.
        home.WriteIni("[Common]\r\nSampleAllDatabases=1\r\nDataPath=" + home.Dir() +
                      "\r\n[DB1]\r\nEnabled=1\r\nServerName=" + firstServer +
                      "\r\nDatabaseName=a.fdb\r\nAccessMethod=1\r\n"
                      "[DB2]\r\nEnabled=0\r\nServerName=off\r\nDatabaseName=c.fdb\r\n"
                      "[DB3]\r\nEnabled=1\r\nServerName=fine\r\nDatabaseName=b.fdb\r\nAccessMethod=1\r\n");
    }
    TempHome home;
    FakeClock clock;
    StampFormat stamps{"%d.%m.%Y", "%H:%M:%S"};
    RecordingMetrics metrics;
};

TEST_F(AllDatabasesTest, AHungSamplingDelaysNoOtherDatabaseNorTheStop) {
    WriteIni("hung");
    AllDatabasesService service(clock, GatedParts(), home.Dir(), stamps, nullptr, 1, [](const char*) {});
    service.SetStopGrace(300ms);
    service.ServiceStart();
    EXPECT_EQ(service.DatabaseCount(), 2u);
    // 2.6 s at one tick a second gives the fine database at least two lines; the hung one never
    // finishes, so its file never appears.
    std::this_thread::sleep_for(2600ms);
    EXPECT_GE(Lines(home.Read("fine_b_20120301.tmd")), 2u) << "one line a second while the other database hangs";
    EXPECT_FALSE(home.Exists("hung_a_20120301.tmd"));

    service.ServicePause();
    // Lets a tick already under way land before the baseline is taken.
    std::this_thread::sleep_for(100ms);
    const size_t paused = Lines(home.Read("fine_b_20120301.tmd"));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(Lines(home.Read("fine_b_20120301.tmd")), paused) << "no tick while paused";
    service.ServiceContinue();
    std::this_thread::sleep_for(1300ms);
    EXPECT_GT(Lines(home.Read("fine_b_20120301.tmd")), paused);

    const auto stopping = std::chrono::steady_clock::now();
    service.ServiceStop();
    // The stop waits only the 300 ms grace for the hung sampling, then returns with it still
    // running.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 1s);
    EXPECT_TRUE(service.LeftSamplingsBehind());
    // The thread left behind finishes its sampling and ends on its own.
    HungServerGate().Open();
    // Gives the released thread time to end before the test's objects go.
    std::this_thread::sleep_for(200ms);
}

TEST_F(AllDatabasesTest, OnceSamplesEachEnabledDatabaseAndReportsToTheMetrics) {
    WriteIni("first");
    const auto lines = AllDatabasesService::SampleEachOnce(clock, GatedParts(), home.Dir(), stamps);
    ASSERT_EQ(lines.size(), 2u);
    // The line is the fake clock's 09:05 followed by the fed source's repeat counters.
    EXPECT_EQ(lines[0], "09:05,1000,1001,1002,1010,2");
    EXPECT_EQ(home.Read("first_a_20120301.tmd"), "09:05,1000,1001,1002,1010,2\r\n");
    EXPECT_EQ(home.Read("fine_b_20120301.tmd"), "09:05,1000,1001,1002,1010,2\r\n");

    AllDatabasesService service(clock, GatedParts(), home.Dir(), stamps, &metrics, std::nullopt, [](const char*) {});
    service.ServiceStart();
    service.ServiceStop();
    std::sort(metrics.monitored.begin(), metrics.monitored.end());
    // Connection strings are server:database; sorting removes any dependence on start order.
    EXPECT_EQ(metrics.monitored, (std::vector<std::string>{"fine:b.fdb", "first:a.fdb"}));
    EXPECT_FALSE(service.LeftSamplingsBehind());
}

TEST_F(AllDatabasesTest, AMissingHomeFailsTheStartAsForOneDatabase) {
    WriteIni("first");
    // A home that does not exist makes the start throw and sets up no database.
    AllDatabasesService service(clock, GatedParts(), home.Dir() + "gone/", stamps, nullptr, std::nullopt,
                                [](const char*) {});
    EXPECT_THROW(service.ServiceStart(), std::runtime_error);
    EXPECT_EQ(service.DatabaseCount(), 0u);
}

} // namespace
