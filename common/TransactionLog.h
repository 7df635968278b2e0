#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "CounterSample.h"
#include "DateTime.h"

namespace mirkal {

// Path separator that DataPath gets when it lacks one: "\\" on Windows.
inline constexpr char kPathSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// DataPath with its trailing separator; empty stays empty (relative names).
std::string WithTrailingSeparator(std::string_view directory);

// "dbhost/3050" -> "dbhost"; a name without "/" or beginning with one stays whole.
std::string ServerPart(std::string_view serverName);
// "C:\Data\Employee.gdb" -> "Employee"; "emp.old.gdb" -> "emp.old". Database
// names keep their server's form, so a Windows path splits on "\" here too.
std::string DatabasePart(std::string_view databaseName);
std::string BaseNameBeforeDot(std::string_view path);
std::string BackslashToSlash(std::string_view path);

// dataDir (with separator) + server_database_YYYYMMDD.ext
std::string TransactionLogFileName(std::string_view dataDirWithSeparator, std::string_view serverName,
                                   std::string_view databaseName, int year, int month, int day,
                                   std::string_view extension);

// "hh:mm,oit,ost,oat,next,active" (no line ending).
std::string FormatLogLine(int hour, int minute, const TCounterSample& sample);

} // namespace mirkal
