/*
 * Axis arithmetic and number text for the viewer: it zooms a range by a percentage, clamps values
 * into a range whose ends may come in either order, and prints values rounded down as integer
 * text.
 */
#include "ViewMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mirkal::viewer {

AxisRange ZoomedRange(AxisRange visible, double percent) {
    // A percent below 100 makes d negative and widens the range, so 0..100 at 90 gives -10..110.
    const double d = (visible.upper - visible.lower) * (percent - 100.0) * 0.01;
    return {visible.lower + d, visible.upper - d};
}

double ClampToRange(double value, AxisRange range) {
    // std::clamp needs its bounds in order, so the ends are sorted first.
    return std::clamp(value, std::min(range.lower, range.upper), std::max(range.lower, range.upper));
}

std::string FloorText(double value) {
    const double whole = std::floor(value);
    // Within 64 bits the integer text; beyond, the double's own digits
    // rather than a wrapped conversion.
    if (whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)
        return std::to_string(static_cast<std::int64_t>(whole));
    // NaN fails both comparisons above and also reaches this line.
    if (!std::isfinite(whole)) return whole > 0 ? "inf" : whole < 0 ? "-inf" : "nan";
    // The largest finite double has 309 integer digits, which fits here.
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", whole);
    return text;
}

std::string DifferenceText(double low, double high) {
    // Rounding down comes before the sign is dropped, so swapped ends differ: 1200.2 and 1000.5
    // give 199.
    return FloorText(std::abs(std::floor(low - high)));
}

} // namespace mirkal::viewer
