/*
 * Derives the names of a database's daily transaction logs and formats the lines written to them.
 * LogNameStem joins the server part and the database part of the settings' names.
 * DistinctLogNameStems adds a hashed suffix wherever two databases would land on one stem.
 * TransactionLogFileName puts the directory, stem, date and extension together.
 */
#include "common/TransactionLog.h"

#include <charconv>
#include <cstdint>
#include <map>

namespace mirkal {

std::string WithTrailingSeparator(std::string_view directory) {
    std::string dir(directory);
    if (!dir.empty() && dir.back() != kPathSeparator) dir += kPathSeparator;
    return dir;
}

std::string ServerPart(std::string_view serverName) {
    const auto slash = serverName.find('/');
    if (serverName.empty()) return std::string(kLocalServerTitle);
    // A leading slash would leave an empty server part, so a name such as "/3050" is kept whole.
    if (slash == std::string_view::npos || slash == 0) return std::string(serverName);
    return std::string(serverName.substr(0, slash));
}

std::string BackslashToSlash(std::string_view path) {
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string BaseNameBeforeDot(std::string_view path) {
    const auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::string(name.substr(0, name.find('.')));
}

std::string DatabasePart(std::string_view databaseName) {
    const std::string s = BackslashToSlash(databaseName);
    // The last colon drops a drive letter or a "host:" prefix. For example, "C:\Data\Employee.gdb"
    // leaves f = "/Data/Employee.gdb".
    const auto colon = s.rfind(':');
    const std::string f = colon == std::string::npos ? s : s.substr(colon + 1);
    // An absolute path is cut at the first dot of its last component, so "/db/emp.old.gdb" gives
    // "emp". A relative name is cut at its last dot instead.
    if (!f.empty() && f.front() == '/') return BaseNameBeforeDot(s);
    const auto dot = f.rfind('.');
    return dot == std::string::npos ? f : f.substr(0, dot);
}

std::string LogNameStem(std::string_view serverName, std::string_view databaseName) {
    return ServerPart(serverName) + "_" + DatabasePart(databaseName);
}

namespace {

// Only ASCII letters are folded, the same way in every locale, so stems that differ only in case
// count as one.
std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// FNV-1a: the same on every system and in every run.
std::string Hex32Of(std::string_view bytes) {
    uint32_t hash = 2166136261u;
    // The multiplication wraps modulo 2^32, as unsigned arithmetic does, so the result depends
    // only on the bytes.
    for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    static const char digits[] = "0123456789abcdef";
    std::string hex(8, '0');
    // Nibbles are written from the lowest into the last position, giving exactly eight digits with
    // leading zeros.
    for (int i = 7; i >= 0; --i, hash >>= 4) hex[static_cast<size_t>(i)] = digits[hash & 15];
    return hex;
}

} // namespace

std::vector<LogNameChoice> DistinctLogNameStems(const std::vector<LoggedDatabase>& databases) {
    // The first pass counts case-folded stems and exact (server, database) pairs. The second pass
    // chooses a stem for each database in input order.
    std::map<std::string, int> stemUses;
    std::map<std::pair<std::string, std::string>, int> nameUses;
    for (const LoggedDatabase& db : databases) {
        ++stemUses[LowerAscii(LogNameStem(db.serverName, db.databaseName))];
        ++nameUses[{db.serverName, db.databaseName}];
    }
    std::vector<LogNameChoice> choices;
    for (const LoggedDatabase& db : databases) {
        const std::string usual = LogNameStem(db.serverName, db.databaseName);
        if (stemUses[LowerAscii(usual)] < 2) {
            choices.push_back({usual, ""});
            continue;
        }
        std::string key = db.serverName + '\n' + db.databaseName;
        // The section joins the key only when server and database name match exactly. Otherwise
        // the suffix depends on the names alone and survives renumbered sections. For example, DB1
        // "dbhost/3050" with "emp.gdb" and DB2 "dbhost" with "emp.gdb" both make "dbhost_emp".
        // Their names differ, so each becomes "dbhost_emp-" plus the hash of its own names.
        if (nameUses[{db.serverName, db.databaseName}] > 1) key += '\n' + db.section;
        const std::string stem = usual + "-" + Hex32Of(key);
        choices.push_back({stem, "[" + db.section + "] " + (db.serverName.empty() ? std::string(kLocalServerTitle) : db.serverName) +
                                     ", " + db.databaseName + ": another enabled database would share its daily logs " +
                                     usual + "_YYYYMMDD; it writes " + stem + "_YYYYMMDD instead"});
    }
    return choices;
}

std::string TransactionLogFileName(std::string_view dataDirWithSeparator, std::string_view stem, int year,
                                   int month, int day, std::string_view extension) {
    std::string name(dataDirWithSeparator);
    name += stem;
    name += '_';
    name += std::to_string(year);
    // Month and day are padded to two digits and the year is not. Stem "dbhost_emp", month 3, day
    // 7 and "tmd" give "dbhost_emp_YYYY0307.tmd".
    name += PadLeft(std::to_string(month), '0', 2);
    name += PadLeft(std::to_string(day), '0', 2);
    name += '.';
    name += extension;
    return name;
}

std::string TransactionLogFileName(std::string_view dataDirWithSeparator, std::string_view serverName,
                                   std::string_view databaseName, int year, int month, int day,
                                   std::string_view extension) {
    // This overload always uses the usual stem and never the suffix DistinctLogNameStems may
    // choose.
    return TransactionLogFileName(dataDirWithSeparator, LogNameStem(serverName, databaseName), year, month, day,
                                  extension);
}

std::string FormatLogLine(int hour, int minute, const TCounterSample& sample) {
    std::string line = PadLeft(std::to_string(hour), '0', 2) + ":" + PadLeft(std::to_string(minute), '0', 2);
    // The counters are written in this fixed order after the padded time. Hour 9 and minute 5
    // start the line with "09:05".
    for (int64_t v : {sample.OldestInteresting, sample.OldestSnapshot, sample.OldestActive, sample.NextTransaction,
                      sample.ActiveCount}) {
        line += ',';
        line += std::to_string(v);
    }
    return line;
}

} // namespace mirkal
