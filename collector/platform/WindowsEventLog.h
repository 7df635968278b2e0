#pragma once
#include <string>

namespace mirkal {

// An error event in the Windows event log under `source`; the collector's
// last resort when even its error log cannot be written.
void WriteEventLogError(const std::string& source, const std::string& text);

} // namespace mirkal
