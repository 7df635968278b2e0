/*
 * Converts the settings' day fractions into milliseconds since local midnight, the unit in which
 * DailyWindow compares times.
 */
#include "collector/DailyWindow.h"

#include <cmath>

namespace mirkal {

namespace {
std::chrono::milliseconds FromDayFraction(double fraction) {
    // Rounds to the nearest millisecond, so 0.5 gives 43200000 ms, which is noon.
    return std::chrono::milliseconds(std::llround(fraction * 86400000.0));
}
} // namespace

DailyWindow DailyWindow::FromDayFractions(double startFraction, double endFraction) {
    return {FromDayFraction(startFraction), FromDayFraction(endFraction)};
}

std::chrono::milliseconds DailyWindow::SinceMidnight(const LocalDateTime& t) {
    using namespace std::chrono;
    return hours(t.hour) + minutes(t.minute) + seconds(t.second) + milliseconds(t.millisecond);
}

} // namespace mirkal
