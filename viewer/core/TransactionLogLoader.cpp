#include "TransactionLogLoader.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <sys/stat.h>
#include <thread>

#include "LogFileDate.h"

namespace mirkal::viewer {

namespace {

// Every run after the first is copied into the one series at the end, so
// more threads add copying while the parsing shared out gets small.
constexpr unsigned kMaxThreads = 4;

std::vector<std::size_t> FileSizes(const std::vector<std::string>& paths) {
    std::vector<std::size_t> sizes;
    sizes.reserve(paths.size());
    for (const std::string& path : paths) {
        struct stat info {};
        sizes.push_back(::stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0);
    }
    return sizes;
}

// Boundaries of up to `runs` runs of consecutive files with about equal
// bytes each; run k is files [starts[k], starts[k + 1]).
std::vector<std::size_t> SplitIntoRuns(const std::vector<std::size_t>& sizes, std::size_t runs) {
    runs = std::max<std::size_t>(1, std::min(runs, sizes.size()));
    double total = 0;
    for (std::size_t size : sizes) total += static_cast<double>(size);
    std::vector<std::size_t> starts{0};
    double bytes = 0;
    for (std::size_t i = 0; i < sizes.size() && starts.size() < runs; ++i) {
        bytes += static_cast<double>(sizes[i]);
        // Each run keeps at least one file and leaves one for every later run.
        const bool filesOnlyForLaterRuns = sizes.size() - (i + 1) == runs - starts.size();
        if (bytes >= total * static_cast<double>(starts.size()) / static_cast<double>(runs) || filesOnlyForLaterRuns)
            starts.push_back(i + 1);
    }
    starts.push_back(sizes.size());
    return starts;
}

} // namespace

TransactionLogLoader::TransactionLogLoader(unsigned threads) : threads_(std::clamp(threads, 1u, kMaxThreads)) {}

unsigned TransactionLogLoader::DefaultThreads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

void TransactionLogLoader::Load(const std::vector<std::string>& paths, LogSamples& samples) {
    samples.clear();
    const std::vector<std::size_t> sizes = FileSizes(paths);
    const std::vector<std::size_t> starts = SplitIntoRuns(sizes, threads_);
    const std::size_t runCount = starts.size() - 1;

    struct Run {
        LogSamples points; // unused by the first run, which fills `samples`
        std::exception_ptr exception;
    };
    std::vector<Run> runs(runCount);
    // The earliest run that failed; later runs stop, as their points are not used.
    std::atomic<std::size_t> firstFailed{runCount};
    const auto stopRunsAfter = [&firstFailed](std::size_t k) {
        std::size_t failed = firstFailed.load();
        while (k < failed && !firstFailed.compare_exchange_weak(failed, k)) {
        }
    };
    const auto readRun = [&](std::size_t k, LogSamples& points) {
        LogFileReader reader;
        for (std::size_t i = starts[k]; i < starts[k + 1] && firstFailed.load() > k; ++i)
            if (!reader.Append(paths[i], points)) return stopRunsAfter(k);
    };
    const auto runBytes = [&](std::size_t k) {
        std::size_t bytes = 0;
        for (std::size_t i = starts[k]; i < starts[k + 1]; ++i) bytes += sizes[i];
        return bytes;
    };

    // One reservation for the whole load: growing the columns file by file
    // would copy them again for every day of a year.
    std::size_t totalBytes = 0;
    for (std::size_t size : sizes) totalBytes += size;
    try {
        samples.reserve(EstimatedPoints(totalBytes) + 16);
        {
            std::vector<std::jthread> helpers;
            for (std::size_t k = 1; k < runCount; ++k)
                helpers.emplace_back([&, k] {
                    try {
                        runs[k].points.reserve(EstimatedPoints(runBytes(k)) + 16);
                        readRun(k, runs[k].points);
                    } catch (...) {
                        runs[k].exception = std::current_exception();
                        stopRunsAfter(k);
                    }
                });
            if (runCount > 0) readRun(0, samples);
            // While the other runs are still being read, get the memory their
            // points will be copied into ready, expecting lines as long as here.
            if (runCount > 1 && !samples.error) {
                const std::size_t firstRunBytes = std::max<std::size_t>(1, runBytes(0));
                samples.Prefault(samples.size() + samples.size() * (totalBytes - firstRunBytes) / firstRunBytes * 21 / 20);
            }
        }
        for (std::size_t k = 1; k < runCount && !samples.error; ++k) {
            if (runs[k].exception) std::rethrow_exception(runs[k].exception);
            samples.Append(runs[k].points);
        }
    } catch (const std::bad_alloc&) {
        // The points read so far may be partly appended: keep none of them.
        samples.clear();
        samples.error = "Not enough memory to load " + std::to_string(totalBytes) + " bytes of logs";
    }
}

LoadOutcome LoadChart(const std::vector<std::string>& paths, OffsetMode mode, ChartData& data) {
    LogSamples samples;
    TransactionLogLoader().Load(paths, samples);
    return DeriveChartData(samples, mode, data);
}

std::vector<std::string> SortedByDate(std::vector<std::string> paths) {
    std::vector<std::pair<double, std::string>> dated;
    for (std::string& path : paths) {
        double date = 0;
        std::string error;
        if (!LogFileDate(path, date, error)) date = -1;
        dated.emplace_back(date, std::move(path));
    }
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    paths.clear();
    for (auto& entry : dated) paths.push_back(std::move(entry.second));
    return paths;
}

} // namespace mirkal::viewer
