#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace mirkal::config {

struct IntervalEntry {
    std::string_view caption;
    int32_t seconds;
};

// Positions of the "Check interval" list and the seconds they stand for.
inline constexpr std::array<IntervalEntry, 8> kIntervalTable{{
    {"1 minute", 60},
    {"2 minutes", 120},
    {"3 minutes", 180},
    {"5 minutes", 300},
    {"10 minutes", 600},
    {"20 minutes", 1200},
    {"30 minutes", 1800},
    {"1 hour", 3600},
}};

// Any position outside the table, "nothing selected" (-1) included, is 60.
int32_t IndexToInterval(int position);
// Seconds that are not in the table show as the first position.
int IntervalToIndex(int32_t seconds);
// The round-time box is offered from five minutes on.
bool RoundTimeAllowed(int position);

} // namespace mirkal::config
