#pragma once
#include <string>
#include <vector>

#include "ChartData.h"
#include "ViewState.h"

namespace mirkal::viewer {

// What a printed or exported chart belongs to: the server and database of
// the logs (taken from their names, server_database_YYYYMMDD.ext) and the
// dates of the points, for example "srv, employee: 2008-06-19 - 2008-06-20".
std::string ChartTitleText(const std::vector<std::string>& paths, const ChartData& data);
// The same for every database of a view.
std::string ChartTitleText(const ViewState& state);

} // namespace mirkal::viewer
