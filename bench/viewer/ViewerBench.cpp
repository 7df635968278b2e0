// Loads a generated year of one-minute logs (366 files, 527,040 lines)
// through the loader and through `mirkalview --export-png`, switches the
// offset mode of the loaded year, exports a day whose "Oldest" alternates
// (a mark at every other point), and runs `wc -l` and a plain Python csv
// reading over the year in the same run; prints each as a ratio to `wc -l`,
// and the Python reading against the export. MIRKAL_BENCH_LOGS names
// another directory of logs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <QApplication>

#include "TRChart.h"
#include "TransactionLogLoader.h"
#include "ViewState.h"
#include "YearOfLogs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace mirkal::viewer;

std::vector<std::string> g_files;
std::string g_alternating;

// 200,000 lines of one day whose "Oldest" goes 100, 100, 20200, 20200, ...:
// a sweep, a rollback or a restore at almost every point.
std::string AlternatingMarksLog() {
    const fs::path path = fs::path(MIRKAL_BENCH_DATA).parent_path() / "alternating" / "srv_marks_20240101.tmd";
    if (fs::exists(path)) return path.string();
    fs::create_directories(path.parent_path());
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) std::exit(1);
    for (int i = 0; i < 200000; ++i) {
        const int oldest = (i / 2) % 2 ? 20200 : 100, minute = i * 1440 / 200000;
        std::fprintf(out, "%02d:%02d,%d,%d,%d,%d,3\r\n", minute / 60, minute % 60, oldest, oldest + 5 + i % 3,
                     oldest + 10, 30000 + i);
    }
    std::fclose(out);
    return path.string();
}

// Runs a program with arguments and waits; stdout and stderr go to /dev/null.
void RunProgram(std::vector<std::string> arguments, benchmark::State& state) {
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        state.SkipWithError(("failed: " + arguments[0]).c_str());
    posix_spawn_file_actions_destroy(&actions);
}

void BM_WcLines(benchmark::State& state) {
    std::vector<std::string> arguments = {"wc", "-l"};
    arguments.insert(arguments.end(), g_files.begin(), g_files.end());
    for (auto _ : state) RunProgram(arguments, state);
}

// What a script would do with the logs: the csv module reads every row of
// every file and turns the counters into numbers.
void BM_PythonCsvRead(benchmark::State& state) {
    std::vector<std::string> arguments = {MIRKAL_PYTHON, "-c",
                                          "import csv, sys\n"
                                          "rows = 0\n"
                                          "for path in sys.argv[1:]:\n"
                                          "    with open(path, newline='') as f:\n"
                                          "        for row in csv.reader(f):\n"
                                          "            counters = [int(v) for v in row[1:]]\n"
                                          "            rows += 1\n"
                                          "print(rows)\n"};
    arguments.insert(arguments.end(), g_files.begin(), g_files.end());
    for (auto _ : state) RunProgram(arguments, state);
}

// A selection's load in the window: read the counters, derive one mode.
void BM_LoaderCore(benchmark::State& state) {
    for (auto _ : state) {
        ChartData data;
        const LoadOutcome outcome = LoadChart(g_files, OffsetMode::AutomaticMinimum, data);
        if (outcome.error) state.SkipWithError(outcome.error->c_str());
        benchmark::DoNotOptimize(data.x.begin());
    }
}

// Reading alone: the parsing.
void BM_Read(benchmark::State& state) {
    for (auto _ : state) {
        LogSamples samples;
        ReadLogSamples(g_files, samples);
        if (samples.error) state.SkipWithError(samples.error->c_str());
        benchmark::DoNotOptimize(samples.x.data());
    }
}

// A switch of the offset mode on a loaded year, as the window's view state
// does it: no file is read again; the series, marks and visible ranges of
// the new mode are derived.
void BM_ModeSwitch(benchmark::State& state) {
    ViewState view;
    if (const auto error = view.SetSelection(g_files)) state.SkipWithError(error->c_str());
    bool relative = false;
    for (auto _ : state) {
        relative = !relative;
        const auto error = view.SetMode(relative ? OffsetMode::Relative : OffsetMode::AutomaticMinimum);
        if (error) state.SkipWithError(error->c_str());
        benchmark::DoNotOptimize(view.VisibleRange(Axis::Left));
    }
}

// The same switch in the window's chart: the state's series handed over and
// the chart drawn again, off screen.
void BM_ModeSwitchDrawn(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "viewer_bench";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    ViewState view;
    if (const auto error = view.SetSelection(g_files)) state.SkipWithError(error->c_str());
    TRChart chart;
    chart.resize(1100, 640);
    chart.Show(view);
    chart.replot(QCustomPlot::rpImmediateRefresh);
    bool relative = false;
    for (auto _ : state) {
        relative = !relative;
        view.SetMode(relative ? OffsetMode::Relative : OffsetMode::AutomaticMinimum);
        chart.Show(view);
        chart.replot(QCustomPlot::rpImmediateRefresh);
    }
}

void BM_ExportPng(benchmark::State& state) {
    const std::string out = (fs::temp_directory_path() / "mirkal-bench-year.png").string();
    std::vector<std::string> arguments = {MIRKAL_VIEWER_PROGRAM, "--export-png", out};
    arguments.insert(arguments.end(), g_files.begin(), g_files.end());
    for (auto _ : state) RunProgram(arguments, state);
    fs::remove(out);
}

void BM_ExportPngAlternatingMarks(benchmark::State& state) {
    const std::string out = (fs::temp_directory_path() / "mirkal-bench-marks.png").string();
    for (auto _ : state) RunProgram({MIRKAL_VIEWER_PROGRAM, "--export-png", out, g_alternating}, state);
    fs::remove(out);
}

BENCHMARK(BM_WcLines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PythonCsvRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoaderCore)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ModeSwitch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ModeSwitchDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ExportPng)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ExportPngAlternatingMarks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Keeps each benchmark's time per iteration for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred) seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    g_files = YearOfLogs();
    g_alternating = AlternatingMarksLog();
    std::printf("%zu log files\n", g_files.size());
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto wc = reporter.seconds.find("BM_WcLines/min_time:1.000/real_time");
    if (wc == reporter.seconds.end() || wc->second <= 0) return 0;
    std::printf("\nRatio to wc -l of the same files (the year to PNG at most 6):\n");
    for (const auto& [name, seconds] : reporter.seconds)
        std::printf("  %-55s %8.1f ms  %5.2f x\n", name.c_str(), seconds * 1e3, seconds / wc->second);
    const auto python = reporter.seconds.find("BM_PythonCsvRead/min_time:2.000/real_time");
    const auto png = reporter.seconds.find("BM_ExportPng/min_time:2.000/real_time");
    if (python != reporter.seconds.end() && png != reporter.seconds.end() && png->second > 0)
        std::printf("\nPython csv / PNG export: %.1f x (at least 10)\n", python->second / png->second);
    return 0;
}
