#include "ColumnEnvelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirkal::viewer {

void ColumnEnvelope(std::span<const double> x, std::span<const std::int64_t> y, std::span<const std::size_t> breaks,
                    AxisRange keys, std::size_t columns, std::vector<PlotPoint>& out) {
    out.clear();
    const std::size_t n = std::min(x.size(), y.size());
    // From the last point before the range to the first after it.
    const std::size_t inFirst = std::size_t(std::lower_bound(x.begin(), x.begin() + n, keys.lower) - x.begin());
    const std::size_t inEnd = std::size_t(std::upper_bound(x.begin() + inFirst, x.begin() + n, keys.upper) - x.begin());
    const std::size_t first = inFirst > 0 ? inFirst - 1 : 0;
    const std::size_t end = inEnd < n ? inEnd + 1 : n;
    if (first >= end) return;
    const bool whole = inEnd - inFirst <= columns || keys.upper <= keys.lower || columns == 0;
    const double perColumn = whole ? 0 : double(columns) / (keys.upper - keys.lower);
    const auto columnOf = [&](std::size_t i) -> std::int64_t {
        if (i < inFirst) return -1;
        if (i >= inEnd) return std::int64_t(columns);
        return std::min(std::int64_t(columns) - 1, std::int64_t((x[i] - keys.lower) * perColumn));
    };
    auto nextBreak = std::upper_bound(breaks.begin(), breaks.end(), first);
    out.reserve(whole ? end - first + std::size_t(breaks.end() - nextBreak) : 4 * (columns + 2) + 64);

    // The run of points in one column since the last break.
    std::size_t runFirst = first, low = first, high = first, last = first;
    std::int64_t runColumn = columnOf(first);
    const auto flush = [&] {
        std::size_t kept[4] = {runFirst, low, high, last};
        std::sort(kept, kept + 4);
        for (std::size_t k = 0; k < 4; ++k)
            if (k == 0 || kept[k] != kept[k - 1]) out.push_back({x[kept[k]], double(y[kept[k]])});
    };
    if (whole) out.push_back({x[first], double(y[first])});
    for (std::size_t i = first + 1; i < end; ++i) {
        const bool broken = nextBreak != breaks.end() && *nextBreak == i;
        if (broken) ++nextBreak;
        if (whole) {
            if (broken) out.push_back({(x[i - 1] + x[i]) / 2, std::numeric_limits<double>::quiet_NaN()});
            out.push_back({x[i], double(y[i])});
            continue;
        }
        const std::int64_t column = columnOf(i);
        if (broken || column != runColumn) {
            flush();
            if (broken) out.push_back({(x[i - 1] + x[i]) / 2, std::numeric_limits<double>::quiet_NaN()});
            runFirst = low = high = last = i;
            runColumn = column;
            continue;
        }
        if (y[i] < y[low]) low = i;
        if (y[i] > y[high]) high = i;
        last = i;
    }
    if (!whole) flush();
}

} // namespace mirkal::viewer
