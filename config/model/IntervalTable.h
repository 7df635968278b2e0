#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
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
bool RoundTimeAllowedAt(int32_t seconds);

// The collector samples no faster than this; a shorter interval it replaces
// by a minute.
inline constexpr int32_t kShortestInterval = 30;
// What the collector samples at for a stored interval.
int32_t IntervalInUse(int32_t seconds);
// "1 minute", "15 minutes", "2 hours", "90 seconds".
std::string IntervalCaption(int32_t seconds);
// A typed interval: a number of seconds alone, or followed by second(s),
// minute(s) or hour(s) ("7 minutes", "900", "1 hour"). None for anything else.
std::optional<int32_t> ParseIntervalText(std::string_view text);
// Why a typed interval cannot be stored; none when it can.
std::optional<std::string> IntervalProblem(std::string_view text);

} // namespace mirkal::config
