#include "TransactionLogLoader.h"

#include <algorithm>
#include <new>
#include <sys/stat.h>

#include "LogFileDate.h"

namespace mirkal::viewer {

void ReadLogSamples(const std::vector<std::string>& paths, LogSamples& samples, bool skipBadLines) {
    samples.clear();
    // One reservation for the whole load: growing the columns file by file
    // would copy them again for every day of a year.
    std::size_t totalBytes = 0;
    for (const std::string& path : paths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) totalBytes += std::size_t(info.st_size);
    }
    try {
        samples.reserve(EstimatedPoints(totalBytes) + 16);
        LogFileReader reader(skipBadLines);
        for (const std::string& path : paths)
            if (!reader.Append(path, samples)) return;
    } catch (const std::bad_alloc&) {
        samples.clear();
        samples.error = "Not enough memory to load " + std::to_string(totalBytes) + " bytes of logs";
    }
}

LoadOutcome LoadChart(const std::vector<std::string>& paths, OffsetMode mode, ChartData& data, bool skipBadLines) {
    auto samples = std::make_shared<LogSamples>();
    ReadLogSamples(paths, *samples, skipBadLines);
    LoadOutcome outcome = DeriveChartData(samples, mode, data);
    outcome.notes = LoadNotesText(*samples);
    return outcome;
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
