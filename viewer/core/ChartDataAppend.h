#pragma once
#include <memory>

#include "ChartData.h"

namespace mirkal::viewer {

// Points of room kept beyond the present ones when a followed selection's
// columns grow: a day of lines every second.
inline constexpr std::size_t kAppendHeadroom = 86400;

// Extends `data`, derived earlier from the first data.size() points of
// `samples` in `mode`, by the points appended to the samples since (a
// followed log's new lines, or the next day's file): the cost is that of
// the new points, not of the whole selection. The result equals
// DeriveChartData of all the samples. Columns shared with the samples are
// shared again, since appending may have moved them.
LoadOutcome AppendChartData(std::shared_ptr<const LogSamples> samples, OffsetMode mode, ChartData& data);

} // namespace mirkal::viewer
