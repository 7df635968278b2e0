#include "Settings.h"

#include "DateTime.h"
#include "SettingsKeys.h"

namespace mirkal {

CommonSettings ReadCommonSettings(const ProfileFile& file, Program program, const std::string& programDir) {
    // Starts with the defaults; each key read falls back to its own.
    CommonSettings s;
    if (program != Program::Configurator) s.DataPath = programDir;
    s.DataPath = file.ReadString(keys::kCommon, keys::kDataPath, s.DataPath);
    s.LogExtention = file.ReadString(keys::kCommon, keys::kLogExtention, s.LogExtention);
    s.KeepLogOpen = file.ReadBool(keys::kCommon, keys::kKeepLogOpen, s.KeepLogOpen);
    s.MaxErrors = file.ReadInteger(keys::kCommon, keys::kMaxErrors, s.MaxErrors);
    s.PauseOnError = file.ReadInteger(keys::kCommon, keys::kPauseOnError, s.PauseOnError);
    s.DefaultPassword = file.ReadString(keys::kCommon, keys::kDefaultPassword, s.DefaultPassword);
    s.NewDatabasePassword = file.ReadString(keys::kCommon, keys::kNewDatabasePassword, s.NewDatabasePassword);
    s.ConnectTimeout = file.ReadInteger(keys::kCommon, keys::kConnectTimeout, s.ConnectTimeout);
    s.SampleAllDatabases = file.ReadBool(keys::kCommon, keys::kSampleAllDatabases, s.SampleAllDatabases);
    s.MetricsAddress = file.ReadString(keys::kCommon, keys::kMetricsAddress, s.MetricsAddress);
    return s;
}

DatabaseSettings DefaultDatabaseSettings(Program program, const CommonSettings& common) {
    DatabaseSettings d;
    d.Password = common.DefaultPassword;
    if (program == Program::Configurator) {
        d.ServerName = std::string(kLocalServerName);
        d.AccessMethod = 1;
        d.StartTime = EncodeTime(8, 0, 0);
        d.EndTime = EncodeTime(18, 0, 0);
    } else {
        d.AccessMethod = 0;
        d.StartTime = 0.0;
        d.EndTime = EncodeTime(23, 59, 0);
    }
    return d;
}

DatabaseSettings ReadDatabaseSection(const ProfileFile& file, std::string_view section, Program program,
                                     const CommonSettings& common) {
    const DatabaseSettings def = DefaultDatabaseSettings(program, common);
    DatabaseSettings d;
    d.ServerName = file.ReadString(section, keys::kServerName, def.ServerName);
    d.DatabaseName = file.ReadString(section, keys::kDatabaseName, def.DatabaseName);
    d.AccessMethod = file.ReadInteger(section, keys::kAccessMethod, def.AccessMethod);
    d.Enabled = file.ReadBool(section, keys::kEnabled, def.Enabled);
    d.LogInterval = file.ReadInteger(section, keys::kLogInterval, def.LogInterval);
    d.RoundTime = file.ReadBool(section, keys::kRoundTime, def.RoundTime);
    d.UseTimeLimit = file.ReadBool(section, keys::kUseTimeLimit, def.UseTimeLimit);
    d.StartTime = file.ReadTime(section, keys::kStartTime, def.StartTime);
    d.EndTime = file.ReadTime(section, keys::kEndTime, def.EndTime);
    d.UserName = file.ReadString(section, keys::kUserName, def.UserName);
    d.Password = file.ReadString(section, keys::kPassword, def.Password);
    return d;
}

std::string DatabaseSectionName(int number) { return std::string(keys::kDatabaseSectionPrefix) + std::to_string(number); }

MonitoredDatabase ReadMonitoredDatabase(const ProfileFile& file, int sectionNumber, const CommonSettings& common) {
    MonitoredDatabase found{sectionNumber,
                            ReadDatabaseSection(file, DatabaseSectionName(sectionNumber), Program::Collector, common)};
    if (found.settings.LogInterval < kMinimumLogInterval) found.settings.LogInterval = kDefaultLogInterval;
    return found;
}

std::vector<MonitoredDatabase> FindEnabledDatabases(const ProfileFile& file, const CommonSettings& common) {
    std::vector<MonitoredDatabase> enabled;
    for (int i = keys::kFirstScannedSection; i <= keys::kLastScannedSection; ++i)
        if (file.ReadBool(DatabaseSectionName(i), keys::kEnabled, false))
            enabled.push_back(ReadMonitoredDatabase(file, i, common));
    return enabled;
}

std::optional<MonitoredDatabase> FindMonitoredDatabase(const ProfileFile& file, const CommonSettings& common) {
    for (int i = keys::kFirstScannedSection; i <= keys::kLastScannedSection; ++i)
        if (file.ReadBool(DatabaseSectionName(i), keys::kEnabled, false)) return ReadMonitoredDatabase(file, i, common);
    return std::nullopt;
}

void WriteDatabaseSection(ProfileFile& file, std::string_view section, const DatabaseSettings& db) {
    file.WriteString(section, keys::kServerName, db.ServerName);
    file.WriteString(section, keys::kDatabaseName, db.DatabaseName);
    file.WriteInteger(section, keys::kAccessMethod, db.AccessMethod);
    file.WriteBool(section, keys::kEnabled, db.Enabled);
    file.WriteInteger(section, keys::kLogInterval, db.LogInterval);
    file.WriteBool(section, keys::kRoundTime, db.RoundTime);
    file.WriteBool(section, keys::kUseTimeLimit, db.UseTimeLimit);
    file.WriteTime(section, keys::kStartTime, db.StartTime);
    file.WriteTime(section, keys::kEndTime, db.EndTime);
    file.WriteString(section, keys::kUserName, db.UserName);
    file.WriteString(section, keys::kPassword, db.Password);
}

void WriteCommonSettings(ProfileFile& file, const CommonSettings& common) {
    file.WriteString(keys::kCommon, keys::kDataPath, common.DataPath);
    file.WriteString(keys::kCommon, keys::kLogExtention, common.LogExtention);
    file.WriteBool(keys::kCommon, keys::kKeepLogOpen, common.KeepLogOpen);
    file.WriteInteger(keys::kCommon, keys::kMaxErrors, common.MaxErrors);
    file.WriteInteger(keys::kCommon, keys::kPauseOnError, common.PauseOnError);
    file.WriteBool(keys::kCommon, keys::kSampleAllDatabases, common.SampleAllDatabases);
}

} // namespace mirkal
