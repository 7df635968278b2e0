#pragma once
#include <string>
#include <string_view>

namespace mirkal::viewer {

// The calendar date at the end of a log's base name (..._YYYYMMDD.ext) as a
// date-time value. Returns false with a message naming the bad text.
bool LogFileDate(std::string_view path, double& date, std::string& error);

// A bare log name split into what names its server and database (all before
// the final "_YYYYMMDD", whatever form that takes) and its day as a day count
// (the whole part of a date-time value). False for a name without such an
// ending, a valid date in it and something before it.
bool SplitLogName(std::string_view name, std::string_view& database, int& day);

} // namespace mirkal::viewer
