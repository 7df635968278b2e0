#include "TransactionLogLoader.h"

#include <algorithm>
#include <new>
#include <optional>

#include "ColumnPrefault.h"
#include "common/InputFile.h"
#include "LogFileDate.h"

namespace mirkal::viewer {

namespace {

// Below this a load is over before another thread would have helped.
constexpr std::size_t kPrefaultBytes = 4u << 20;

} // namespace

void ReadLogSamples(const std::vector<std::string>& paths, LogSamples& samples, bool skipBadLines) {
    samples.clear();
    // One reservation for the whole load: growing the columns file by file
    // would copy them again for every day of a year.
    std::size_t totalBytes = 0;
    std::vector<std::size_t> bytes(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (const std::optional<FileFacts> facts = FactsOfPath(paths[i]); facts && facts->regular)
            bytes[i] = std::size_t(facts->size);
        totalBytes += bytes[i];
    }
    try {
        samples.reserve(EstimatedPoints(totalBytes) + 16);
        std::optional<ColumnPrefault> prefault;
        if (totalBytes >= kPrefaultBytes) {
            std::vector<ColumnPrefault::Column> columns = {{samples.x.data(), sizeof(double)},
                                                           {samples.line.data(), sizeof(std::uint32_t)}};
            for (const auto& column : samples.counters) columns.push_back({column.data(), sizeof(std::int64_t)});
            prefault.emplace(std::move(columns), samples.line.capacity());
        }
        LogFileReader reader(skipBadLines);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // A file that outgrows the reservation moves the columns: the
            // prefault stops before, rather than make pages present in
            // memory the columns left. Twice its size allows for a file
            // that grows meanwhile.
            if (prefault && samples.size() + EstimatedPoints(2 * bytes[i]) > samples.x.capacity()) prefault.reset();
            if (!reader.Append(paths[i], samples)) return;
            if (prefault) prefault->Filled(samples.size());
        }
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
