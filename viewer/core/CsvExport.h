#pragma once
#include <ostream>

#include "ChartData.h"

namespace mirkal::viewer {

// One row per point: date-time (ISO, for scripts), the point's label, the
// six values in series order and the mark of "Oldest".
void WriteCsv(std::ostream& out, const ChartData& data, OffsetMode mode);

} // namespace mirkal::viewer
