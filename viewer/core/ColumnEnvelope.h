#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ViewMath.h"

namespace mirkal::viewer {

struct PlotPoint {
    double key;
    double value; // NaN: a gap in the line
};

// What a plot `columns` pixels wide over the times `keys` can show of a
// series: `x` ascending, `breaks` the ascending points that follow a gap.
// Of the points between two breaks that fall in one column it keeps the
// first, the lowest, the highest and the last, in their order, at their own
// times; of those beyond the range only the nearest on each side, which the
// line comes from. A gap (NaN) stands at the middle of each break drawn.
// A series with fewer points in view than columns is kept whole.
void ColumnEnvelope(std::span<const double> x, std::span<const std::int64_t> y, std::span<const std::size_t> breaks,
                    AxisRange keys, std::size_t columns, std::vector<PlotPoint>& out);

} // namespace mirkal::viewer
