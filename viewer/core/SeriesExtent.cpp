/*
 * Keeps each series' lowest and highest value per 512-point block, and Extend updates them as the
 * series grows; a shorter series rebuilds from zero. Range combines the stored blocks inside a
 * span with a scan of the points at its two ends, so it needs the same data that Extend last took.
 */
#include "SeriesExtent.h"

#include <algorithm>
#include <utility>

namespace mirkal::viewer {

namespace {

// Branch-free over two lanes: a year's six series are taken at each load,
// and std::minmax_element's branches cost three times as much.
std::pair<std::int64_t, std::int64_t> BlockRange(const std::int64_t* y, std::size_t n) {
    // The two lanes keep neighbouring points independent. y[0] is read first, so n must be at
    // least 1.
    std::int64_t low0 = y[0], low1 = y[0], high0 = y[0], high1 = y[0];
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const std::int64_t a = y[i], b = y[i + 1];
        low0 = a < low0 ? a : low0;
        high0 = a > high0 ? a : high0;
        low1 = b < low1 ? b : low1;
        high1 = b > high1 ? b : high1;
    }
    if (i < n) {
        low0 = std::min(low0, y[i]);
        high0 = std::max(high0, y[i]);
    }
    return {std::min(low0, low1), std::max(high0, high1)};
}

} // namespace

void SeriesExtent::Clear() {
    points_ = 0;
    for (auto& blocks : low_) blocks.clear();
    for (auto& blocks : high_) blocks.clear();
}

void SeriesExtent::Extend(const ChartData& data) {
    const std::size_t n = data.size();
    // A shorter series cannot be the one taken before, grown, so all blocks restart.
    if (n < points_) Clear(); // taken from other series
    // The last block taken may have been partial: it is taken again whole.
    for (std::size_t block = points_ / kBlock; block * kBlock < n; ++block) {
        const std::size_t first = block * kBlock, end = std::min(n, first + kBlock);
        for (std::size_t s = 0; s < kSeriesCount; ++s) {
            const auto& y = data.y[s];
            const auto [low, high] = BlockRange(&y[first], end - first);
            low_[s].resize(block + 1);
            high_[s].resize(block + 1);
            low_[s][block] = low;
            high_[s][block] = high;
        }
    }
    points_ = n;
}

bool SeriesExtent::Range(const ChartData& data, std::size_t series, std::size_t first, std::size_t end,
                         std::int64_t& low, std::int64_t& high) const {
    // Points past those taken have no blocks, so the span is clipped to them.
    end = std::min(end, points_);
    if (first >= end) return false;
    const auto& y = data.y[series];
    low = high = y[first];
    const auto take = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            low = std::min(low, y[i]);
            high = std::max(high, y[i]);
        }
    };
    // This picks the blocks that lie wholly inside [first, end): first rounds up and end rounds
    // down. For first 100 and end 1500, firstWhole is 1 and endWhole is 2, so block 1 (points 512
    // to 1023) is read from the store, and points 100 to 511 and 1024 to 1499 are scanned
    // directly.
    const std::size_t firstWhole = (first + kBlock - 1) / kBlock, endWhole = end / kBlock;
    // No whole block lies inside the span, so every point is scanned.
    if (firstWhole >= endWhole) {
        take(first, end);
        return true;
    }
    take(first, firstWhole * kBlock);
    for (std::size_t block = firstWhole; block < endWhole; ++block) {
        low = std::min(low, low_[series][block]);
        high = std::max(high, high_[series][block]);
    }
    take(endWhole * kBlock, end);
    return true;
}

} // namespace mirkal::viewer
