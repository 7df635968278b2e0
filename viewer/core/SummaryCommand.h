#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ActivitySummary.h"

namespace mirkal::viewer {

// mirkalview --summary [--summary-format text|json] [--threshold N] LOG...
struct SummaryOptions {
    bool wanted = false;
    bool json = false;
    std::int64_t threshold = kDefaultGapThreshold;
};

// Takes the summary option at arguments[i], and its value, moving i past
// them. Returns 1 when it took one, 0 when arguments[i] is none of them,
// -1 with a message naming the bad value.
int ParseSummaryOption(const std::vector<std::string>& arguments, std::size_t& i, SummaryOptions& options,
                       std::string& error);

// Prints the summary of each database of `files` to `out`; on failure
// prints the message to `errors` and returns 1, like the exports.
int RunSummary(const std::vector<std::string>& files, const SummaryOptions& options, std::ostream& out,
               std::ostream& errors);

} // namespace mirkal::viewer
