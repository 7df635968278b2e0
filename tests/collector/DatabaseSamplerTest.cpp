/*
 * Drives the collector's sampling service through SamplerHarness with a fake clock, timer and
 * counter source, so each TMTimer call is one tick whose effects show up as files in a temporary
 * home. A test writes mirkal.ini, calls ServiceStart, scripts what the source returns with Good
 * and Bad, ticks, and then reads the day file of counter lines or the mirkal.log error entries.
 * The runner decides where a sampling's work happens: InlineSamplingRunner does it inside the
 * tick, and HeldSamplingRunner keeps it pending until the test releases or abandons it. Error
 * counts, timer intervals and metrics are read back to check how failures are handled.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "common/TransactionLog.h"
#include "tests/collector/CollectorFakes.h"
#include "tests/collector/SamplerHarness.h"

using namespace mirkal;
using namespace mirkal::testing;

namespace {

// A service over a private home whose DB1 is enabled; settings are tuned per
// test through the extra lines of each section.
class SamplerTest : public ::testing::Test {
protected:
    // commonExtra lands inside [Common] after DataPath, and dbExtra goes ahead of the DB1
    // defaults. Settings take effect through ServiceStart, so a test that calls Start again in a
    // loop restarts the service with each row's file.
    void Start(const std::string& commonExtra = "", const std::string& dbExtra = "") {
        home.WriteIni("[Common]\r\nDataPath=" + home.Dir() + "\r\n" + commonExtra +
                      "[DB1]\r\n" + dbExtra + "Enabled=1\r\nServerName=dbhost/3050\r\n"
                      "DatabaseName=C:\\Data\\Employee.gdb\r\nAccessMethod=1\r\nPassword=pw\r\n");
        service.ServiceStart();
    }
    // The name joins the server's host without its port, the database file's base name without
    // extension, and the fake clock's day. For example, dbhost/3050 with C:\Data\Employee.gdb
    // gives dbhost_Employee_ followed by that day.
    std::string TodaysLog() const { return home.Read("dbhost_Employee_20120301.tmd"); }
    std::string ErrorLog() const { return home.Read("mirkal.log"); }

    TempHome home;
    FakeClock clock;
    FakeTimer timer;
    FedCounterSource source;
    // These are the date and time patterns for error-entry stamps; a later test shows the time
    // part dropping its seconds once a good sample has been taken.
    StampFormat stamps{"%d.%m.%Y", "%H:%M:%S"};
    InlineSamplingRunner runner;
    // The harness is declared last because members are built in declaration order, and it refers
    // to every fake above it.
    SamplerHarness service{clock, timer, source, runner, home.Dir(), stamps};
};

TEST_F(SamplerTest, StartReadsTheFirstEnabledDatabaseAndTicksWriteLines) {
    Start();
    EXPECT_TRUE(timer.enabled);
    // 60000 ms comes from the default interval, since no LogInterval is set; LogInterval=120
    // elsewhere gives 120000, so the setting is in seconds.
    EXPECT_EQ(timer.interval, 60000);
    // The connection string is ServerName and DatabaseName joined by a colon.
    EXPECT_EQ(service->Connection().ConnectionString(), "dbhost/3050:C:\\Data\\Employee.gdb");
    source.Good({1234, 1240, 1240, 1250, 3});
    // The first tick takes the queued sample, stamped 09:05 by the starting clock. The second tick
    // has nothing queued, so it gets the source's default counters 1000,1001,1002,1010,2, which
    // recur throughout these tests.
    service->TMTimer();
    clock.At(9, 6, 59);
    service->TMTimer();
    EXPECT_EQ(TodaysLog(), "09:05,1234,1240,1240,1250,3\r\n09:06,1000,1001,1002,1010,2\r\n");
    // lastMethod echoes AccessMethod=1 from the ini.
    EXPECT_EQ(source.lastMethod, 1);
    // A run without any failure creates no error log at all.
    EXPECT_FALSE(home.Exists("mirkal.log"));
}

TEST_F(SamplerTest, AFirstTickSpreadLengthensOnlyTheFirstWait) {
    service.SetFirstTickSpread(0.5);
    Start();
    // A spread of 0.5 stretches only the first wait: 60000 × (1 + 0.5) = 90000 ms.
    EXPECT_EQ(timer.interval, 90000);
    source.Good({1234, 1240, 1240, 1250, 3});
    service->TMTimer();
    // The first tick puts the timer back to the plain interval.
    EXPECT_EQ(timer.interval, 60000);
    EXPECT_EQ(TodaysLog(), "09:05,1234,1240,1240,1250,3\r\n");
}

TEST_F(SamplerTest, NothingHappensWithoutAnEnabledDatabaseOrWithAnUnknownMethod) {
    // DB1 exists but is disabled, so start leaves nothing to sample and the source is not called.
    home.WriteIni("[DB1]\r\nEnabled=0\r\n");
    service.ServiceStart();
    EXPECT_FALSE(service.Sampling()) << "no database to sample";
    EXPECT_EQ(source.calls, 0);

    // AccessMethod=7 is not a known method: the tick neither calls the source nor writes a day
    // file or an error entry.
    Start("", "AccessMethod=7\r\n");
    service->TMTimer();
    EXPECT_EQ(source.calls, 0);
    // The directory count of one proves that even mirkal.log was not created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Dir()), {}), 1) << "only mirkal.ini";
}

TEST_F(SamplerTest, TheTimeWindowDecidesWhetherATickSamples) {
    struct Row { const char* name; const char* start; const char* end; int hour, minute; bool samples; };
    // Both window bounds are inclusive: 08:00 and 18:00 sample, while 07:59 and 18:01 do not. With
    // an end earlier than the start (22:00 to 06:00), the rows sample neither at 23:00 nor at
    // 03:00.
    const Row rows[] = {
        {"before the start", "08:00", "18:00", 7, 59, false},
        {"at the start", "08:00", "18:00", 8, 0, true},
        {"at the end", "08:00", "18:00", 18, 0, true},
        {"after the end", "08:00", "18:00", 18, 1, false},
        {"past midnight, late", "22:00", "06:00", 23, 0, false},
        {"past midnight, early", "22:00", "06:00", 3, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row restarts the service with its own window.
        Start("", std::string("UseTimeLimit=1\r\nStartTime=") + row.start + "\r\nEndTime=" + row.end + "\r\n");
        clock.At(row.hour, row.minute);
        // The call count is taken before the tick so that calls from earlier rows are excluded.
        const int before = source.calls;
        service->TMTimer();
        EXPECT_EQ(source.calls - before, row.samples ? 1 : 0);
    }
}

TEST_F(SamplerTest, TheFirstTickAfterTheWindowClosesALogKeptOpen) {
    // With KeepLogOpen the day file stays open between ticks inside the window.
    Start("KeepLogOpen=1\r\n", "UseTimeLimit=1\r\nStartTime=08:00\r\nEndTime=18:00\r\n");
    clock.At(17, 59);
    service->TMTimer();
    EXPECT_TRUE(service->LogFile()->IsOpen());
    // At 18:01 the tick samples nothing, yet it still closes the open file.
    clock.At(18, 1);
    service->TMTimer();
    EXPECT_FALSE(service->LogFile()->IsOpen());
}

TEST_F(SamplerTest, FiveErrorsBuyOneLongWaitThenTheNormalInterval) {
    // MaxErrors=5 and PauseOnError=600 are in effect. Four failures keep the 60 s interval and
    // raise the count to 4. The fifth failure sets 600000 ms and zeroes the count, and the tick
    // that ends the pause restores 60000 ms.
    Start("MaxErrors=5\r\nPauseOnError=600\r\n");
    for (int i = 0; i < 5; ++i) source.Bad("unavailable database");
    for (int i = 0; i < 4; ++i) service->TMTimer();
    EXPECT_EQ(timer.interval, 60000);
    EXPECT_EQ(service->ErrorCount(), 4);
    service->TMTimer();
    EXPECT_EQ(timer.interval, 600000) << "the fifth error pauses";
    EXPECT_EQ(service->ErrorCount(), 0);
    service->TMTimer(); // the tick that ends the wait
    EXPECT_EQ(timer.interval, 60000);
    // Six calls in all: five failures plus the default sample taken after the pause.
    EXPECT_EQ(source.calls, 6) << "the tick after the wait samples";
}

TEST_F(SamplerTest, GoodSamplesDoNotResetTheErrorCount) {
    // No MaxErrors or PauseOnError is set, so the defaults of five errors and 600 s apply.
    // Successes do not clear the count: 3 failures, 100 good samples and 1 more failure leave it
    // at 4 after 104 ticks, and tick 105 is the fifth failure, which pauses.
    Start();
    for (int i = 0; i < 3; ++i) source.Bad("down");
    for (int i = 0; i < 100; ++i) source.Good({10, 11, 12, 13, 0});
    for (int i = 0; i < 2; ++i) source.Bad("down");
    for (int i = 0; i < 104; ++i) service->TMTimer();
    EXPECT_EQ(timer.interval, 60000);
    service->TMTimer();
    EXPECT_EQ(timer.interval, 600000);
}

TEST_F(SamplerTest, APauseOnErrorShorterThanTheIntervalNeverLengthensIt) {
    // A 30 s pause is shorter than the 60 s interval. Reaching the limit therefore keeps 60000 ms,
    // but it still resets the count.
    Start("PauseOnError=30\r\n");
    for (int i = 0; i < 5; ++i) source.Bad("down");
    for (int i = 0; i < 5; ++i) service->TMTimer();
    EXPECT_EQ(timer.interval, 60000);
    EXPECT_EQ(service->ErrorCount(), 0);
}

TEST_F(SamplerTest, ASampleWithoutOldestInterestingWritesNothing) {
    Start();
    // A zero first counter, the oldest interesting, means the sample writes no line and no error
    // entry. The metrics test counts it as a failed sampling.
    source.Good({0, 5, 5, 6, 1});
    service->TMTimer();
    EXPECT_FALSE(home.Exists("dbhost_Employee_20120301.tmd"));
    EXPECT_FALSE(home.Exists("mirkal.log"));
}

TEST_F(SamplerTest, AFailureAfterTheFirstCounterStillWritesALine) {
    Start();
    // The source fails after reading only the first counter. The line is still written with that
    // counter and zeros for the rest, and the failure counts as one error.
    source.Bad("Conversion error from string \"x1\"", {1234, 0, 0, 0, 0});
    service->TMTimer();
    EXPECT_EQ(TodaysLog(), "09:05,1234,0,0,0,0\r\n");
    EXPECT_EQ(service->ErrorCount(), 1);
}

TEST_F(SamplerTest, ErrorEntriesHaveStampMessageAndEmptyLineAndTheStampLosesSecondsAfterTheFirstLine) {
    // Each entry has a stamp, the line "server, database", the message lines as given, and then an
    // empty line. The first entry's stamp keeps seconds; after the good sample, the entry at
    // 09:07:45 is stamped 09:07.
    Start();
    source.Bad("line one\r\nline two\r\nline three");
    service->TMTimer();
    service->TMTimer(); // a good sample: the process's time format becomes hh:mm
    clock.At(9, 7, 45);
    source.Bad("later");
    service->TMTimer();
    EXPECT_EQ(ErrorLog(),
              "01.03.2012 09:05:30\r\ndbhost/3050, C:\\Data\\Employee.gdb\r\nline one\r\nline two\r\nline three\r\n\r\n"
              "01.03.2012 09:07\r\ndbhost/3050, C:\\Data\\Employee.gdb\r\nlater\r\n\r\n");
}

// "host:port" gets a hint after the client library's own text; an empty
// server is a local attachment, named "local" in entries and log names.
TEST_F(SamplerTest, AColonInTheServerNameGetsAHintAndAnEmptyOneIsLocal) {
    struct Row { const char* server; const char* entry; const char* log; };
    const Row rows[] = {
        // No line: a ":" in a file name is no file name on Windows.
        {"127.0.0.1:3071",
         "127.0.0.1:3071, d.fdb\r\nrefused\r\nServerName 127.0.0.1:3071 holds a \":\"; the port goes after \"/\": "
         "ServerName=127.0.0.1/3071\r\n\r\n",
         nullptr},
        {"[::1]/3050", "[::1]/3050, d.fdb\r\nrefused\r\n\r\n", nullptr},
        {"dbhost/3050", "dbhost/3050, d.fdb\r\nrefused\r\n\r\n", "dbhost_d_20120301.tmd"},
        {"", "local, d.fdb\r\nrefused\r\n\r\n", "local_d_20120301.tmd"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.server);
        // The previous row's error log is removed so that ErrorLog holds only this row's entry.
        std::filesystem::remove(home.File("mirkal.log"));
        home.WriteIni("[Common]\r\nDataPath=" + home.Dir() + "\r\n[DB1]\r\nEnabled=1\r\nServerName=" + row.server +
                      "\r\nDatabaseName=d.fdb\r\nAccessMethod=1\r\n");
        service.ServiceStart();
        source.Bad("refused");
        service->TMTimer();
        const std::string log = ErrorLog();
        // The stamp line is skipped: everything after the first CRLF is compared.
        EXPECT_EQ(log.substr(log.find("\r\n") + 2), row.entry);
        // Rows with no log name stop after their entry.
        if (!row.log) continue;
        source.Good({1, 2, 3, 4, 5});
        service->TMTimer();
        EXPECT_EQ(home.Read(row.log), "09:05,1,2,3,4,5\r\n");
    }
}

TEST_F(SamplerTest, ALogThatCannotBeOpenedBecomesAnErrorEntryAndTheServiceGoesOn) {
    Start();
    // After a first start, DataPath is pointed at a directory that does not exist, and the service
    // is restarted.
    home.WriteIni("[Common]\r\nDataPath=" + home.Dir() + "missing\r\n[DB1]\r\nEnabled=1\r\nServerName=h\r\n"
                  "DatabaseName=d.fdb\r\n");
    service.ServiceStart();
    service->TMTimer();
    const std::string log = ErrorLog();
    // The entry names the full path the line was meant for: the directory, the platform separator,
    // and the day file name.
    EXPECT_NE(log.find("h, d.fdb\r\nCannot open file \"" + home.Dir() + "missing" + kPathSeparator + "h_d_20120301.tmd\""),
              std::string::npos)
        << log;
    EXPECT_EQ(service->ErrorCount(), 1);
    // Once the directory exists, the next tick writes there without a restart, so the open is
    // retried on every tick.
    std::filesystem::create_directory(home.File("missing"));
    service->TMTimer();
    EXPECT_EQ(home.Read("missing/h_d_20120301.tmd"), "09:05,1000,1001,1002,1010,2\r\n");
}

TEST_F(SamplerTest, StopReleasesTheWritersAndARestartAppendsToTheDaysFile) {
    Start("KeepLogOpen=1\r\n");
    service->TMTimer();
    // Stop disables the timer and drops the log writer.
    service.ServiceStop();
    EXPECT_FALSE(timer.enabled);
    EXPECT_EQ(service->LogFile(), nullptr);
    service.ServiceStart();
    service->TMTimer();
    // A restart on the same day appends to the file, which then holds both default lines, each
    // stamped 09:05 because the clock never moved.
    EXPECT_EQ(TodaysLog(), "09:05,1000,1001,1002,1010,2\r\n09:05,1000,1001,1002,1010,2\r\n");
}

TEST_F(SamplerTest, PauseDisablesTheTimerAndContinueKeepsTheIntervalInForce) {
    Start("", "LogInterval=120\r\n");
    service->Pause();
    EXPECT_FALSE(timer.enabled);
    // Continue re-enables the timer with the configured 120000 ms, not the 60000 ms default.
    service->Continue();
    EXPECT_TRUE(timer.enabled);
    EXPECT_EQ(timer.interval, 120000);
}

TEST_F(SamplerTest, AnIntervalOverrideReplacesTheSetting) {
    // The override is given in seconds and replaces the interval: 1 gives 1000 ms.
    service.SetIntervalOverride(1);
    Start();
    EXPECT_EQ(timer.interval, 1000);
    // SampleNow returns the line's text without its CRLF.
    EXPECT_EQ(service->SampleNow().Value(), "09:05,1000,1001,1002,1010,2");
}

// The sampling runs apart from the service: ticks while it runs sample
// nothing and write nothing, an abandoned one is one failure (one entry
// naming the limit, one error counted, one failed sampling in the metrics),
// and a stop lets a sampling that ends within the grace write its line first.
TEST(SamplerWithHeldSamplings, OneSamplingAtATimeTheLimitNamedAndTheLastLineWrittenAtStop) {
    TempHome home;
    FakeClock clock;
    FakeTimer timer;
    FedCounterSource source;
    StampFormat stamps{"%d.%m.%Y", "%H:%M:%S"};
    // HeldSamplingRunner keeps each sampling's work pending until the test abandons it, completes
    // it or clears it.
    HeldSamplingRunner runner;
    SamplerHarness service{clock, timer, source, runner, home.Dir(), stamps};
    RecordingMetrics metrics;
    service.SetMetrics(&metrics);
    home.WriteIni("[Common]\r\nDataPath=" + home.Dir() + "\r\nConnectTimeout=15\r\n[DB1]\r\nEnabled=1\r\n"
                  "ServerName=h\r\nDatabaseName=d.fdb\r\nAccessMethod=1\r\n");
    service.ServiceStart();
    service->TMTimer();
    // The limit is ConnectTimeout plus ten seconds: 15 + 10 = 25.
    EXPECT_EQ(runner.limit, std::chrono::seconds(25));
    // These ticks run across the rest of the minute while the first sampling stays held.
    for (int second : {31, 32, 33, 34, 35, 59}) {
        clock.At(9, 5, second);
        service->TMTimer();
    }
    clock.At(9, 6, 0);
    EXPECT_EQ(source.calls, 0) << "the work runs on the runner, not in the tick";
    EXPECT_TRUE(metrics.outcomes.empty()) << "nothing to report while the sampling runs";
    EXPECT_FALSE(home.Exists("mirkal.log")) << "a held tick is no failure of its own";
    // The abandon happens with the clock at 09:06:00, which is the stamp of the one entry. The
    // three later ticks, while the abandoned work still hangs, add no second entry, metric or
    // error.
    runner.Abandon();
    for (int second : {1, 2, 3}) {
        clock.At(9, 6, second);
        service->TMTimer(); // the abandoned one still hangs
    }
    ASSERT_EQ(metrics.outcomes.size(), 1u);
    EXPECT_FALSE(metrics.outcomes[0].succeeded) << "an abandoned sampling is a failed one";
    EXPECT_EQ(service->ErrorCount(), 1);
    EXPECT_EQ(home.Read("mirkal.log"),
              "01.03.2012 09:06:00\r\nh, d.fdb\r\nNo answer from the server within the time limit of 25 seconds "
              "(ConnectTimeout 15 and 10 more); the sampling started at 09:05:30 was abandoned, and no other "
              "starts until it ends\r\n\r\n");

    runner.work = nullptr; // the abandoned one has ended
    // With the runner free again, this tick starts a new sampling. The stop then waits up to
    // Collector::kStopGrace for it, so its line is written before the writers go.
    clock.At(9, 6, 0);
    service->TMTimer();
    service.ServiceStop();
    EXPECT_EQ(runner.lastGrace, Collector::kStopGrace);
    EXPECT_EQ(source.calls, 1);
    EXPECT_EQ(home.Read("h_d_20120301.tmd"), "09:06,1000,1001,1002,1010,2\r\n");

    // From here on, the held sampling does not finish within the stop's grace.
    runner.finishCompletes = false;
    service.ServiceStart();
    service->TMTimer();
    service.ServiceStop();
    runner.Complete(); // too late: the writers are gone and nothing is written
    EXPECT_EQ(home.Read("h_d_20120301.tmd"), "09:06,1000,1001,1002,1010,2\r\n");
}

} // namespace

namespace {

TEST_F(SamplerTest, EachSamplingReportsItsOutcomeToTheMetrics) {
    RecordingMetrics metrics;
    service.SetMetrics(&metrics);
    // Start already reports the monitored connection string and the interval in seconds.
    Start();
    EXPECT_EQ(metrics.monitored, std::vector<std::string>{"dbhost/3050:C:\\Data\\Employee.gdb"});
    EXPECT_EQ(metrics.intervals, std::vector<int32_t>{60});
    struct Row { const char* name; std::function<void()> script; bool succeeded; };
    // Only the good sample succeeds. A refusal, a partial read and a zero oldest-interesting count
    // all count as failed samplings.
    const Row rows[] = {
        {"good", [&] { source.Good({1234, 1240, 1240, 1250, 3}); }, true},
        {"refused", [&] { source.Bad("Database open error: 335544344"); }, false},
        {"counters then a failure", [&] { source.Bad("conversion", {1234, 0, 0, 0, 0}); }, false},
        {"no oldest interesting", [&] { source.Good({0, 5, 5, 6, 1}); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.script();
        service->TMTimer();
        // Every tick must add an outcome, and its duration must not be negative.
        ASSERT_FALSE(metrics.outcomes.empty());
        EXPECT_EQ(metrics.outcomes.back().succeeded, row.succeeded);
        EXPECT_GE(metrics.outcomes.back().durationSeconds, 0.0);
    }
    // The first outcome carries the counters of the good sample as read.
    EXPECT_EQ(metrics.outcomes.front().sample, (TCounterSample{1234, 1240, 1240, 1250, 3}));

    // A line that cannot be written is a failed sampling too.
    home.WriteIni("[Common]\r\nDataPath=" + home.Dir() + "missing\r\n[DB1]\r\nEnabled=1\r\nServerName=h\r\n"
                  "DatabaseName=d.fdb\r\nAccessMethod=1\r\n");
    // The restart points DataPath at a missing directory, so the unwritable line becomes the fifth
    // outcome, and it is failed.
    service.ServiceStart();
    service->TMTimer();
    EXPECT_FALSE(metrics.outcomes.back().succeeded);
    EXPECT_EQ(metrics.outcomes.size(), 5u);
}

TEST_F(SamplerTest, AChosenSectionIsSampledEvenWhenAnEarlierOneIsEnabled) {
    home.WriteIni("[DB1]\r\nEnabled=1\r\nServerName=first\r\nDatabaseName=a\r\n"
                  "[DB7]\r\nEnabled=1\r\nServerName=seventh\r\nDatabaseName=b\r\nLogInterval=45\r\n");
    // MonitorSection(7) picks [DB7] even though [DB1] comes first and is enabled.
    service.MonitorSection(7);
    service.ServiceStart();
    EXPECT_EQ(service->Connection().ServerName, "seventh");
    // The interval then comes from DB7's LogInterval=45.
    EXPECT_EQ(timer.interval, 45000);
}

// The installed layout: mirkal.ini in one directory, mirkal.log and the
// default DataPath in another. A mirkal.ini that cannot be read stops the
// start with its name instead of passing for "nothing enabled".
TEST(SamplerLayout, SettingsAndLogsInTwoDirectories) {
    TempHome settings, logs;
    FakeClock clock;
    FakeTimer timer;
    FedCounterSource source;
    StampFormat stamps{"%d.%m.%Y", "%H:%M:%S"};
    InlineSamplingRunner runner;
    // ProgramDirectories gives settings one directory, and logs and day files another.
    SamplerHarness service{clock, timer, source, runner, ProgramDirectories(settings.Dir(), logs.Dir()), stamps};
    // With no DataPath in the file, the day file goes to the logs directory.
    settings.WriteIni("[DB1]\r\nEnabled=1\r\nServerName=dbhost\r\nDatabaseName=/db/stock.fdb\r\nAccessMethod=1\r\n");
    service.ServiceStart();
    source.Good({5, 6, 6, 7, 1});
    service->TMTimer();
    source.Bad("refused");
    service->TMTimer();
    EXPECT_TRUE(logs.Exists("dbhost_stock_20120301.tmd"));
    EXPECT_TRUE(logs.Exists("mirkal.log"));
    // The settings directory gains no file beyond mirkal.ini.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(settings.Dir()), {}), 1) << "only mirkal.ini";
    service.ServiceStop();

    std::filesystem::remove(settings.File("mirkal.ini"));
    // A link to itself cannot be read; where links cannot be made (Wine), that part is left out.
    std::error_code linkError;
    std::filesystem::create_symlink("mirkal.ini", settings.File("mirkal.ini"), linkError);
    if (linkError) GTEST_SKIP() << "no symbolic links here: " << linkError.message();
    // ServiceStart must throw a runtime_error whose text contains the full path of mirkal.ini.
    try {
        service.ServiceStart();
        FAIL() << "started without its settings";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(settings.File("mirkal.ini")), std::string::npos) << e.what();
    }
}

} // namespace
