// The Windows platform layer on its own: the loop, its timers and the
// sampling hand-over with short real intervals, the atomic file, the
// executable's directory and the client library's names.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "collector/Collector.h"
#include "collector/platform/windows/WindowsEventLoop.h"
#include "collector/platform/windows/WindowsSamplingRunner.h"
#include "collector/platform/windows/WindowsTimer.h"
#include "common/AtomicFile.h"
#include "common/HomeDirectory.h"
#include "common/service/WindowsServiceControl.h"
#include "common/SystemErrorText.h"
#include "common/TransactionLog.h"
#include "firebird/FbClientLibrary.h"
#include "tests/collector/CollectorFakes.h"
#include "tests/collector/Gate.h"

using namespace mirkal;
using namespace mirkal::testing;
using namespace std::chrono_literals;

namespace {

// Lets at least `span` pass: what a test observes is that nothing happens
// in it, which a slower machine only makes longer.
void WaitAtLeast(std::chrono::milliseconds span) {
    // Uses steady_clock, so a change of the wall clock cannot shorten the wait. Sleeping in 10 ms
    // steps can make the wait overshoot but never cut it short.
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) Sleep(10);
}

// A loop whose control requests pause and continue `controlled` as the
// service does, and which records every failure.
struct LoopTest : ::testing::Test {
    WindowsEventLoop loop;
    std::vector<std::string> failures;
    // While this is null, control requests other than Stop only keep the loop running. Once set,
    // Pause disables this timer and Continue enables it.
    ServiceTimer* controlled = nullptr;
    // Opened once a pause has been handled.
    Gate pauseHandled;

    // Blocks until a Stop request arrives: the handler returns false only for Stop, which ends the
    // loop. Every failure message is kept for the test to check.
    void Run() {
        loop.Run(
            [this](ControlRequest request) {
                if (request == ControlRequest::Stop) return false;
                if (controlled) controlled->SetEnabled(request == ControlRequest::Continue);
                // The gate opens only after the timer has been disabled, so the thread waiting on
                // it sees the pause already in force.
                if (request == ControlRequest::Pause) pauseHandled.Open();
                return true;
            },
            [this](const char* message) { failures.emplace_back(message); });
    }
};

TEST_F(LoopTest, TicksComeOnTheTimerUntilTheStop) {
    int ticks = 0;
    WindowsTimer timer(loop, [&] {
        // Posting Stop from the third tick, together with the count of exactly 3, shows that no
        // tick was handled after the Stop.
        if (++ticks == 3) loop.Post(ControlRequest::Stop);
    });
    timer.SetInterval(20ms);
    timer.SetEnabled(true);
    Run();
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(failures.empty());
}

TEST_F(LoopTest, AStopOrPauseWaitingWithADueTickComesFirst) {
    constexpr auto kInterval = 50ms;
    // Atomic because the manager thread reads the count while the loop thread changes it.
    std::atomic<int> ticks = 0;
    int ticksWhilePaused = 0;
    std::atomic<bool> paused = false;
    WindowsTimer timer(loop, [&] {
        ++ticks;
        if (paused) ++ticksWhilePaused;
        if (ticks == 2) {
            // The next tick falls due while this one runs; the pause posted
            // now must be handled before it.
            WaitAtLeast(2 * kInterval);
            loop.Post(ControlRequest::Pause);
            paused = true;
        }
        // The fourth tick can come only after Continue has enabled the timer again.
        if (ticks == 4) loop.Post(ControlRequest::Stop);
    });
    controlled = &timer;
    // From another thread, as the service manager's handler sends it, once
    // the pause is in force and a running timer would have ticked again.
    std::thread manager([&] {
        pauseHandled.Wait();
        // Four intervals is long enough for several ticks if the pause had not disabled the timer.
        WaitAtLeast(4 * kInterval);
        EXPECT_EQ(ticks, 2) << "no tick while paused";
        paused = false;
        loop.Post(ControlRequest::Continue);
    });
    timer.SetInterval(kInterval);
    timer.SetEnabled(true);
    Run();
    manager.join();
    // Zero shows that the Pause posted during the second tick was handled before the tick already
    // due.
    EXPECT_EQ(ticksWhilePaused, 0);
    EXPECT_EQ(ticks, 4) << "the ticks resumed after continue";
}

TEST_F(LoopTest, ASamplingHandsItsOutcomeBackOrIsAbandonedAtItsLimit) {
    WindowsSamplingRunner runner(&loop);
    std::vector<SamplingOutcome> outcomes;
    // A manual-reset event that starts unsignalled, so the hung work blocks until SetEvent.
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The first outcome carries both a warning and a sample, and the checks below show that the
    // reading keeps both.
    ASSERT_TRUE(runner.Start([] { return SamplingOutcome{{Failed{"late warning"}, {1, 2, 3, 4, 5}}, {}, false}; }, 5000ms,
                             [&](SamplingOutcome o) {
                                 outcomes.push_back(std::move(o));
                                 // A sampling that hangs past its limit.
                                 runner.Start(
                                     [release] {
                                         WaitForSingleObject(release, INFINITE);
                                         return SamplingOutcome{};
                                     },
                                     100ms, [&](SamplingOutcome late) {
                                         outcomes.push_back(std::move(late));
                                         loop.Post(ControlRequest::Stop);
                                     });
                             }));
    Run();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].reading.Value(), (TCounterSample{1, 2, 3, 4, 5}));
    EXPECT_EQ(outcomes[0].reading.Why(), "late warning");
    EXPECT_TRUE(outcomes[1].abandoned);
    EXPECT_TRUE(runner.Running()) << "the abandoned thread still runs";
    EXPECT_FALSE(runner.Start([] { return SamplingOutcome{}; }, 100ms, [](SamplingOutcome) {}))
        << "no second sampling while one runs";
    SetEvent(release);
    // However long the released thread takes to end.
    while (!runner.Finish(0ms)) Sleep(10);
    EXPECT_FALSE(runner.Running()) << "the abandoned thread has ended";
    EXPECT_EQ(outcomes.size(), 2u) << "an abandoned sampling has had its say";
    CloseHandle(release);
}

// Many databases on the Windows loop: each ticks on its own timer and
// samples on its own runner; pause and continue act on all, and --once samples
// each enabled one.
TEST_F(LoopTest, EveryEnabledDatabaseSamplesOnItsOwnTimer) {
    TempHome home;
    // DB2 is disabled, so only the two enabled databases get a timer and a runner.
    home.WriteIni("[Common]\r\nSampleAllDatabases=1\r\n"
                  "[DB1]\r\nEnabled=1\r\nServerName=one\r\nDatabaseName=a.fdb\r\nAccessMethod=1\r\n"
                  "[DB2]\r\nEnabled=0\r\nServerName=off\r\nDatabaseName=c.fdb\r\n"
                  "[DB3]\r\nEnabled=1\r\nServerName=two\r\nDatabaseName=b.fdb\r\nAccessMethod=1\r\n");
    FakeClock clock;
    StampFormat stamps{"%d.%m.%Y", "%H:%M:%S"};
    // Builds, for each database, a timer and a sampling runner on the given loop, with a fed
    // counter source. It is called with nullptr for SampleEachOnce, which runs outside the loop.
    const auto parts = [](WindowsEventLoop* loop) {
        return DatabasePartsFactory{
            [loop](std::function<void()> onTick) { return std::make_unique<WindowsTimer>(*loop, std::move(onTick)); },
            [loop] { return std::make_unique<WindowsSamplingRunner>(loop); },
            std::make_shared<FedCounterSource>()};
    };
    // Counts the lines of a day's file, and gives 0 while the file does not exist yet.
    const auto lines = [&](const char* name) {
        const std::string text = home.Exists(name) ? home.Read(name) : std::string();
        return std::count(text.begin(), text.end(), '\n');
    };

    const CollectorConfig config = ReadCollectorConfig(home.Dir(), 1);
    Collector service(config, clock, parts(&loop), stamps);
    service.Start();
    EXPECT_EQ(service.DatabaseCount(), 2u);
    long beforePause = 0, whilePaused = 0;
    std::chrono::steady_clock::time_point pausedAt;
    int step = 0;
    // Each step waits for what it needs, however long the machine takes; the
    // pause lasts longer than an interval, in which a running timer ticks.
    WindowsTimer script(loop, [&] {
        // Counted once before the step checks. Steps 1 and 2 use this total.
        const long both = lines("one_a_20120301.tmd") + lines("two_b_20120301.tmd");
        if (step == 0 && lines("one_a_20120301.tmd") >= 1 && lines("two_b_20120301.tmd") >= 1) {
            service.Pause();
            // Counted again right after Pause, as the baseline that the pause must not increase.
            beforePause = lines("one_a_20120301.tmd") + lines("two_b_20120301.tmd");
            pausedAt = std::chrono::steady_clock::now();
            ++step;
        } else if (step == 1 && std::chrono::steady_clock::now() - pausedAt >= 1500ms) {
            whilePaused = both;
            service.Continue();
            ++step;
        } else if (step == 2 && both > whilePaused) {
            loop.Post(ControlRequest::Stop);
            ++step;
        }
    });
    script.SetInterval(100ms);
    script.SetEnabled(true);
    Run();
    service.Stop();
    // Step 3 means all three stages were reached before the Stop.
    EXPECT_EQ(step, 3);
    EXPECT_EQ(whilePaused, beforePause) << "no tick while paused";
    // The disabled database never wrote a file.
    EXPECT_FALSE(home.Exists("off_c_20120301.tmd"));
    EXPECT_TRUE(failures.empty());

    const OnceResult each = SampleEachOnce(config, clock, parts(nullptr), stamps);
    ASSERT_EQ(each.results.size(), 2u);
    EXPECT_TRUE(each.results[0].Ok() && each.results[1].Ok());
    EXPECT_FALSE(each.leftSamplingsBehind);
}

TEST(WindowsFiles, AtomicWriteReplacesTheFileByteForByteAndLeavesNoTemporary) {
    TempHome home;
    const std::string path = home.File("mirkal.ini");
    home.WriteIni("[Common]\r\nOld=1\r\n");
    // The text has backslashes and non-ASCII bytes, and it must come back byte for byte.
    const std::string text = "[Common]\r\nDataPath=C:\\Logs\\\r\nName=\xE9t\xE9\r\n";
    // The call returns 0 on success and a Windows error code otherwise, as the missing-directory
    // case below shows.
    ASSERT_EQ(WriteFileAtomically(path, text, 0600), 0);
    EXPECT_EQ(home.Read("mirkal.ini"), text);
    // Only the ini file is left, so the temporary file was renamed or removed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Dir()), {}), 1) << "no temporary file left";

    const int error = WriteFileAtomically(home.File("missing\\mirkal.ini"), text, 0600);
    EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(SystemErrorText(error).empty());
}

TEST(WindowsPaths, HomeIsTheExecutablesDirectoryAndDataPathKeepsItsBackslash) {
    const std::string dir = ExecutableDirectory();
    ASSERT_FALSE(dir.empty());
    // The directory always ends in a backslash, so a file name can be appended to it directly.
    EXPECT_EQ(dir.back(), '\\');
    EXPECT_TRUE(std::filesystem::exists(dir + "windows_platform_tests.exe")) << dir;
    EXPECT_EQ(ExecutablePath(), dir + "windows_platform_tests.exe");
    EXPECT_EQ(ResolveHomeDirectory(std::nullopt, nullptr, dir), dir);
    // An explicit home wins over the other candidate and gets a trailing backslash.
    EXPECT_EQ(ResolveHomeDirectory(std::string("C:\\Mirkal"), "D:\\Other", dir), "C:\\Mirkal\\");
    EXPECT_EQ(WithTrailingSeparator("C:\\Logs\\"), "C:\\Logs\\");
    // "dbhost/3050" gives "dbhost", the database path gives the stem "Employee", and the date is
    // written as yyyymmdd.
    EXPECT_EQ(TransactionLogFileName(WithTrailingSeparator("C:\\Logs"), "dbhost/3050", "C:\\Data\\Employee.gdb", 2011,
                                     9, 5, "tmd"),
              "C:\\Logs\\dbhost_Employee_20110905.tmd");
}

TEST(WindowsServiceCommandLine, QuotesBothPathsAndKeepsTheClosingQuote) {
    // The path has spaces, so it must be quoted.
    EXPECT_EQ(ServiceCommandLine("C:\\Program Files\\Mirkal\\mirkal.exe", std::nullopt),
              "\"C:\\Program Files\\Mirkal\\mirkal.exe\"");
    // The home's trailing backslash is dropped inside the quotes. Under the Windows argument
    // rules, a backslash before the closing quote would escape it.
    EXPECT_EQ(ServiceCommandLine("C:\\p\\mirkal.exe", std::string("C:\\Mirkal Data\\")),
              "\"C:\\p\\mirkal.exe\" --home \"C:\\Mirkal Data\"");
}

TEST(WindowsClientLibrary, Gds32ThenFbclientAndBothNamedWhenMissing) {
    // gds32.dll is tried before fbclient.dll.
    EXPECT_EQ(firebird::FbClientLibrary::DefaultCandidates(), (std::vector<std::string>{"gds32.dll", "fbclient.dll"}));
    const auto library = firebird::FbClientLibrary::Load({"mirkal-missing-gds32.dll", "mirkal-missing-fbclient.dll"});
    ASSERT_FALSE(library->IsLoaded());
    const std::string& error = library->LoadError();
    // Each candidate is named with its own error, and the entries are joined by "; ".
    EXPECT_NE(error.find("mirkal-missing-gds32.dll: "), std::string::npos) << error;
    EXPECT_NE(error.find("; mirkal-missing-fbclient.dll: "), std::string::npos) << error;
    EXPECT_NE(error.find("(error 126)"), std::string::npos) << error;
}

} // namespace
