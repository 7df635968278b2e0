#pragma once
#include <string>
#include <string_view>

namespace mirkal::viewer {

// The calendar date at the end of a log's base name (..._YYYYMMDD.ext) as a
// date-time value. Returns false with a message naming the bad text.
bool LogFileDate(std::string_view path, double& date, std::string& error);

} // namespace mirkal::viewer
