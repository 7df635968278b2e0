/*
 * Converts between positions of the check-interval list and seconds, and parses, checks and
 * captions intervals typed as text. Positions index kIntervalTable, and any position or value
 * outside it falls back to the first entry. Typed text goes through ParseIntervalText, and
 * IntervalProblem turns that result into the message the window shows. IntervalInUse gives the
 * interval the collector actually samples at for a stored value.
 */
#include "IntervalTable.h"

#include <limits>

#include "common/ValueEncoding.h"

namespace mirkal::config {

int32_t IndexToInterval(int position) {
    // Any position outside 0..7 gives the first entry's seconds: -1 and 8 both give 60.
    if (position < 0 || position >= static_cast<int>(kIntervalTable.size())) return kIntervalTable[0].seconds;
    return kIntervalTable[static_cast<std::size_t>(position)].seconds;
}

int IntervalToIndex(int32_t seconds) {
    // A linear search for an exact match, so 90 or 240 seconds, which are not in the table, give
    // position 0.
    for (std::size_t i = 0; i < kIntervalTable.size(); ++i)
        if (kIntervalTable[i].seconds == seconds) return static_cast<int>(i);
    return 0;
}

// Positions 3 and up are allowed, which is 300 seconds and longer in the table.
bool RoundTimeAllowed(int position) { return position > 2; }

// Compares against the fourth entry (300), so this also works for typed values that are not in the
// table: 240 gives false, 420 gives true.
bool RoundTimeAllowedAt(int32_t seconds) { return seconds >= kIntervalTable[3].seconds; }

// For example, a stored 20 becomes 60, while 30 and 90 stay as they are.
int32_t IntervalInUse(int32_t seconds) { return seconds < kShortestInterval ? kIntervalTable[0].seconds : seconds; }

std::string IntervalCaption(int32_t seconds) {
    auto count = [](int32_t n, const char* unit) { return std::to_string(n) + " " + unit + (n == 1 ? "" : "s"); };
    // The seconds > 0 test keeps 0 out of the hour and minute branches, so 0 shows as "0 seconds".
    // 7200 gives "2 hours", 120 gives "2 minutes" and 90 gives "90 seconds".
    if (seconds > 0 && seconds % 3600 == 0) return count(seconds / 3600, "hour");
    if (seconds > 0 && seconds % 60 == 0) return count(seconds / 60, "minute");
    return count(seconds, "second");
}

std::optional<int32_t> ParseIntervalText(std::string_view text) {
    text = TrimBlanks(text);
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // At most nine digits, so std::stoll and the product below stay far inside int64_t.
    // "1234567890" is refused here. A leading sign counts as no digits.
    if (digits == 0 || digits > 9) return std::nullopt;
    const int64_t number = std::stoll(std::string(text.substr(0, digits)));
    std::string unit(TrimBlanks(text.substr(digits)));
    for (char& c : unit)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    int64_t factor = 0;
    if (unit.empty() || unit == "s" || unit == "sec" || unit == "second" || unit == "seconds") factor = 1;
    if (unit == "m" || unit == "min" || unit == "minute" || unit == "minutes") factor = 60;
    if (unit == "h" || unit == "hour" || unit == "hours") factor = 3600;
    // A unit that matches none of the names leaves factor 0 and is refused. "7 minutes" gives 7 *
    // 60 = 420, and "999999 h" exceeds the int32_t range and is refused.
    if (factor == 0 || number * factor > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(number * factor);
}

std::optional<std::string> IntervalProblem(std::string_view text) {
    const auto seconds = ParseIntervalText(text);
    // Quotes at most the first 40 characters of the text exactly as typed, before any trimming.
    const std::string quoted = "'" + std::string(text.substr(0, 40)) + "'";
    if (!seconds)
        return quoted + " is not a check interval: type seconds, minutes or hours, such as 90 seconds or 7 minutes";
    // Text that parses but is too short, such as "20", gets this message: 20 < 30.
    if (*seconds < kShortestInterval)
        return quoted + " is shorter than " + std::to_string(kShortestInterval) +
               " seconds, the shortest interval the collector samples at";
    return std::nullopt;
}

} // namespace mirkal::config
