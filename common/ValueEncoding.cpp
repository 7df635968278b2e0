/*
 * Parses and formats the integer and time-of-day values of the settings file. Integers take an
 * optional sign, then decimal digits or a hex prefix with hex digits. Every character is checked
 * before conversion and the result is range-checked. Times are fractions of a day: FormatTimeOfDay
 * writes them and ParseTimeOfDay reads them back through EncodeTime.
 */
#include "common/ValueEncoding.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "common/DateTime.h"

namespace mirkal {
namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<int> ParseDigits(std::string_view text, std::size_t minLen, std::size_t maxLen) {
    // Callers ask for at most two digits, so value cannot overflow.
    if (text.size() < minLen || text.size() > maxLen) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::string_view TrimBlanks(std::string_view text) {
    // Every byte up to and including a space counts as blank, so tabs and CR are trimmed too.
    // Bytes above 127 stay, since the test is unsigned.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<int64_t> ParseInteger64(std::string_view text) {
    bool negative = false;
    // The sign comes before the hex prefix: "-$FF" gives -255, while "$-FF" fails the digit check.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (base == 10 ? (c < '0' || c > '9') : !IsHexDigit(c)) return std::nullopt;
    }
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Negatives allow one more than the int64 maximum, so the smallest int64 value still parses.
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    if (magnitude > limit) return std::nullopt;
    // Subtracting in unsigned arithmetic wraps to the negative value without overflowing a signed
    // negation.
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

std::optional<int32_t> ParseInteger32(std::string_view text) {
    auto value = ParseInteger64(text);
    // The range is checked on the 64-bit value, so "4294967296" gives nothing instead of wrapping.
    if (!value || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

std::string InvalidIntegerMessage(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid integer value";
}

std::string InvalidTimeMessage(std::string_view text) { return "'" + std::string(text) + "' is not a valid time"; }

std::string FormatInteger(int64_t value) { return std::to_string(value); }

std::string FormatBoolean(bool value) { return value ? "1" : "0"; }

std::string FormatTimeOfDay(double fraction) {
    // Only the fractional part counts, rounded to the nearest second. For example, 1.25 gives
    // 06:00:00, and -0.25 (floor -1) gives 18:00:00.
    long long seconds = std::llround((fraction - std::floor(fraction)) * 86400.0);
    // A fraction just below 1 rounds to 86400 seconds, and it is shown as 23:59:59, not 24:00:00.
    if (seconds >= 86400) seconds = 86399;
    auto two = [](long long v) { return PadLeft(std::to_string(v), '0', 2); };
    return two(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
}

std::optional<double> ParseTimeOfDay(std::string_view text) {
    text = TrimBlanks(text);
    const auto first = text.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = text.find(':', first + 1);
    // Hours take one or two digits and minutes exactly two, so "9:05" parses and "9:5" does not. A
    // third colon leaves it in the seconds text, so "09:05:07:" fails.
    auto hours = ParseDigits(text.substr(0, first), 1, 2);
    auto minutes = ParseDigits(text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                     : second - first - 1),
                               2, 2);
    // Without a second colon the seconds are zero.
    std::optional<int> seconds = 0;
    if (second != std::string_view::npos) seconds = ParseDigits(text.substr(second + 1), 2, 2);
    if (!hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 59) return std::nullopt;
    return EncodeTime(*hours, *minutes, *seconds);
}

} // namespace mirkal
