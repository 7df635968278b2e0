#pragma once
#include <string>
#include <vector>

#include "ChartData.h"

namespace mirkal::viewer {

// What a printed or exported chart belongs to: the server and database of
// the logs (taken from their names, server_database_YYYYMMDD.ext) and the
// dates of the points, for example "srv, employee: 2008-06-19 - 2008-06-20".
std::string ChartTitleText(const std::vector<std::string>& paths, const ChartData& data);

} // namespace mirkal::viewer
