#pragma once
#include <string>
#include <vector>

namespace mirkal::viewer {

struct TimeTick {
    double at = 0; // date-time value
    std::string label;
    bool operator==(const TimeTick&) const = default;
};

// Ticks of the time axis over [lower, upper] (date-time values), at most
// `capacity` of them, at round steps chosen by the span: minutes, hours,
// days, weeks (Mondays), months or years. A label carries the date wherever
// the day differs from the tick before, so every day can be told; the
// others show the time only.
std::vector<TimeTick> TimeTicks(double lower, double upper, int capacity);

} // namespace mirkal::viewer
