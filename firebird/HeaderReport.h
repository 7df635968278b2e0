#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/CounterSample.h"
#include "common/Outcome.h"

namespace mirkal::firebird {

// The text of line right after the first `after` and right before the first
// `before` (or to the end when `before` is empty), trimmed of blanks and
// control characters. Empty when `after` is missing. Case-sensitive.
std::string TextBetween(std::string_view after, std::string_view before, std::string_view line);

// Optional sign and decimal digits, nothing else; a failure naming the text
// otherwise.
Outcome<int64_t> ParseReportInteger(std::string_view text);

// Takes one line of the header-page statistics report into the sample: each
// of the four key phrases and "Sweep interval" is tested on its own, and a
// later line overwrites an earlier value. Fails when a counter's number is
// no integer; an unreadable sweep interval is skipped.
Status ApplyHeaderReportLine(std::string_view line, TCounterSample& sample);

// Fills `reply` (zeroed, `size` bytes) with the next isc_info_svc_line answer
// of the service manager, or says why it could not.
using ServiceLineQuery = std::function<Status(unsigned char* reply, size_t size)>;

// Queries line after line until the output ends and applies each to the
// counters; the sweep interval is the default unless a line names it.
// Counters read before a failure come with it.
Outcome<TCounterSample> ReadHeaderReport(const ServiceLineQuery& query, size_t replySize);

} // namespace mirkal::firebird
