// The file list on a fleet's data directory: 100 databases by 365 days,
// 36,500 small logs generated once under the build tree (MIRKAL_BENCH_FLEET
// names another directory). Lists the directory as the window does (read on
// another thread, grouped, shown) and switches the chosen database, and
// prints each against its limit: listing 0.3 s, a switch 50 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "common/DateTime.h"
#include "LogFileList.h"

namespace {

namespace fs = std::filesystem;
using namespace mirkal;
using namespace mirkal::viewer;

constexpr int kDatabases = 100, kDays = 365;

std::string DatabaseName(int i) { return "dbhost" + std::to_string(i % 10) + "_sales" + std::to_string(i); }

fs::path Fleet() {
    const char* configured = std::getenv("MIRKAL_BENCH_FLEET");
    const fs::path dir = configured ? configured : MIRKAL_BENCH_FLEET;
    if (fs::exists(dir)) return dir;
    const fs::path partial = dir.string() + ".partial";
    fs::remove_all(partial);
    fs::create_directories(partial);
    const int first = int(EncodeDate(2024, 1, 1));
    for (int d = 0; d < kDatabases; ++d)
        for (int day = first; day < first + kDays; ++day) {
            const LocalDateTime t = FromDateTimeValue(day);
            char name[64];
            std::snprintf(name, sizeof name, "%s_%04d%02d%02d.tmd", DatabaseName(d).c_str(), t.year, t.month, t.day);
            std::ofstream(partial / name, std::ios::binary) << "12:00,100,101,102,200,3\r\n";
        }
    fs::rename(partial, dir);
    return dir;
}

QString g_fleet;

// Shown, as in the window: a switch is done when the list is drawn again.
void Show(LogFileList& list) {
    list.resize(260, 700);
    list.show();
    QApplication::processEvents();
}

void WaitListed(LogFileList& list, benchmark::State& state) {
    if (!QTest::qWaitFor([&list] { return !list.Reading(); }, 60000)) state.SkipWithError("no listing in 60 s");
}

// The directory read, sorted and grouped, without widgets.
void BM_ScanFleet(benchmark::State& state) {
    const std::string dir = QFile::encodeName(g_fleet).toStdString();
    for (auto _ : state) {
        LogCatalog catalog = ScanLogDirectory(dir, "tmd");
        if (catalog.databases.size() != kDatabases) state.SkipWithError("not 100 databases");
        benchmark::DoNotOptimize(catalog.names.data());
    }
}

// What the window does at start or on a change of directory, until the
// chooser and the list show the fleet.
void BM_ListFleet(benchmark::State& state) {
    LogFileList list;
    Show(list);
    for (auto _ : state) {
        list.Fill(QFile::encodeName(g_fleet).toStdString(), "tmd");
        WaitListed(list, state);
        QApplication::processEvents();
    }
    if (list.Catalog().names.size() != std::size_t(kDatabases * kDays)) state.SkipWithError("not 36,500 files");
}

// From one database's year to another's.
void BM_SwitchDatabase(benchmark::State& state) {
    LogFileList list;
    Show(list);
    list.Fill(QFile::encodeName(g_fleet).toStdString(), "tmd");
    WaitListed(list, state);
    int next = 0;
    for (auto _ : state) {
        list.ChooseDatabase(DatabaseName(next++ % kDatabases));
        QApplication::processEvents();
    }
    if (list.ChosenDatabase() != DatabaseName((next - 1) % kDatabases)) state.SkipWithError("not switched");
}

// From one database to all 36,500 names, and back.
void BM_SwitchToAllAndBack(benchmark::State& state) {
    LogFileList list;
    Show(list);
    list.Fill(QFile::encodeName(g_fleet).toStdString(), "tmd");
    WaitListed(list, state);
    for (auto _ : state) {
        list.ChooseDatabase("");
        QApplication::processEvents();
        list.ChooseDatabase(DatabaseName(3));
        QApplication::processEvents();
    }
}

BENCHMARK(BM_ScanFleet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ListFleet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SwitchDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SwitchToAllAndBack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

class LimitReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred) seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The chosen database is the user's setting: kept out of the user's own.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    g_fleet = QFile::decodeName(Fleet().c_str()) + "/";
    std::printf("fleet: %s\n", qPrintable(g_fleet));
    benchmark::Initialize(&argc, argv);
    LimitReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nAgainst the limits:\n");
    const std::pair<const char*, double> limits[] = {{"BM_ListFleet", 0.3}, {"BM_SwitchDatabase", 0.05}};
    for (const auto& [name, limit] : limits) {
        const auto found = reporter.seconds.find(name);
        if (found == reporter.seconds.end()) continue;
        std::printf("  %-22s %8.1f ms  limit %5.0f ms  %s\n", name, found->second * 1e3, limit * 1e3,
                    found->second <= limit ? "ok" : "OVER");
    }
    return 0;
}
