// One sampling per access method against a bare attach and detach of the
// same database, and against running fbsvcmgr for the header page; printed
// as ratios at the end. Then the collector's resident memory after many
// ticks with a fed sampler against its memory after the first, and the
// resident growth over many real samplings, bare and through the collector.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "collector/HolderWatch.h"
#include "collector/InertTimer.h"
#include "collector/platform/linux/LinuxSamplingRunner.h"
#include "firebird/FbClientLibrary.h"
#include "firebird/FirebirdCounterSource.h"
#include "firebird/ParameterBlocks.h"
#include "tests/collector/CollectorFakes.h"
#include "tests/collector/SamplerHarness.h"
#include "tests/firebird/FirebirdTestServer.h"

using namespace mirkal;
using namespace mirkal::testing;
using mirkal::firebird::FbClientLibrary;
using mirkal::firebird::FirebirdCounterSource;

namespace {

// The skip message for every benchmark that needs the server.
const char* kNoServer = "no private Firebird server: run bench/firebird/run-benchmarks.sh";

// One database for every run, with the tmp$ tables method 2 reads.
struct BenchDatabase {
    FirebirdTestServer server;
    std::string path;
    ConnectionSettings connection;

    // The static is initialised on the first call only, so Create runs once. A null result stays
    // cached, so without a server every later call returns null without retrying.
    static BenchDatabase* Get() {
        static std::unique_ptr<BenchDatabase> database = Create();
        return database.get();
    }

private:
    // Creates the database and gives it the two tmp$ tables, seeded with one row of counters (100,
    // 101, 101, 110) and one ACTIVE transaction, 101, so that the temp-table method has data to
    // read.
    static std::unique_ptr<BenchDatabase> Create() {
        const auto server = FirebirdTestServer::FromEnvironment();
        if (!server)
            return nullptr;
        auto database = std::make_unique<BenchDatabase>();
        database->server = *server;
        database->path = server->NewDatabasePath("bench");
        database->connection = server->Connection(database->path);
        CreateDatabase(database->connection.ConnectionString(), "SYSDBA", server->password);
        // The setup attachment lasts until Create returns.
        TestAttachment setup(database->connection.ConnectionString(), "SYSDBA", server->password);
        setup.Execute("create table tmp$database (tmp$oldest_interesting integer, tmp$oldest_snapshot integer, "
                      "tmp$oldest_active integer, tmp$next_transaction integer)");
        setup.Execute("create table tmp$transactions (tmp$transaction_id integer, tmp$state varchar(16))");
        setup.Execute("insert into tmp$database values (100, 101, 101, 110)");
        setup.Execute("insert into tmp$transactions values (101, 'ACTIVE')");
        return database;
    }
};

// Counts the failed readings and keeps the last one's text.
class CountingFailures {
public:
    int failures = 0;
    std::string last;
    // Returns the value even when the reading failed, so a benchmark loop keeps running; the
    // failure surfaces after the loop.
    TCounterSample Keep(const CounterReading& reading) {
        if (!reading.Ok()) {
            ++failures;
            last = reading.Why();
        }
        return reading.Value();
    }
};

// The baseline: a raw attach and detach through the client library. The parameter block and
// connection string are built once, outside the timed loop.
void BM_BareAttachDetach(benchmark::State& state) {
    BenchDatabase* db = BenchDatabase::Get();
    if (!db)
        return state.SkipWithError(kNoServer);
    const FbClientLibrary& fb = FbClientLibrary::Instance();
    const std::string dpb = firebird::DatabaseParameterBlock("SYSDBA", db->server.password).Value();
    const std::string cs = db->connection.ConnectionString();
    for (auto _ : state) {
        // The status is zeroed and the handle set to 0 on every pass, as each attach starts fresh.
        ISC_STATUS_ARRAY status{};
        isc_db_handle handle = 0;
        // A nonzero return means the attach failed; the benchmark is skipped with the library's
        // status text.
        if (fb.attach_database(status, static_cast<short>(cs.size()), cs.c_str(), &handle,
                               static_cast<short>(dpb.size()), dpb.data()))
            return state.SkipWithError(fb.StatusText(status).c_str());
        fb.detach_database(status, &handle);
    }
}

// Method is fixed at compile time; any value other than the two tested falls through to the temp
// tables.
template <int Method>
void BM_Sample(benchmark::State& state) {
    BenchDatabase* db = BenchDatabase::Get();
    if (!db)
        return state.SkipWithError(kNoServer);
    FirebirdCounterSource source;
    CountingFailures errors;
    TCounterSample sample;
    for (auto _ : state) {
        if (Method == kAccessServicesApi)
            sample = errors.Keep(source.SampleByServicesApi(db->connection));
        else if (Method == kAccessDatabaseInfo)
            sample = errors.Keep(source.SampleByDatabaseInfo(db->connection));
        else
            sample = errors.Keep(source.SampleByTempTables(db->connection));
        benchmark::DoNotOptimize(sample);
    }
    // One failed reading marks the whole run as skipped with the last error, so its timings are
    // not reported as valid.
    if (errors.failures)
        state.SkipWithError(errors.last.c_str());
}

// Method 1 with the holder hook: watching outside an episode (the oldest
// active moves with every sampling here), and asking on every sampling, which
// is what the one sampling that starts an episode costs.
class AlwaysAsk : public HolderLookupHook {
public:
    // Always returns the oldest active transaction, so a lookup is requested on every sampling.
    std::optional<int64_t> HolderToLookUp(const TCounterSample& s) override { return s.OldestActive; }
    void HolderLookedUp(const HolderLookupResult&) override {}
};

template <bool Asking>
void BM_SampleWithHolderHook(benchmark::State& state) {
    BenchDatabase* db = BenchDatabase::Get();
    if (!db)
        return state.SkipWithError(kNoServer);
    FirebirdCounterSource source;
    CountingFailures errors;
    TCounterSample sample;
    HolderWatch watching(3);
    AlwaysAsk asking;
    // Chooses between the always-asking hook and the watch by the template parameter.
    HolderLookupHook* hook = Asking ? static_cast<HolderLookupHook*>(&asking) : &watching;
    for (auto _ : state) {
        sample = errors.Keep(source.SampleByDatabaseInfo(db->connection, hook));
        benchmark::DoNotOptimize(sample);
    }
    if (errors.failures)
        state.SkipWithError(errors.last.c_str());
}

void BM_FbsvcmgrProcess(benchmark::State& state) {
    BenchDatabase* db = BenchDatabase::Get();
    if (!db)
        return state.SkipWithError(kNoServer);
    // The command carries the password on its command line, and its output is discarded.
    const std::string command = "fbsvcmgr " + db->server.ServerName() + ":service_mgr user SYSDBA password " +
                                db->server.password + " action_db_stats dbname " + db->path +
                                " sts_hdr_pages >/dev/null";
    // system returns nonzero when the command fails, including when fbsvcmgr is not found.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            return state.SkipWithError("fbsvcmgr failed");
}

// Real time is used because the server does its work in another process, where this process's CPU
// time cannot see it. The explicit names are the keys RatioReporter looks up.
BENCHMARK(BM_BareAttachDetach)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sample<kAccessServicesApi>)->Name("BM_SampleByServicesApi")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sample<kAccessDatabaseInfo>)->Name("BM_SampleByDatabaseInfo")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleWithHolderHook<false>)->Name("BM_SampleByDatabaseInfoWatched")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleWithHolderHook<true>)->Name("BM_SampleByDatabaseInfoLookingUp")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sample<kAccessTempTables>)->Name("BM_SampleByTempTables")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FbsvcmgrProcess)->UseRealTime()->Unit(benchmark::kMillisecond);

// atol skips the blanks after the colon and stops at " kB"; the result is -1 when the field is
// missing.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// The service module with the client library loaded and a fed sampler, a
// minute of test clock per tick; each tick writes its line.
void BM_CollectorMemoryOverTicks(benchmark::State& state) {
    // Skips with the library's own load error when the client library could not be loaded.
    if (!FbClientLibrary::Instance().IsLoaded())
        return state.SkipWithError(FbClientLibrary::Instance().LoadError().c_str());
    // The tick count comes from Arg: 100000.
    const int64_t ticks = state.range(0);
    for (auto _ : state) {
        TempHome home;
        home.WriteIni("[Common]\r\nDataPath=" + home.Dir() +
                      "\r\n[DB1]\r\nEnabled=1\r\nServerName=dbhost\r\nDatabaseName=/db/sales.fdb\r\nAccessMethod=1\r\n");
        FakeClock clock;
        FakeTimer timer;
        FedCounterSource source;
        StampFormat stamps{"%d.%m.%Y", "%H:%M:%S"};
        InlineSamplingRunner runner;
        SamplerHarness service(clock, timer, source, runner, home.Dir(), stamps);
        service.ServiceStart();
        // The clock value counts in days, so adding 1/1440 advances it by one minute.
        double now = ToDateTimeValue(clock.now);
        // The first tick runs before the baseline, so its one-time allocations count toward the
        // first reading and not toward the growth.
        service->TMTimer();
        const long first = ResidentKiB();
        for (int64_t tick = 1; tick < ticks; ++tick) {
            now += 1.0 / 1440.0;
            clock.now = FromDateTimeValue(now);
            service->TMTimer();
        }
        const long last = ResidentKiB();
        service.ServiceStop();
        state.counters["rss_first_KiB"] = static_cast<double>(first);
        state.counters["rss_last_KiB"] = static_cast<double>(last);
        // The growth can be negative when resident pages are returned.
        state.counters["growth_KiB"] = static_cast<double>(last - first);
    }
}
// Runs once, because each iteration already runs 100000 ticks.
BENCHMARK(BM_CollectorMemoryOverTicks)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Resident growth over many real samplings, side by side in one process: a
// bare attach and detach of the client library, then the collector's own
// path (the service module, a sampling thread each, both logs). The count
// comes from MIRKAL_BENCH_SAMPLINGS (100,000 unless set); each side warms up
// with a thousandth of it first.
int64_t RealSamplings() {
    const char* text = std::getenv("MIRKAL_BENCH_SAMPLINGS");
    // Zero, a negative or an unparsable value falls back to 100000.
    return text && std::atoll(text) > 0 ? std::atoll(text) : 100000;
}

// `sampling` returns its failure, empty when it succeeded.
template <typename Sampling>
void MeasureGrowth(benchmark::State& state, int64_t samplings, Sampling sampling) {
    // The warm-up is a thousandth of the count, but at least 10: 100000 gives 100, while 5000
    // gives 10.
    const int64_t warmUp = std::max<int64_t>(samplings / 1000, 10);
    std::string failure;
    // Stops at the first failure; the measured loop then does not run at all.
    for (int64_t i = 0; i < warmUp && failure.empty(); ++i) failure = sampling();
    const long first = ResidentKiB();
    for (int64_t i = 0; i < samplings && failure.empty(); ++i) failure = sampling();
    if (!failure.empty()) return state.SkipWithError(failure.c_str());
    const long last = ResidentKiB();
    state.counters["samplings"] = static_cast<double>(samplings);
    state.counters["growth_KiB"] = static_cast<double>(last - first);
    // Turns the growth into bytes per sampling: 512 KiB over 100000 samplings is about 5.2 bytes.
    state.counters["bytes_per_sampling"] = static_cast<double>(last - first) * 1024.0 / static_cast<double>(samplings);
}

void BM_MemoryOverBareAttaches(benchmark::State& state) {
    BenchDatabase* db = BenchDatabase::Get();
    if (!db)
        return state.SkipWithError(kNoServer);
    const FbClientLibrary& fb = FbClientLibrary::Instance();
    const std::string dpb = firebird::DatabaseParameterBlock("SYSDBA", db->server.password).Value();
    const std::string cs = db->connection.ConnectionString();
    for (auto _ : state)
        MeasureGrowth(state, RealSamplings(), [&] {
            ISC_STATUS_ARRAY status{};
            isc_db_handle handle = 0;
            if (fb.attach_database(status, static_cast<short>(cs.size()), cs.c_str(), &handle,
                                   static_cast<short>(dpb.size()), dpb.data()))
                return fb.StatusText(status);
            fb.detach_database(status, &handle);
            return std::string();
        });
}
BENCHMARK(BM_MemoryOverBareAttaches)->Iterations(1)->Unit(benchmark::kSecond);

void BM_MemoryOverCollectorSamplings(benchmark::State& state) {
    BenchDatabase* db = BenchDatabase::Get();
    if (!db)
        return state.SkipWithError(kNoServer);
    for (auto _ : state) {
        TempHome home;
        home.WriteIni("[Common]\r\nDataPath=" + home.Dir() + "\r\nMaxErrors=1000000\r\n[DB1]\r\nEnabled=1\r\n"
                      "ServerName=" + db->connection.ServerName + "\r\nDatabaseName=" + db->connection.DatabaseName +
                      "\r\nAccessMethod=1\r\nUserName=SYSDBA\r\nPassword=" + db->server.password + "\r\n");
        FakeClock clock;
        // The timer is inert, so only the SampleNow calls below drive samplings.
        InertTimer timer;
        FirebirdCounterSource source;
        LinuxSamplingRunner runner(nullptr);
        StampFormat stamps{"%d.%m.%Y", "%H:%M:%S"};
        SamplerHarness service(clock, timer, source, runner, home.Dir(), stamps);
        service.ServiceStart();
        // Why() is empty after a successful sampling, which fits MeasureGrowth's rule that an
        // empty result means success.
        MeasureGrowth(state, RealSamplings(), [&] { return service->SampleNow().Why(); });
        service.ServiceStop();
    }
}
BENCHMARK(BM_MemoryOverCollectorSamplings)->Iterations(1)->Unit(benchmark::kSecond);

// The console report, then each sampling's real time as a multiple of the
// bare attachment (goal: at most 1.1) and of the fbsvcmgr process.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps each successful iteration run's adjusted real time under the benchmark's name;
    // aggregate runs are skipped.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                realTimes_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    // Prints the table only when the bare attachment ran. The fbsvcmgr column appears only when
    // that benchmark ran as well.
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto bare = realTimes_.find("BM_BareAttachDetach");
        const auto process = realTimes_.find("BM_FbsvcmgrProcess");
        if (bare == realTimes_.end())
            return;
        std::printf("\n%-34s %12s %12s\n", "sampling", "x attach", "x fbsvcmgr");
        for (const char* name : {"BM_SampleByServicesApi", "BM_SampleByDatabaseInfo", "BM_SampleByDatabaseInfoWatched",
                                 "BM_SampleByDatabaseInfoLookingUp", "BM_SampleByTempTables"}) {
            const auto it = realTimes_.find(name);
            if (it == realTimes_.end())
                continue;
            // A multiple of the bare attachment: 2.2 ms against 2.0 ms prints 1.10.
            std::printf("%-34s %12.2f", name, it->second / bare->second);
            if (process != realTimes_.end())
                std::printf(" %12.2f", it->second / process->second);
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> realTimes_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Exits with 1 when arguments remain that the library did not recognise.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // This reporter takes the place of the default console output and adds the ratio table after
    // it.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
