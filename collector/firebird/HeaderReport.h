#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "CounterSample.h"

namespace mirkal::firebird {

// The text of line right after the first `after` and right before the first
// `before` (or to the end when `before` is empty), trimmed of blanks and
// control characters. Empty when `after` is missing. Case-sensitive.
std::string TextBetween(std::string_view after, std::string_view before, std::string_view line);

// Optional sign and decimal digits, nothing else; a FirebirdError naming the
// text otherwise.
int64_t ParseReportInteger(std::string_view text);

// Takes one line of the header-page statistics report into the sample: each
// of the four key phrases is tested on its own, and a later line overwrites
// an earlier value. Throws FirebirdError when the number is no integer.
void ApplyHeaderReportLine(std::string_view line, TCounterSample& sample);

} // namespace mirkal::firebird
