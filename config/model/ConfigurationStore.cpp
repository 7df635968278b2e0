#include "ConfigurationStore.h"

#include <algorithm>

#include "Settings.h"
#include "SettingsKeys.h"
#include "ValueEncoding.h"

namespace mirkal::config {

Configuration LoadConfiguration(const ProfileFile& file) {
    Configuration config;
    const CommonSettings settings = ReadCommonSettings(file, Program::Configurator, std::string());
    config.common.DataPath = settings.DataPath;
    config.common.LogExtention = settings.LogExtention;
    config.common.KeepLogOpen = settings.KeepLogOpen;
    config.common.MaxErrors = FormatInteger(settings.MaxErrors);
    config.common.PauseOnError = FormatInteger(settings.PauseOnError);
    config.NewDatabasePassword = settings.NewDatabasePassword;

    config.ConnectTimeout = settings.ConnectTimeout;
    config.common.SampleAllDatabases = settings.SampleAllDatabases;

    // Count names the sections to read, but never more than the collector
    // scans. Without a readable Count (a hand-written file) the sections that
    // exist are read, so that a save does not erase the databases the
    // collector samples.
    const auto countText = file.Read(keys::kDatabases, keys::kCount);
    const auto count = countText ? ParseInteger32(*countText) : std::nullopt;
    const int32_t last = count ? std::min<int32_t>(*count, keys::kLastScannedSection) : keys::kLastScannedSection;
    for (int32_t number = 1; number <= last; ++number) {
        if (!count && !file.SectionExists(DatabaseSectionName(number))) continue;
        DBRecord record = ReadDatabaseSection(file, DatabaseSectionName(number), Program::Configurator, settings);
        NodeId server = config.tree.FindServerNode(record.ServerName);
        if (server == 0) server = config.tree.AddServer(record.ServerName);
        config.tree.AddDatabase(server, std::move(record));
    }
    return config;
}

std::optional<std::string> ApplyConfiguration(ProfileFile& file, const CommonPage& common, const DatabaseTree& tree) {
    // Every value is checked before anything is written, so a bad number
    // cannot leave half a save behind.
    const auto maxErrors = ParseInteger32(common.MaxErrors);
    if (!maxErrors) return InvalidIntegerMessage(common.MaxErrors);
    const auto pauseOnError = ParseInteger32(common.PauseOnError);
    if (!pauseOnError) return InvalidIntegerMessage(common.PauseOnError);

    CommonSettings settings;
    settings.DataPath = common.DataPath;
    settings.LogExtention = common.LogExtention;
    settings.KeepLogOpen = common.KeepLogOpen;
    settings.MaxErrors = *maxErrors;
    settings.PauseOnError = *pauseOnError;
    settings.SampleAllDatabases = common.SampleAllDatabases;
    WriteCommonSettings(file, settings);
    file.WriteString(keys::kDatabases, keys::kWarning, keys::kWarningText);

    for (int i = keys::kFirstScannedSection; i <= keys::kLastScannedSection; ++i)
        file.EraseSection(DatabaseSectionName(i));
    // i counts every node, n only databases; the first node is a server, so
    // erasing DBi never reaches a section already written.
    int i = 0;
    int n = 0;
    for (NodeId id : tree.TreeOrder()) {
        file.EraseSection(DatabaseSectionName(i));
        ++i;
        if (const DBRecord* record = tree.Record(id)) WriteDatabaseSection(file, DatabaseSectionName(++n), *record);
    }
    file.WriteInteger(keys::kDatabases, keys::kCount, n);
    return std::nullopt;
}

std::optional<std::string> SaveConfiguration(const std::string& path, const CommonPage& common,
                                             const DatabaseTree& tree) {
    std::string error;
    auto file = ProfileFile::Load(path, &error);
    if (!file) return "Unable to write to " + path + "\n" + error;
    if (auto invalid = ApplyConfiguration(*file, common, tree)) return invalid;
    if (!file->SaveAtomically(path, 0600, &error)) return error;
    return std::nullopt;
}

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
