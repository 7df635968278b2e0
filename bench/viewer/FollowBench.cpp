// The summary of a loaded year, and the cost of one line appended to a
// followed log: its read and the growth of the series it joins. Uses the
// year of one-minute logs of viewer_bench (generated on first use);
// MIRKAL_BENCH_LOGS names another directory of logs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <time.h>
#include <vector>

#include "ActivitySummary.h"
#include "LiveSelection.h"
#include "TransactionLogLoader.h"
#include "ViewState.h"
#include "YearOfLogs.h"

namespace {

namespace fs = std::filesystem;
using namespace mirkal::viewer;

std::vector<std::string> g_files;

double ThreadCpuMicros() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

void BM_SummaryOfAYear(benchmark::State& state) {
    LogSamples samples;
    ReadLogSamples(g_files, samples);
    if (samples.error) state.SkipWithError(samples.error->c_str());
    for (auto _ : state) {
        const SummaryOutcome outcome = SummarizeActivity(samples);
        if (outcome.error) state.SkipWithError(outcome.error->c_str());
        benchmark::DoNotOptimize(outcome.summary.started.total);
    }
    state.counters["points"] = double(samples.size());
}

// A year loaded, its last day followed as the window follows it: each
// iteration appends one line (the collector's write, not timed) and reads
// and derives it. "worst us" is the slowest single line, growth of the
// columns included; "over 1 ms" counts the lines above the limit; "worst
// cpu us" is the most processor time one line took, which tells the
// program's cost from the waits of a busy machine.
void BM_AppendedLine(benchmark::State& state) {
    const OffsetMode mode = static_cast<OffsetMode>(state.range(0));
    const fs::path dir = fs::temp_directory_path() / "mirkal-follow-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path today = dir / fs::path(g_files.back()).filename();
    fs::copy_file(g_files.back(), today);
    std::vector<std::string> selection(g_files.begin(), g_files.end() - 1);
    selection.push_back(today.string());

    LiveSelection live;
    if (live.Load(selection, mode).outcome.error) state.SkipWithError("load");
    std::ofstream out(today, std::ios::binary | std::ios::app);
    long long next = live.samples()->counters[kCounterNext].back();
    std::size_t bytes = 0;
    double worst = 0, worstCpu = 0;
    int over = 0; // lines above 1 ms: on a busy machine, the ones the scheduler held up
    for (auto _ : state) {
        state.PauseTiming();
        next += 17;
        out << "23:59,1000," << next - 9 << ',' << next - 5 << ',' << next << ",4\r\n" << std::flush;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuMicros();
        const LiveSelection::Step step = live.Poll();
        const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, micros);
        worstCpu = std::max(worstCpu, ThreadCpuMicros() - cpuStart);
        over += micros > 1000;
        if (step.points != 1 || step.outcome.error) state.SkipWithError("read");
        bytes += step.bytesRead;
        benchmark::DoNotOptimize(live.chart()->y[kNext].back());
    }
    state.counters["bytes/line"] = double(bytes) / double(state.iterations());
    state.counters["worst us"] = worst;
    state.counters["over 1 ms"] = over;
    state.counters["worst cpu us"] = worstCpu;
    fs::remove_all(dir);
}

// The same line through the window's view state, which the chart, the
// read-outs and the summary draw from: it copies the followed database's
// samples and derives its series again, so its cost grows with the selection.
void BM_AppendedLineThroughTheViewState(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / "mirkal-follow-state-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path today = dir / fs::path(g_files.back()).filename();
    fs::copy_file(g_files.back(), today);
    std::vector<std::string> selection(g_files.begin(), g_files.end() - 1);
    selection.push_back(today.string());
    double day = 0;
    {
        LogSamples last;
        ReadLogSamples({today.string()}, last);
        day = std::floor(last.x.front());
    }
    ViewState view;
    if (view.SetSelection(selection, false, day) || !view.Followed(0)) state.SkipWithError("load");
    std::ofstream out(today, std::ios::binary | std::ios::app);
    long long next = view.Databases()[0].samples->counters[kCounterNext].back();
    for (auto _ : state) {
        state.PauseTiming();
        next += 17;
        out << "23:59,1000," << next - 9 << ',' << next - 5 << ',' << next << ",4\r\n" << std::flush;
        state.ResumeTiming();
        if (view.ReadFollowed(0)) state.SkipWithError("read");
    }
    state.counters["points"] = double(view.PointCount());
    fs::remove_all(dir);
}

BENCHMARK(BM_AppendedLineThroughTheViewState)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_SummaryOfAYear)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_AppendedLine)
    ->Arg(static_cast<int>(OffsetMode::AutomaticMinimum))
    ->Arg(static_cast<int>(OffsetMode::Relative))
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(20000);

} // namespace

int main(int argc, char** argv) {
    g_files = YearOfLogs();
    std::printf("%zu log files\n", g_files.size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
