#pragma once
#include <ostream>

#include "ChartData.h"
#include "ViewState.h"

namespace mirkal::viewer {

// One row per point: date-time (ISO, for scripts), the point's label, the
// six values in series order and the mark of "Oldest".
void WriteCsv(std::ostream& out, const ChartData& data, OffsetMode mode);
// The same for a selection; with several databases a first column names the
// database ("server:database") of each row, and each database's rows stay
// together, in time order of their own.
void WriteCsv(std::ostream& out, const std::vector<DatabaseView>& databases, OffsetMode mode);

} // namespace mirkal::viewer
