#pragma once
#include <chrono>

#include "common/DateTime.h"

namespace mirkal {

// The part of each day in which a database is sampled, to the millisecond
// of the day; both ends are in it.
struct DailyWindow {
    std::chrono::milliseconds start{0};
    std::chrono::milliseconds end{0};

    // From the day fractions (0.5 is noon) that the settings keep.
    static DailyWindow FromDayFractions(double startFraction, double endFraction);
    static std::chrono::milliseconds SinceMidnight(const LocalDateTime& t);
    bool BeforeStart(const LocalDateTime& t) const { return SinceMidnight(t) < start; }
    bool AfterEnd(const LocalDateTime& t) const { return SinceMidnight(t) > end; }
};

} // namespace mirkal
