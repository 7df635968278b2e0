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

    constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
    if (whole) {
        out.push_back({x[first], double(y[first])});
        for (std::size_t i = first + 1; i < end; ++i) {
            if (nextBreak != breaks.end() && *nextBreak == i) {
                out.push_back({(x[i - 1] + x[i]) / 2, kGap});
                ++nextBreak;
            }
            out.push_back({x[i], double(y[i])});
        }
        return;
    }
    const std::int64_t lastColumn = std::int64_t(columns) - 1;
    for (std::size_t i = first; i < end;) {
        // A run: the points of one column up to the next break.
        const std::int64_t column = columnOf(i);
        std::size_t low = i, high = i, j = i + 1;
        if (i >= inFirst && i < inEnd) {
            const std::size_t stop = std::min(nextBreak != breaks.end() ? *nextBreak : end, inEnd);
            for (; j < stop; ++j) {
                if (std::min(lastColumn, std::int64_t((x[j] - keys.lower) * perColumn)) != column) break;
                if (y[j] < y[low]) low = j;
                else if (y[j] > y[high]) high = j;
            }
        }
        std::size_t kept[4] = {i, low, high, j - 1};
        std::sort(kept, kept + 4);
        for (std::size_t k = 0; k < 4; ++k)
            if (k == 0 || kept[k] != kept[k - 1]) out.push_back({x[kept[k]], double(y[kept[k]])});
        if (j < end && nextBreak != breaks.end() && *nextBreak == j) {
            out.push_back({(x[j - 1] + x[j]) / 2, kGap});
            ++nextBreak;
        }
        i = j;
    }
}

} // namespace mirkal::viewer
