// Opens the error-log page over a generated 100 MB mirkal.log (CR LF entries
// as the collector writes them, some with 8-bit bytes) and reports the time
// until the page shows it, the longest turn of the window's event loop
// meanwhile, the time to add one appended entry and to show the piece before,
// and the process's peak memory. MIRKAL_BENCH_ERROR_LOG names another log.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QElapsedTimer>

#include "ErrorLogPage.h"
#include "LocalClock.h"
#include "Prompter.h"

namespace {

namespace fs = std::filesystem;
using namespace mirkal::config;
using Clock = std::chrono::steady_clock;

constexpr std::uintmax_t kLogBytes = 100ull << 20;

// Says every failure on stderr: a benchmark run has nobody to answer.
class StderrPrompter : public Prompter {
public:
    bool Show(Kind, Buttons, const QString& text) override {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return false;
    }
    std::optional<QString> AskText(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> ChooseDirectory(const QString&, const QString&) override { return std::nullopt; }
    void Beep() override {}
};

std::string LargeLog() {
    if (const char* configured = std::getenv("MIRKAL_BENCH_ERROR_LOG")) return configured;
    const fs::path path = fs::path(MIRKAL_BENCH_DATA) / "mirkal.log";
    std::error_code error;
    if (const auto size = fs::file_size(path, error); !error && size >= kLogBytes) return path.string();
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block;
    for (int i = 0; block.size() < (1 << 20); ++i) {
        block += "12.12.2026 10:" + std::to_string(10 + i % 50) + ":01\r\nalpha, /db/one.fdb\r\n";
        block += i % 7 ? "Unable to complete network request to host \"alpha\".\r\n"
                       : "Your user name and password are not defined. Ask your database administrator: caf\xe9\r\n";
    }
    for (std::uintmax_t written = 0; written < kLogBytes; written += block.size()) out << block;
    return path.string();
}

long PeakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Turns the event loop until the page has its text; the longest turn is how
// long the window could not answer.
double UntilRead(ErrorLogPage& page, double& longestTurnMs) {
    const auto start = Clock::now();
    do {
        const auto turn = Clock::now();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        longestTurnMs = std::max(longestTurnMs, std::chrono::duration<double, std::milli>(Clock::now() - turn).count());
    } while (page.IsReading());
    QApplication::processEvents();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void OpenLargeErrorLog(benchmark::State& state) {
    const std::string path = LargeLog();
    LocalClock clock;
    StderrPrompter prompter;
    const long before = PeakRssKiB();
    double longestTurnMs = 0, appendSeconds = 0, earlierSeconds = 0;
    for (auto _ : state) {
        ErrorLogPage page(path, clock, prompter);
        page.resize(900, 600);
        page.show();
        page.Load();
        state.SetIterationTime(UntilRead(page, longestTurnMs));
        state.PauseTiming();
        // One entry added, and taken off again for the next run.
        const auto size = fs::file_size(path);
        std::ofstream(path, std::ios::binary | std::ios::app) << "12.12.2026 11:00:01\r\nalpha, /db/one.fdb\r\nlost\r\n";
        page.Follow();
        appendSeconds = UntilRead(page, longestTurnMs);
        fs::resize_file(path, size);
        page.ShowEarlier();
        earlierSeconds = UntilRead(page, longestTurnMs);
        benchmark::DoNotOptimize(page.Text().size());
        state.ResumeTiming();
    }
    state.counters["log_MiB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
    state.counters["longest_turn_ms"] = longestTurnMs;
    state.counters["follow_ms"] = appendSeconds * 1000;
    state.counters["earlier_ms"] = earlierSeconds * 1000;
    state.counters["peak_rss_before_MiB"] = static_cast<double>(before) / 1024;
    state.counters["peak_rss_MiB"] = static_cast<double>(PeakRssKiB()) / 1024;
}
BENCHMARK(OpenLargeErrorLog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
