/*
 * Converts between the settings file and the in-memory Configuration. LoadConfiguration reads the
 * common values and every scanned database section into a tree, and keeps a baseline: the file
 * text, the common page, and each database's section and record. SaveConfiguration reads the file
 * again and refuses when its text differs from the baseline, unless told to overwrite. It then
 * replays the edits onto a file made from the baseline text through ApplyConfiguration and writes
 * the result atomically. ApplyConfiguration checks all values first, then writes only keys that
 * differ from the baseline, renumbers sections when NumberSections requires it, and builds the
 * next baseline.
 */
#include "ConfigurationStore.h"

#include <algorithm>

#include "common/Settings.h"
#include "common/SettingsKeys.h"
#include "common/ValueEncoding.h"

namespace mirkal::config {
namespace {

// Numbers of the sections the databases are to have, by node.
using Numbering = std::map<NodeId, int>;

// Orders the nodes by section number; the sort is stable, so ties keep the map's node-id order.
// Example: {5:3, 7:1, 9:2} gives 7, 9, 5.
std::vector<NodeId> BySection(const Numbering& numbers) {
    std::vector<NodeId> nodes;
    for (const auto& [id, number] : numbers) nodes.push_back(id);
    std::stable_sort(nodes.begin(), nodes.end(), [&](NodeId a, NodeId b) { return numbers.at(a) < numbers.at(b); });
    return nodes;
}

// The order of databases that a load of sections so numbered shows: servers
// as their names first occur, under each its databases by section.
std::vector<NodeId> OrderOnLoad(const DatabaseTree& tree, const Numbering& numbers) {
    // A vector keeps servers in the order of their first database. Names match without regard to
    // ASCII case, so 'Srv' and 'SRV' form one group. Example: A on srv1, B on srv2, C on SRV1
    // gives A, C, B.
    std::vector<std::pair<std::string, std::vector<NodeId>>> servers;
    for (NodeId id : BySection(numbers)) {
        const std::string& name = tree.Record(id)->ServerName;
        auto server = std::find_if(servers.begin(), servers.end(),
                                   [&](const auto& s) { return EqualsIgnoreAsciiCase(s.first, name); });
        if (server == servers.end()) server = servers.insert(servers.end(), {name, {}});
        server->second.push_back(id);
    }
    std::vector<NodeId> order;
    for (const auto& server : servers) order.insert(order.end(), server.second.begin(), server.second.end());
    return order;
}

// Returns 0 when no database in order is enabled; callers treat 0 as no node.
NodeId FirstEnabled(const DatabaseTree& tree, const std::vector<NodeId>& order) {
    const auto it = std::find_if(order.begin(), order.end(), [&](NodeId id) { return tree.Record(id)->Enabled; });
    return it == order.end() ? 0 : *it;
}

// Kept sections keep their numbers and new ones follow the highest. Only
// when a load would then show another order than the tree (a level sorted
// by a rename), or a number passes the collector's range, are the sections
// numbered afresh in the tree's order; the database the collector samples
// first stays first among the enabled ones.
Numbering NumberSections(const DatabaseTree& tree, const FileBaseline& base) {
    const std::vector<NodeId> order = tree.DatabasesInOrder();
    Numbering numbers;
    int highest = 0;
    for (NodeId id : order)
        if (const auto stored = base.databases.find(id); stored != base.databases.end()) {
            numbers[id] = stored->second.section;
            highest = std::max(highest, stored->second.section);
        }
    // New databases take numbers above the highest stored one, in tree order. With stored 2 and 5
    // and two new databases, they get 6 and 7.
    for (NodeId id : order)
        if (!numbers.count(id)) numbers[id] = ++highest;
    // The kept numbering is used only when it stays within the scanned range and a reload would
    // list the databases exactly as the tree does.
    if (highest <= keys::kLastScannedSection && OrderOnLoad(tree, numbers) == order) return numbers;

    std::vector<NodeId> target = order;
    // sampled is the first enabled database in the current section order. Example: tree order d1
    // (disabled), d2, d3 with d3 holding the lower section: d3 moves before d2, giving d1, d3, d2
    // numbered 1, 2, 3.
    const NodeId sampled = FirstEnabled(tree, BySection(numbers));
    if (sampled != 0 && FirstEnabled(tree, target) != sampled) {
        target.erase(std::find(target.begin(), target.end(), sampled));
        // The insertion point is searched after the erase, so FirstEnabled finds the database that
        // used to precede sampled.
        target.insert(std::find(target.begin(), target.end(), FirstEnabled(tree, target)), sampled);
    }
    // Fresh numbers run from 1 to the number of databases, with no gaps.
    for (std::size_t i = 0; i < target.size(); ++i) numbers[target[i]] = static_cast<int>(i) + 1;
    return numbers;
}

// Compares with the file's current value, so a value already present leaves its line untouched.
void WriteIfDifferent(ProfileFile& file, std::string_view section, std::string_view key, const std::string& value) {
    if (file.Read(section, key) != value) file.WriteString(section, key, value);
}

// Writes the keys whose value differs from what the section held; a key the
// user left alone keeps its line, or stays absent.
void WriteChangedKeys(ProfileFile& file, std::string_view section, const DBRecord& was, const DBRecord& is) {
    if (is.ServerName != was.ServerName) file.WriteString(section, keys::kServerName, is.ServerName);
    if (is.DatabaseName != was.DatabaseName) file.WriteString(section, keys::kDatabaseName, is.DatabaseName);
    if (is.AccessMethod != was.AccessMethod) file.WriteInteger(section, keys::kAccessMethod, is.AccessMethod);
    if (is.Enabled != was.Enabled) file.WriteBool(section, keys::kEnabled, is.Enabled);
    if (is.LogInterval != was.LogInterval) file.WriteInteger(section, keys::kLogInterval, is.LogInterval);
    if (is.RoundTime != was.RoundTime) file.WriteBool(section, keys::kRoundTime, is.RoundTime);
    if (is.UseTimeLimit != was.UseTimeLimit) file.WriteBool(section, keys::kUseTimeLimit, is.UseTimeLimit);
    // Times compare by their formatted text, so two doubles that show the same time of day count
    // as equal and nothing is written.
    if (FormatTimeOfDay(is.StartTime) != FormatTimeOfDay(was.StartTime))
        file.WriteTime(section, keys::kStartTime, is.StartTime);
    if (FormatTimeOfDay(is.EndTime) != FormatTimeOfDay(was.EndTime)) file.WriteTime(section, keys::kEndTime, is.EndTime);
    if (is.UserName != was.UserName) file.WriteString(section, keys::kUserName, is.UserName);
    if (is.Password != was.Password) file.WriteString(section, keys::kPassword, is.Password);
    if (is.HolderLookupAfter != was.HolderLookupAfter)
        file.WriteInteger(section, keys::kHolderLookupAfter, is.HolderLookupAfter);
}

// A text value that would not read back as it is: a line break ends the
// line, and reading stops at the value length limit.
std::optional<std::string> UnsavableText(std::string_view what, const std::string& value) {
    // The message quotes at most the first 40 characters and puts an ellipsis inside the quotes
    // when the value is longer.
    const std::string quoted = "'" + value.substr(0, 40) + (value.size() > 40 ? "...'" : "'");
    // Either \r or \n is refused. The break is checked before the length, so a long value that
    // holds a break is reported for the break.
    if (value.find_first_of("\r\n") != std::string::npos)
        return std::string(what) + " " + quoted + " holds a line break, which a setting cannot hold";
    // Length is counted in the string's bytes, against the file class's limit.
    if (value.size() > ProfileFile::kMaxValueLength)
        return std::string(what) + " " + quoted + " is longer than " + std::to_string(ProfileFile::kMaxValueLength) +
               " characters, the most a setting can hold";
    return std::nullopt;
}

std::optional<std::string> UnsavableRecord(const DBRecord& is, const DBRecord* was) {
    // Only the four text fields are checked; pointers to members let one loop name and read each
    // of them.
    const std::pair<const char*, std::string DBRecord::*> fields[] = {{"Server name", &DBRecord::ServerName},
                                                                      {"Database name", &DBRecord::DatabaseName},
                                                                      {"User name", &DBRecord::UserName},
                                                                      {"Password", &DBRecord::Password}};
    // A field is checked only when it is new or changed, so a value already stored in the file
    // never blocks the save.
    for (const auto& [what, field] : fields)
        if (!was || is.*field != was->*field)
            if (auto problem = UnsavableText(what, is.*field)) return problem;
    return std::nullopt;
}

} // namespace

Configuration LoadConfiguration(const ProfileFile& file) {
    Configuration config;
    // Common values are read as the configurator sees them; the file is then read again as the
    // collector reads it, for the database sections.
    const CommonSettings settings = ReadCommonSettings(file, Program::Configurator, std::string());
    config.common.DataPath = settings.DataPath;
    config.common.LogExtention = settings.LogExtention;
    config.common.KeepLogOpen = settings.KeepLogOpen;
    // MaxErrors and PauseOnError are kept as text, as the page edits them; ApplyConfiguration
    // parses them back.
    config.common.MaxErrors = FormatInteger(settings.MaxErrors);
    config.common.PauseOnError = FormatInteger(settings.PauseOnError);
    config.NewDatabasePassword = settings.NewDatabasePassword;
    config.ConnectTimeout = settings.ConnectTimeout;
    config.common.SampleAllDatabases = settings.SampleAllDatabases;

    // Count is only a hint: every section the collector scans is shown, and
    // holds what the collector reads from it, so a save changes nothing the
    // user did not change.
    const CommonSettings collector = ReadCommonSettings(file, Program::Collector, std::string());
    // Every number in the scanned range is probed and missing sections are skipped, so gaps in the
    // numbering are allowed.
    for (int number = keys::kFirstScannedSection; number <= keys::kLastScannedSection; ++number) {
        if (!file.SectionExists(DatabaseSectionName(number))) continue;
        DBRecord record = ReadMonitoredDatabase(file, number, collector).settings;
        // Each database goes under a server node found by name, which is created on first use.
        NodeId server = config.tree.FindServerNode(record.ServerName);
        if (server == 0) server = config.tree.AddServer(record.ServerName);
        const NodeId node = config.tree.AddDatabase(server, record);
        // Each node's section number and record, as read, are what the next save compares against.
        config.baseline.databases[node] = StoredDatabase{number, std::move(record)};
    }
    // The whole text is kept so that a save can tell whether another program changed the file.
    config.baseline.text = file.ToText();
    config.baseline.common = config.common;
    return config;
}

std::optional<std::string> ApplyConfiguration(ProfileFile& file, const Configuration& config, FileBaseline& next) {
    // Every value is checked before anything is written, so a bad one cannot
    // leave half a save behind.
    const CommonPage& common = config.common;
    const CommonPage& was = config.baseline.common;
    // Both integer fields must parse as 32-bit values even when unchanged, and a failure returns
    // before anything is written.
    const auto maxErrors = ParseInteger32(common.MaxErrors);
    if (!maxErrors) return InvalidIntegerMessage(common.MaxErrors);
    const auto pauseOnError = ParseInteger32(common.PauseOnError);
    if (!pauseOnError) return InvalidIntegerMessage(common.PauseOnError);
    if (common.DataPath != was.DataPath)
        if (auto problem = UnsavableText("Data Path", common.DataPath)) return problem;
    if (common.LogExtention != was.LogExtention)
        if (auto problem = UnsavableText("Log file extention", common.LogExtention)) return problem;
    const DatabaseTree& tree = config.tree;
    const auto& stored = config.baseline.databases;
    for (NodeId id : tree.DatabasesInOrder()) {
        const auto it = stored.find(id);
        if (auto problem = UnsavableRecord(*tree.Record(id), it == stored.end() ? nullptr : &it->second.record))
            return problem;
    }

    if (common.DataPath != was.DataPath) file.WriteString(keys::kCommon, keys::kDataPath, common.DataPath);
    if (common.LogExtention != was.LogExtention)
        file.WriteString(keys::kCommon, keys::kLogExtention, common.LogExtention);
    if (common.KeepLogOpen != was.KeepLogOpen) file.WriteBool(keys::kCommon, keys::kKeepLogOpen, common.KeepLogOpen);
    // Compared as parsed numbers, not as text, so only a change in value writes the key.
    if (maxErrors != ParseInteger32(was.MaxErrors)) file.WriteInteger(keys::kCommon, keys::kMaxErrors, *maxErrors);
    if (pauseOnError != ParseInteger32(was.PauseOnError))
        file.WriteInteger(keys::kCommon, keys::kPauseOnError, *pauseOnError);
    if (common.SampleAllDatabases != was.SampleAllDatabases)
        file.WriteBool(keys::kCommon, keys::kSampleAllDatabases, common.SampleAllDatabases);

    const Numbering numbers = NumberSections(tree, config.baseline);
    int highest = 0;
    bool sectionsChanged = false;
    // sectionsChanged is set for a database that is new or moved to another number, and by the
    // next loop for one that was removed; highest becomes the Count value.
    for (const auto& [id, number] : numbers) {
        highest = std::max(highest, number);
        const auto it = stored.find(id);
        sectionsChanged = sectionsChanged || it == stored.end() || it->second.section != number;
    }
    for (const auto& [id, database] : stored) sectionsChanged = sectionsChanged || !tree.Record(id);
    // Count tells readers that trust it how far to look.
    if (sectionsChanged) {
        // A freshly created Databases section gets its warning line first, before Count.
        if (!file.SectionExists(keys::kDatabases)) file.WriteString(keys::kDatabases, keys::kWarning, keys::kWarningText);
        WriteIfDifferent(file, keys::kDatabases, keys::kCount, FormatInteger(highest));
    }
    // Sections of removed databases are erased before the renames run.
    for (const auto& [id, database] : stored)
        if (!tree.Record(id)) file.EraseSection(DatabaseSectionName(database.section));
    std::vector<std::pair<std::string, std::string>> renames;
    for (const auto& [id, number] : numbers) {
        const auto it = stored.find(id);
        if (it != stored.end() && it->second.section == number) continue;
        // Beyond the scanned range a section may lie that was never loaded.
        if (number > keys::kLastScannedSection) file.EraseSection(DatabaseSectionName(number));
        // New databases need no rename; their sections are written whole below.
        if (it != stored.end()) renames.emplace_back(DatabaseSectionName(it->second.section), DatabaseSectionName(number));
    }
    // The renames are collected and applied in a single call, after every erase.
    file.RenameSections(renames);
    // Sections are written in section order: a kept database gets only its changed keys, a new one
    // a complete section.
    for (NodeId id : BySection(numbers)) {
        const std::string section = DatabaseSectionName(numbers.at(id));
        const DBRecord& record = *tree.Record(id);
        if (const auto it = stored.find(id); it != stored.end())
            WriteChangedKeys(file, section, it->second.record, record);
        else
            WriteDatabaseSection(file, section, record);
    }

    // next is filled only after every write, and SaveConfiguration adopts it only once the file is
    // on disk, so a failed save keeps the old baseline.
    next.text = file.ToText();
    next.common = common;
    next.databases.clear();
    for (const auto& [id, number] : numbers) next.databases[id] = StoredDatabase{number, *tree.Record(id)};
    return std::nullopt;
}

SaveResult SaveConfiguration(const std::string& path, Configuration& config, bool overwrite) {
    std::string error;
    // The file on disk is read again to compare with the baseline text; a file that cannot be read
    // is reported as not writable.
    const auto onDisk = ProfileFile::Load(path, &error);
    if (!onDisk) return {"Unable to write to " + path + "\n" + error};
    // true marks a change by another program, which the caller may answer by calling again with
    // overwrite set.
    if (onDisk->ToText() != config.baseline.text && !overwrite)
        return {path + " was changed by another program since it was loaded.", true};
    // The edits are applied to the baseline text, not the text on disk, so with overwrite the
    // other program's changes are dropped.
    ProfileFile file = ProfileFile::FromText(config.baseline.text);
    FileBaseline next;
    if (auto invalid = ApplyConfiguration(file, config, next)) return {invalid};
    // Mode 0600 lets only the owner read or write the file, which holds database passwords.
    if (!file.SaveAtomically(path, 0600, &error)) return {error};
    config.baseline = std::move(next);
    return {};
}

// Builds the record for a database the user adds: disabled, access method 0, no rounding or time
// limit, with the given times and password, and user name SYSDBA.
DBRecord NewDatabaseRecord(const std::string& databaseName, const std::string& serverName, double startTime,
                           double endTime, const std::string& password) {
    DBRecord record;
    record.DatabaseName = databaseName;
    record.ServerName = serverName;
    record.AccessMethod = 0;
    record.Enabled = false;
    // Stays 0 until the panel is first stored; the collector reads it as 60.
    record.LogInterval = 0;
    record.RoundTime = false;
    record.UseTimeLimit = false;
    record.StartTime = startTime;
    record.EndTime = endTime;
    record.UserName = "SYSDBA";
    record.Password = password;
    return record;
}

} // namespace mirkal::config
