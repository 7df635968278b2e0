#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ChartData.h"

namespace mirkal::viewer {

// The lowest and highest value of each series over blocks of points, so
// that the values of a span of points are found at the cost of its two
// ends and a block count, not of every point: a year's chart fits its axes
// again at each line a followed log gains.
class SeriesExtent {
public:
    static constexpr std::size_t kBlock = 512;

    void Clear();
    // Takes the points of `data` beyond those taken so far; the points
    // taken before must be unchanged (the series only grew).
    void Extend(const ChartData& data);
    // The lowest and highest value of `series` over points [first, end) of
    // `data`, the series this extent took; false when the span is empty.
    bool Range(const ChartData& data, std::size_t series, std::size_t first, std::size_t end, std::int64_t& low,
               std::int64_t& high) const;

private:
    std::size_t points_ = 0;
    std::array<std::vector<std::int64_t>, kSeriesCount> low_, high_; // by block
};

} // namespace mirkal::viewer
