#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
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
// of the four key phrases and "Sweep interval" is tested on its own, and a
// later line overwrites an earlier value. Throws FirebirdError when a
// counter's number is no integer; an unreadable sweep interval is skipped.
void ApplyHeaderReportLine(std::string_view line, TCounterSample& sample);

// Fills `reply` (zeroed, `size` bytes) with the next isc_info_svc_line answer
// of the service manager; throws FirebirdError on failure.
using ServiceLineQuery = std::function<void(unsigned char* reply, size_t size)>;

// Queries line after line until the output ends and applies each to the
// sample; the sweep interval is the default unless a line names it.
// Counters read before a failure keep their values.
void ReadHeaderReport(const ServiceLineQuery& query, size_t replySize, TCounterSample& sample);

} // namespace mirkal::firebird
