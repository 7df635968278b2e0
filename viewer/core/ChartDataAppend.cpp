#include "ChartDataAppend.h"

#include <algorithm>

namespace mirkal::viewer {

LoadOutcome AppendChartData(std::shared_ptr<const LogSamples> shared, OffsetMode mode, ChartData& data) {
    const LogSamples& samples = *shared;
    const auto& c = samples.counters;
    const std::size_t from = std::min(data.size(), samples.size()), n = samples.size();
    const bool offset = mode != OffsetMode::AutomaticMinimum;
    data.x.Share(shared, samples.x);
    data.line.Share(shared, samples.line);
    data.y[kRealActive].Share(shared, c[kCounterActive]);
    std::array<std::vector<std::int64_t>*, kSeriesCount> y{};
    for (std::size_t s : {kOldest, kOldestSnapshot, kOldestActive, kNext}) {
        if (offset) y[s] = &data.y[s].Own();
        else data.y[s].Share(shared, c[s]);
    }
    y[kNextDynamic] = &data.y[kNextDynamic].Own();
    // Room for a day of lines every second beyond what the samples hold,
    // so that a followed line does not copy a year's column.
    for (std::vector<std::int64_t>* column : y)
        if (column && column->capacity() < n) ReserveColumn(*column, n + kAppendHeadroom);

    // The offset of absolute mode: from the first file whose first line sets it.
    std::int64_t sharedBase = 0;
    for (const LogSamples::File& file : samples.files)
        if (sharedBase == 0 && file.firstPoint < n)
            sharedBase = std::min(c[kCounterOldest][file.firstPoint], c[kCounterOldestSnapshot][file.firstPoint]);

    LoadOutcome outcome;
    // Stops at the line of `point`, keeping the points before `kept`.
    const auto fail = [&](std::size_t point, std::int64_t a, std::int64_t b, std::size_t kept) {
        outcome.error = "The difference " + std::to_string(a) + " - " + std::to_string(b) + " does not fit in 64 bits" +
                        samples.Where(point);
        data.Truncate(kept);
        return outcome;
    };
    // The file that holds point `from`, then each next one as the points reach it.
    auto file = std::upper_bound(samples.files.begin(), samples.files.end(), from,
                                 [](std::size_t p, const LogSamples::File& f) { return p < f.firstPoint; });
    for (std::size_t i = from; i < n; ++i) {
        while (file != samples.files.end() && file->firstPoint <= i) ++file;
        const std::size_t first = file == samples.files.begin() ? 0 : std::prev(file)->firstPoint;
        if (offset) {
            const std::int64_t base =
                mode == OffsetMode::Relative ? std::min(c[kCounterOldest][i], c[kCounterOldestSnapshot][i]) : sharedBase;
            for (std::size_t s : {kOldest, kOldestSnapshot, kOldestActive, kNext}) {
                std::int64_t value;
                if (__builtin_sub_overflow(c[s][i], base, &value)) return fail(i, c[s][i], base, i);
                y[s]->push_back(value);
            }
        }
        const std::int64_t previousNext = c[kCounterNext][i == first ? i : i - 1];
        std::int64_t step;
        if (__builtin_sub_overflow(c[kCounterNext][i], previousNext, &step)) return fail(i, c[kCounterNext][i], previousNext, i);
        y[kNextDynamic]->push_back(step);
    }
    // "Next move" of the last file read to its end.
    for (auto file = samples.files.rbegin(); file != samples.files.rend(); ++file) {
        const std::size_t end = file == samples.files.rbegin() ? n : file.base()->firstPoint;
        if (!file->complete || file->firstPoint == end) continue;
        if (__builtin_sub_overflow(c[kCounterNext][end - 1], c[kCounterNext][file->firstPoint], &outcome.nextMove.emplace()))
            return fail(end - 1, c[kCounterNext][end - 1], c[kCounterNext][file->firstPoint], n);
        break;
    }
    outcome.error = samples.error;
    return outcome;
}

} // namespace mirkal::viewer
