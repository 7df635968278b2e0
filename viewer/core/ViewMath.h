#pragma once
#include <cstdint>
#include <string>

namespace mirkal::viewer {

struct AxisRange {
    double lower = 0;
    double upper = 0;
    bool operator==(const AxisRange&) const = default;
};

// Zoom by percentage: each end moves inward by (percent - 100) % of the
// visible range, so 110 leaves 80 % and 90 gives 120 %.
AxisRange ZoomedRange(AxisRange visible, double percent);

double ClampToRange(double value, AxisRange range);

// Decimal text of the value rounded down.
std::string FloorText(double value);
// Distance between two transaction lines: the signed difference rounded
// down, then without its sign (1000.5 and 1200.2 are 200 apart).
std::string DifferenceText(double low, double high);

} // namespace mirkal::viewer
