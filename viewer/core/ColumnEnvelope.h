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

// A ColumnEnvelope kept while its series grows: Extend takes the points
// appended since (and the breaks among them) at the cost of those points
// and of the last column's, and leaves what a Fit over the same keys and
// columns would give now.
class GrowingEnvelope {
public:
    void Fit(std::span<const double> x, std::span<const std::int64_t> y, std::span<const std::size_t> breaks,
             AxisRange keys, std::size_t columns);
    // The points of Points() before the returned position are as they were.
    std::size_t Extend(std::span<const double> x, std::span<const std::int64_t> y, std::span<const std::size_t> breaks);

    const std::vector<PlotPoint>& Points() const { return out_; }
    std::vector<PlotPoint>& Points() { return out_; }
    AxisRange Keys() const { return keys_; }
    std::size_t Columns() const { return columns_; }

private:
    // Runs of one column from point `from` on, appended to out_.
    void Take(std::span<const double> x, std::span<const std::int64_t> y, std::span<const std::size_t> breaks,
              std::size_t from);

    AxisRange keys_;
    std::size_t columns_ = 0;
    bool whole_ = true;
    std::size_t inFirst_ = 0, inEnd_ = 0, points_ = 0;
    // Where the last run began, in the points and in out_: the run that
    // points appended later may join.
    std::size_t lastRun_ = 0, lastRunOut_ = 0;
    std::vector<std::size_t> breaks_;
    std::vector<PlotPoint> out_;
};

} // namespace mirkal::viewer
