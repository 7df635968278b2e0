// The summary of a loaded year, and the cost of one line appended to a
// followed log: its read and the growth of the series it joins, through
// the view state, and through the window up to the chart drawn again. Uses
// the year of one-minute logs of viewer_bench (generated on first use);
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

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "ActivitySummary.h"
#include "common/DateTime.h"
#include "LiveSelection.h"
#include "LogFileList.h"
#include "TChartForm.h"
#include "TRChart.h"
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

// The year with its last day copied into a directory of its own, to be
// appended to as the collector would; removed again at the end.
struct FollowedYear {
    explicit FollowedYear(const std::string& name) : dir(fs::temp_directory_path() / name) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        today = dir / fs::path(g_files.back()).filename();
        fs::copy_file(g_files.back(), today);
        selection.assign(g_files.begin(), g_files.end() - 1);
        selection.push_back(today.string());
    }
    ~FollowedYear() { fs::remove_all(dir); }
    fs::path dir, today;
    std::vector<std::string> selection;
};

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
    const FollowedYear year("mirkal-follow-bench");
    const fs::path& today = year.today;
    const std::vector<std::string>& selection = year.selection;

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
}

// The same line through the window's view state, which the chart, the
// read-outs and the summary draw from: appended in place to the followed
// database's samples and series.
void BM_AppendedLineThroughTheViewState(benchmark::State& state) {
    const FollowedYear year("mirkal-follow-state-bench");
    const fs::path& today = year.today;
    const std::vector<std::string>& selection = year.selection;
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
}

// The same line through the window (offscreen, at the size of a first
// start) showing the year, its last day followed: from the line written
// until the window has taken it (the watcher's notice, the view state,
// the chart's envelopes and marks, the read-outs, the live label; the
// summary is coalesced to once a second) is the time reported, "cpu us"
// the processor time of that. "replot ms" is the chart's replot that
// follows, once per line here (queued, so lines that come together share
// one): the lines' new ends drawn into the picture while the ranges stay
// within a fraction of a pixel, else the whole plot; "whole replots"
// counts the latter, "worst replot ms" is the slowest.
void BM_AppendedLineThroughTheWindow(benchmark::State& state) {
    QTemporaryDir home;
    const QString logs = home.path() + "/logs";
    QDir().mkpath(logs);
    for (const std::string& file : g_files) {
        const QString name = QString::fromStdString(fs::path(file).filename().string());
        if (file == g_files.back()) QFile::copy(QString::fromStdString(file), logs + "/" + name);
        else QFile::link(QString::fromStdString(file), logs + "/" + name);
    }
    for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
        QSettings::setPath(QSettings::NativeFormat, scope, home.path() + "/settings");
    QFile ini(home.path() + "/mirkal.ini");
    if (!ini.open(QIODevice::WriteOnly)) state.SkipWithError("settings");
    ini.write(("[Common]\r\nDataPath=" + logs + "\r\n").toUtf8());
    ini.close();
    const QString lastName = QString::fromStdString(fs::path(g_files.back()).filename().string());
    const QDate lastDay = QDate::fromString(lastName.section('_', -1).left(8), QStringLiteral("yyyyMMdd"));

    TChartForm form(home.path() + "/");
    form.showError = [&state](const QString& message) { state.SkipWithError(message.toStdString().c_str()); };
    form.showMessage = [](const QString&) {};
    form.today = [lastDay] { return lastDay; };
    form.show();
    QApplication::processEvents();
    form.findChild<LogFileList*>(QStringLiteral("FileList"))->SelectDays(DayRange::All);
    QApplication::processEvents();
    if (!form.State().Followed(0)) state.SkipWithError("the last day is not followed");
    auto* chart = form.findChild<TRChart*>(QStringLiteral("TRChart"));
    bool replotted = false;
    int wholeReplots = 0;
    QObject::connect(chart, &QCustomPlot::afterReplot, [&replotted] { replotted = true; });
    QObject::connect(chart, &QCustomPlot::beforeReplot, [&wholeReplots] { ++wholeReplots; });
    const auto settle = [&] {
        replotted = false;
        while (!replotted) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    chart->replot(QCustomPlot::rpQueuedReplot);
    settle();

    std::ofstream out(fs::path(logs.toStdString()) / lastName.toStdString(), std::ios::binary | std::ios::app);
    long long next = form.State().Databases()[0].samples->counters[kCounterNext].back();
    double replotMs = 0, worst = 0, cpu = 0, worstReplot = 0;
    wholeReplots = 0;
    for (auto _ : state) {
        next += 17;
        const std::size_t points = form.State().PointCount();
        out << "23:59,1000," << next - 9 << ',' << next - 5 << ',' << next << ",4\r\n" << std::flush;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuMicros();
        while (form.State().PointCount() == points) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ThreadCpuMicros() - cpuStart;
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds * 1e6);
        const auto replotStart = std::chrono::steady_clock::now();
        settle();
        const double replot = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - replotStart).count();
        replotMs += replot;
        worstReplot = std::max(worstReplot, replot);
    }
    state.counters["points"] = double(form.State().PointCount());
    state.counters["cpu us"] = cpu / double(state.iterations());
    state.counters["worst us"] = worst;
    state.counters["replot ms"] = replotMs / double(state.iterations());
    state.counters["worst replot ms"] = worstReplot;
    state.counters["whole replots"] = wholeReplots;
}

BENCHMARK(BM_AppendedLineThroughTheWindow)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    g_files = YearOfLogs();
    std::printf("%zu log files\n", g_files.size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
