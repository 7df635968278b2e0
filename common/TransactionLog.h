#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/CounterSample.h"
#include "common/DateTime.h"

namespace mirkal {

// Path separator that DataPath gets when it lacks one: "\\" on Windows.
inline constexpr char kPathSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// DataPath with its trailing separator; empty stays empty (relative names).
std::string WithTrailingSeparator(std::string_view directory);

// How titles and log names call the server of a local attachment (an empty
// ServerName).
inline constexpr std::string_view kLocalServerTitle = "local";

// "dbhost/3050" -> "dbhost"; a name without "/" or beginning with one stays
// whole; an empty name is "local".
std::string ServerPart(std::string_view serverName);
// "C:\Data\Employee.gdb" -> "Employee"; "emp.old.gdb" -> "emp.old". Database
// names keep their server's form, so a Windows path splits on "\" here too.
std::string DatabasePart(std::string_view databaseName);
std::string BaseNameBeforeDot(std::string_view path);
std::string BackslashToSlash(std::string_view path);

// "server_database", the name of a database's daily logs before the date.
std::string LogNameStem(std::string_view serverName, std::string_view databaseName);

// One monitored database of a collector, for naming its logs.
struct LoggedDatabase {
    std::string section; // "DB3"
    std::string serverName;
    std::string databaseName;
};
struct LogNameChoice {
    std::string stem;
    // Why the stem is not the usual one; empty when it is.
    std::string note;
};
// The stem of each database, in the given order: the usual one where it is
// unique; where two would share one (in any case: Windows file names ignore
// it), each gets "-" and eight hex digits of its server and database name
// (and its section, when even those are the same), so that no two write one
// file and each keeps its name every day.
std::vector<LogNameChoice> DistinctLogNameStems(const std::vector<LoggedDatabase>& databases);

// dataDir (with separator) + stem_YYYYMMDD.ext
std::string TransactionLogFileName(std::string_view dataDirWithSeparator, std::string_view stem, int year,
                                   int month, int day, std::string_view extension);
// dataDir (with separator) + server_database_YYYYMMDD.ext
std::string TransactionLogFileName(std::string_view dataDirWithSeparator, std::string_view serverName,
                                   std::string_view databaseName, int year, int month, int day,
                                   std::string_view extension);

// "hh:mm,oit,ost,oat,next,active" (no line ending).
std::string FormatLogLine(int hour, int minute, const TCounterSample& sample);

} // namespace mirkal
