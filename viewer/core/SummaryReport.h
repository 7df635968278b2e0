#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ActivitySummary.h"

namespace mirkal::viewer {

// The database a daily log belongs to: its file name without the date and
// the extension ("srv_employee" of ".../srv_employee_20080619.tmd").
std::string LogDatabaseName(std::string_view path);

struct DatabaseLogs {
    std::string database;
    std::vector<std::string> files; // by date
};

// The logs of each database, by database name; each database's logs by date.
std::vector<DatabaseLogs> GroupLogsByDatabase(const std::vector<std::string>& paths);

struct DatabaseSummary {
    DatabaseLogs logs;
    ActivitySummary summary;
};

// Reads each database's logs and summarizes the whole of them. Returns
// false with the first read or summary failure.
bool SummarizeLogs(const std::vector<std::string>& paths, std::int64_t threshold,
                   std::vector<DatabaseSummary>& summaries, std::string& error);

// The summary of each database among loaded samples (the window's
// selection may hold several), over `span`, by database name. The samples
// of one database are summarized where they lie; those of several are
// copied apart first. Returns false with the first summary failure.
bool SummarizeByDatabase(const LogSamples& samples, const SummarySpan& span, std::int64_t threshold,
                         std::vector<DatabaseSummary>& summaries, std::string& error);

// Plain text for a reader; JSON (an array, one object per database, times
// as "YYYY-MM-DD hh:mm", exact integers) for a script.
void WriteSummaryText(std::ostream& out, const std::vector<DatabaseSummary>& summaries);
void WriteSummaryJson(std::ostream& out, const std::vector<DatabaseSummary>& summaries);

// "2 d 3 h 05 min", "1 h 00 min", "25 min".
std::string DurationText(std::int64_t minutes);

} // namespace mirkal::viewer
