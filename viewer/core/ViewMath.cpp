#include "ViewMath.h"

#include <algorithm>
#include <cmath>

namespace mirkal::viewer {

AxisRange ZoomedRange(AxisRange visible, double percent) {
    const double d = (visible.upper - visible.lower) * (percent - 100.0) * 0.01;
    return {visible.lower + d, visible.upper - d};
}

double ClampToRange(double value, AxisRange range) {
    return std::clamp(value, std::min(range.lower, range.upper), std::max(range.lower, range.upper));
}

std::string FloorText(double value) {
    return std::to_string(static_cast<std::int64_t>(std::floor(value)));
}

std::string DifferenceText(double low, double high) {
    return std::to_string(std::llabs(static_cast<std::int64_t>(std::floor(low - high))));
}

} // namespace mirkal::viewer
