/*
 * Builds per-database activity summaries from daily log files and prints them as text or JSON.
 * Paths are grouped by the database name taken from each file name, and each group is sorted by
 * date, read into one reused LogSamples and summarized. SummarizeByDatabase does the same for
 * samples already loaded, copying each database's points apart when several share them. The
 * writers only read the resulting DatabaseSummary list, which is in database-name order because it
 * comes from a std::map.
 */
#include "SummaryReport.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "common/DateTime.h"
#include "LocalZone.h"
#include "TransactionLogLoader.h"

namespace mirkal::viewer {

namespace {

// Prints fixed two decimals, so 2.5 gives "2.50"; snprintf truncates rather than overruns the
// buffer.
std::string Decimal(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A JSON string of 8-bit text: quotes, backslashes and control bytes
// escaped, every other byte as it is.
std::string JsonString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

std::string JsonTime(double value) { return JsonString(IsoDateTime(value)); }

void WriteCrossing(std::ostream& out, const char* what, const ActivitySummary& s,
                   const std::optional<ThresholdCrossing>& crossing) {
    // The threshold comes from the summary rather than a parameter, so both crossings print the
    // same one.
    out << "  " << what << " above " << s.threshold << ": ";
    // A missing crossing prints never; otherwise atSpanStart picks "already at" over "first at".
    if (!crossing) out << "never\n";
    else
        out << (crossing->atSpanStart ? "already at " : "first at ") << IsoDateTime(crossing->at) << " (" << crossing->value
            << ")\n";
}

void WriteLargest(std::ostream& out, const char* what, const std::optional<LargestGap>& gap) {
    // An absent gap prints no line at all, unlike a missing crossing.
    if (gap) out << "  Largest " << what << ": " << gap->value << " at " << IsoDateTime(gap->at) << '\n';
}

} // namespace

std::string LogDatabaseName(std::string_view path) {
    std::string_view name = path;
    // Both separators count, so Windows and POSIX paths give the same name.
    if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // Only the last dot is removed, so "a.b.tmd" keeps "a.b".
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    // An underscore followed by eight final characters is taken as the date.
    // "srv_employee_20080619" has '_' at size minus 9 and becomes "srv_employee". The eight
    // characters are not checked to be digits.
    if (name.size() >= 9 && name[name.size() - 9] == '_') name = name.substr(0, name.size() - 9);
    return std::string(name);
}

std::vector<DatabaseLogs> GroupLogsByDatabase(const std::vector<std::string>& paths) {
    std::map<std::string, std::vector<std::string>> byName;
    // The std::map keeps groups in name order and merges the paths of one database however they
    // were passed.
    for (const std::string& path : paths) byName[LogDatabaseName(path)].push_back(path);
    std::vector<DatabaseLogs> groups;
    // SortedByDate orders the files by the date in each name and keeps the given order for equal
    // dates.
    for (auto& [name, files] : byName) groups.push_back({name, SortedByDate(std::move(files))});
    return groups;
}

bool SummarizeLogs(const std::vector<std::string>& paths, std::int64_t threshold,
                   std::vector<DatabaseSummary>& summaries, std::string& error) {
    // Cleared first, so a failure part-way leaves only the databases done before it.
    summaries.clear();
    // One LogSamples serves every database; ReadLogSamples clears it on each call, so each group
    // starts empty.
    LogSamples samples;
    for (DatabaseLogs& logs : GroupLogsByDatabase(paths)) {
        ReadLogSamples(logs.files, samples);
        if (samples.error) {
            error = *samples.error;
            return false;
        }
        // The whole of each group is summarized, with a default-constructed span.
        SummaryOutcome outcome = SummarizeActivity(samples, {}, threshold);
        if (outcome.error) {
            error = *outcome.error;
            return false;
        }
        // logs is moved out of the group vector, which is not used again.
        summaries.push_back({std::move(logs), std::move(outcome.summary)});
    }
    return true;
}

namespace {

// The points of the given files of `samples`, in their order.
void CopyFiles(const LogSamples& samples, const std::vector<std::size_t>& files, LogSamples& copy) {
    // Clears the target, so a reused copy holds only this database.
    copy.clear();
    for (const std::size_t f : files) {
        const std::size_t first = samples.files[f].firstPoint;
        // A file's points run to the next file's first point, or to the end for the last file.
        const std::size_t end = f + 1 < samples.files.size() ? samples.files[f + 1].firstPoint : samples.size();
        // firstPoint is rebased to where this file's points start in the copy.
        copy.files.push_back({samples.files[f].path, copy.size(), samples.files[f].complete});
        copy.x.insert(copy.x.end(), samples.x.begin() + first, samples.x.begin() + end);
        for (std::size_t c = 0; c < kCounterCount; ++c)
            copy.counters[c].insert(copy.counters[c].end(), samples.counters[c].begin() + first,
                                    samples.counters[c].begin() + end);
        copy.line.insert(copy.line.end(), samples.line.begin() + first, samples.line.begin() + end);
    }
}

} // namespace

bool SummarizeByDatabase(const LogSamples& samples, const SummarySpan& span, std::int64_t threshold,
                         std::vector<DatabaseSummary>& summaries, std::string& error) {
    summaries.clear();
    std::map<std::string, std::vector<std::size_t>> byName;
    // Files are grouped by index, so each database keeps its files in their loaded order rather
    // than sorting them by date.
    for (std::size_t f = 0; f < samples.files.size(); ++f) byName[LogDatabaseName(samples.files[f].path)].push_back(f);
    LogSamples copy;
    for (const auto& [name, files] : byName) {
        DatabaseSummary entry;
        entry.logs.database = name;
        for (const std::size_t f : files) entry.logs.files.push_back(samples.files[f].path);
        // With one database the samples are summarized in place, which saves a copy of every
        // column.
        const bool alone = byName.size() == 1;
        // copy is reused across databases, and CopyFiles clears it each time.
        if (!alone) CopyFiles(samples, files, copy);
        SummaryOutcome outcome = SummarizeActivity(alone ? samples : copy, span, threshold);
        if (outcome.error) {
            error = *outcome.error;
            return false;
        }
        entry.summary = std::move(outcome.summary);
        summaries.push_back(std::move(entry));
    }
    return true;
}

std::string DurationText(std::int64_t minutes) {
    // For 3065 minutes, days is 2, hours is 185 / 60 = 3 and rest is 5, printed as "2 d 3 h 05
    // min".
    const std::int64_t days = minutes / 1440, hours = minutes % 1440 / 60, rest = minutes % 60;
    char text[64];
    // Leading zero units are dropped; minutes are padded to two digits only when a larger unit
    // precedes them.
    if (days) std::snprintf(text, sizeof text, "%lld d %lld h %02lld min", (long long)days, (long long)hours, (long long)rest);
    else if (hours) std::snprintf(text, sizeof text, "%lld h %02lld min", (long long)hours, (long long)rest);
    else std::snprintf(text, sizeof text, "%lld min", (long long)rest);
    return text;
}

void WriteSummaryText(std::ostream& out, const std::vector<DatabaseSummary>& summaries) {
    for (const DatabaseSummary& entry : summaries) {
        const ActivitySummary& s = entry.summary;
        // One header line per database; a database with no samples gets only this line and a blank
        // one.
        out << entry.logs.database << ": " << entry.logs.files.size() << (entry.logs.files.size() == 1 ? " log, " : " logs, ")
            << s.samples << " samples";
        if (s.samples == 0) {
            out << "\n\n";
            continue;
        }
        out << " from " << IsoDateTime(s.first) << " to " << IsoDateTime(s.last);
        // A zero usual step is left out of the line.
        if (s.usualStepMinutes) out << ", usual step " << DurationText(s.usualStepMinutes);
        out << '\n';
        out << "  Longest stall of the oldest active transaction: ";
        if (const auto& stall = s.longestStall)
            out << IsoDateTime(stall->from) << " to " << IsoDateTime(stall->to) << " (" << DurationText(stall->minutes)
                << ", " << stall->samples << " samples), oldest active " << stall->oldestActive << ", " << stall->transactionsStarted
                << " transactions started meanwhile\n";
        else
            out << "none\n";
        WriteLargest(out, "Next - oldest active", s.largestActiveGap);
        WriteLargest(out, "oldest snapshot - oldest interesting", s.largestGarbageGap);
        const StartedTransactions& t = s.started;
        // Within one minute there is no mean per minute to give.
        const auto mean = [&t](double value) { return t.spanMinutes ? "mean " + Decimal(value) + ", " : std::string(); };
        // Peaks and their times are printed even when the means are left out.
        out << "  Transactions started: " << t.total << "; per minute " << mean(t.meanPerMinute) << "peak "
            << t.peakPerMinute << " at " << IsoDateTime(t.peakMinute) << "; per hour " << mean(t.meanPerHour) << "peak "
            << t.peakPerHour << " at " << IsoDateTime(t.peakHour) << '\n';
        out << "  Marks: " << s.marks.size() << '\n';
        // Each mark shows its time, its text and the oldest interesting value stored with it.
        for (const SummaryMark& mark : s.marks)
            out << "    " << IsoDateTime(mark.at) << ' ' << MarkText(mark.mark) << " (oldest interesting " << mark.oldest
                << ")\n";
        out << "  Collection gaps: " << s.collectionGaps.size() << '\n';
        for (const CollectionGap& gap : s.collectionGaps)
            out << "    " << IsoDateTime(gap.from) << " to " << IsoDateTime(gap.to) << " (" << DurationText(gap.minutes)
                << ")\n";
        // Crossings come last, both measured against the summary's threshold.
        WriteCrossing(out, "Next - oldest interesting", s, s.sweepGapCrossing);
        WriteCrossing(out, "Oldest snapshot - oldest interesting", s, s.snapshotGapCrossing);
        out << '\n';
    }
}

void WriteSummaryJson(std::ostream& out, const std::vector<DatabaseSummary>& summaries) {
    // These lambdas write straight to out and print JSON null for an absent value.
    const auto largest = [&out](const std::optional<LargestGap>& gap) {
        if (!gap) out << "null";
        else out << "{\"value\": " << gap->value << ", \"at\": " << JsonTime(gap->at) << '}';
    };
    const auto crossing = [&out](const std::optional<ThresholdCrossing>& c) {
        if (!c) out << "null";
        else
            out << "{\"at\": " << JsonTime(c->at) << ", \"value\": " << c->value
                << ", \"atSpanStart\": " << (c->atSpanStart ? "true" : "false") << '}';
    };
    // Each entry starts on its own line, so the array closes with "\n]\n".
    out << '[';
    for (std::size_t d = 0; d < summaries.size(); ++d) {
        const DatabaseSummary& entry = summaries[d];
        const ActivitySummary& s = entry.summary;
        // The comma goes before every entry but the first.
        out << (d ? ",\n " : "\n ") << "{\"database\": " << JsonString(entry.logs.database) << ", \"files\": [";
        for (std::size_t f = 0; f < entry.logs.files.size(); ++f) out << (f ? ", " : "") << JsonString(entry.logs.files[f]);
        out << "],\n  \"samples\": " << s.samples;
        // first and last are left out when there are no samples, while usualStepMinutes is always
        // written.
        if (s.samples) out << ", \"first\": " << JsonTime(s.first) << ", \"last\": " << JsonTime(s.last);
        out << ", \"usualStepMinutes\": " << s.usualStepMinutes << ",\n  \"longestStall\": ";
        if (const auto& stall = s.longestStall)
            out << "{\"from\": " << JsonTime(stall->from) << ", \"to\": " << JsonTime(stall->to)
                << ", \"minutes\": " << stall->minutes << ", \"samples\": " << stall->samples << ", \"oldestActive\": " << stall->oldestActive
                << ", \"transactionsStarted\": " << stall->transactionsStarted << '}';
        else
            out << "null";
        out << ",\n  \"largestNextMinusOldestActive\": ";
        largest(s.largestActiveGap);
        out << ",\n  \"largestSnapshotMinusOldestInteresting\": ";
        largest(s.largestGarbageGap);
        const StartedTransactions& t = s.started;
        // Means are null when spanMinutes is zero, and peak times are null without samples, so
        // readers must check for null.
        out << ",\n  \"transactionsStarted\": {\"total\": " << t.total << ", \"spanMinutes\": " << t.spanMinutes
            << ", \"meanPerMinute\": " << (t.spanMinutes ? Decimal(t.meanPerMinute) : "null")
            << ", \"meanPerHour\": " << (t.spanMinutes ? Decimal(t.meanPerHour) : "null")
            << ", \"peakPerMinute\": " << t.peakPerMinute << ", \"peakMinute\": " << (s.samples ? JsonTime(t.peakMinute) : "null")
            << ", \"peakPerHour\": " << t.peakPerHour << ", \"peakHour\": " << (s.samples ? JsonTime(t.peakHour) : "null")
            << "},\n  \"marks\": [";
        // Marks and collection gaps are written inline, with a comma before each but the first.
        for (std::size_t m = 0; m < s.marks.size(); ++m)
            out << (m ? ", " : "") << "{\"at\": " << JsonTime(s.marks[m].at) << ", \"mark\": "
                << JsonString(MarkText(s.marks[m].mark)) << ", \"oldestInteresting\": " << s.marks[m].oldest << '}';
        out << "],\n  \"collectionGaps\": [";
        for (std::size_t g = 0; g < s.collectionGaps.size(); ++g)
            out << (g ? ", " : "") << "{\"from\": " << JsonTime(s.collectionGaps[g].from) << ", \"to\": "
                << JsonTime(s.collectionGaps[g].to) << ", \"minutes\": " << s.collectionGaps[g].minutes << '}';
        // The threshold is written once per database, since both crossings are measured against
        // it.
        out << "],\n  \"threshold\": " << s.threshold << ",\n  \"nextMinusOldestInterestingAbove\": ";
        crossing(s.sweepGapCrossing);
        out << ",\n  \"snapshotMinusOldestInterestingAbove\": ";
        crossing(s.snapshotGapCrossing);
        out << '}';
    }
    out << "\n]\n";
}

} // namespace mirkal::viewer
