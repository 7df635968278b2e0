#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirkal {

// Optional sign and decimal digits, or "$", "0x", "0X" and hex digits.
// Anything else, or a value outside the type, gives nothing.
std::optional<int64_t> ParseInteger64(std::string_view text);
std::optional<int32_t> ParseInteger32(std::string_view text);

std::string FormatInteger(int64_t value);
std::string FormatBoolean(bool value);

// Times of day are fractions of a day. Written "hh:mm:ss"; read "h:mm" or
// "hh:mm:ss" (hours 0..23); anything else gives nothing.
std::string FormatTimeOfDay(double fraction);
std::optional<double> ParseTimeOfDay(std::string_view text);

// The messages for a text that is no integer, or no time of day; they name
// the text.
std::string InvalidIntegerMessage(std::string_view text);
std::string InvalidTimeMessage(std::string_view text);

// Blanks and control characters removed from both ends.
std::string_view TrimBlanks(std::string_view text);

} // namespace mirkal
