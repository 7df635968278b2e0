/*
 * Reads and writes the program's settings through ProfileFile: the common keys, per-database
 * sections, and the scan for enabled databases. Each reader starts from a default and replaces it
 * with the file's value. FallbackReader records each value that was present but did not parse, or
 * lay below a floor, as a SettingFallback entry; its Message renders one line of text. Defaults
 * for the configurator and for other programs differ, selected by Program. WriteDatabaseSection
 * writes the same keys that ReadDatabaseSection reads.
 */
#include "common/Settings.h"

#include "common/DateTime.h"
#include "common/SettingsKeys.h"
#include "common/ValueEncoding.h"

namespace mirkal {
namespace {

// Reads values as ProfileFile does and notes each one that gives way to its
// default. An empty value taking the default is the file's rule, not a fault.
class FallbackReader {
public:
    // Holds a reference, so the ProfileFile must outlive the reader. fallbacks may be null, in
    // which case nothing is recorded.
    FallbackReader(const ProfileFile& file, SettingFallbacks* fallbacks) : file_(file), fallbacks_(fallbacks) {}

    std::string String(std::string_view section, std::string_view key, std::string_view fallback) const {
        return file_.ReadString(section, key, fallback);
    }
    int32_t Integer(std::string_view section, std::string_view key, int32_t fallback) const {
        const auto value = file_.Read(section, key);
        // A missing or empty value takes the fallback silently; only text that fails to parse is
        // noted.
        if (!value || value->empty()) return fallback;
        if (const auto parsed = ParseInteger32(*value)) return *parsed;
        Note(section, key, *value, "is not an integer", FormatInteger(fallback));
        return fallback;
    }
    bool Bool(std::string_view section, std::string_view key, bool fallback) const {
        // Reading through Integer means text such as "yes" is noted as not an integer; any
        // non-zero number is true.
        return Integer(section, key, fallback ? 1 : 0) != 0;
    }
    double Time(std::string_view section, std::string_view key, double fallback) const {
        const auto value = file_.Read(section, key);
        if (!value || value->empty()) return fallback;
        if (const auto parsed = ParseTimeOfDay(*value)) return *parsed;
        Note(section, key, *value, "is not a time", FormatTimeOfDay(fallback));
        return fallback;
    }
    // A value that parsed but lies below its floor.
    int32_t AtLeast(std::string_view section, std::string_view key, int32_t value, int32_t floor,
                    int32_t replacement) const {
        if (value >= floor) return value;
        // The note shows the parsed number rather than the original text, e.g. "'0' is below 1;
        // using" followed by the replacement.
        Note(section, key, FormatInteger(value), "is below " + FormatInteger(floor), FormatInteger(replacement));
        return replacement;
    }

private:
    void Note(std::string_view section, std::string_view key, std::string_view text, std::string problem,
              std::string defaultUsed) const {
        if (!fallbacks_) return;
        // A file built from text has no path, so the settings file name stands in its place.
        const std::string name = file_.Path().empty() ? std::string(keys::kSettingsFileName) : file_.Path();
        fallbacks_->push_back({name, std::string(section), std::string(key), std::string(text), std::move(problem),
                               std::move(defaultUsed)});
    }

    const ProfileFile& file_;
    SettingFallbacks* fallbacks_;
};

// Long values are cut in the message; the file keeps them whole.
constexpr std::size_t kQuotedTextLimit = 60;

} // namespace

std::string SettingFallback::Message() const {
    // Text longer than 60 characters is cut and followed by "...". For example: "f [S] K: 'x' is
    // not an integer; using 5".
    const std::string quoted =
        text.size() > kQuotedTextLimit ? text.substr(0, kQuotedTextLimit) + "..." : text;
    return file + " [" + section + "] " + key + ": '" + quoted + "' " + problem + "; using " + defaultUsed;
}

CommonSettings ReadCommonSettings(const ProfileFile& file, Program program, const std::string& programDir,
                                  SettingFallbacks* fallbacks) {
    // Starts with the defaults; each key read falls back to its own.
    const FallbackReader in(file, fallbacks);
    CommonSettings s;
    // Programs other than the configurator look for data in the program directory by default.
    if (program != Program::Configurator) s.DataPath = programDir;
    s.DataPath = in.String(keys::kCommon, keys::kDataPath, s.DataPath);
    s.LogExtention = in.String(keys::kCommon, keys::kLogExtention, s.LogExtention);
    s.KeepLogOpen = in.Bool(keys::kCommon, keys::kKeepLogOpen, s.KeepLogOpen);
    s.MaxErrors = in.Integer(keys::kCommon, keys::kMaxErrors, s.MaxErrors);
    s.PauseOnError = in.Integer(keys::kCommon, keys::kPauseOnError, s.PauseOnError);
    // Zero would mean no limit at all to the client library.
    s.ConnectTimeout = in.AtLeast(keys::kCommon, keys::kConnectTimeout,
                                  in.Integer(keys::kCommon, keys::kConnectTimeout, s.ConnectTimeout), 1,
                                  s.ConnectTimeout);
    // DefaultPassword also becomes the password default of every database section that lacks its
    // own.
    s.DefaultPassword = in.String(keys::kCommon, keys::kDefaultPassword, s.DefaultPassword);
    s.NewDatabasePassword = in.String(keys::kCommon, keys::kNewDatabasePassword, s.NewDatabasePassword);
    s.SampleAllDatabases = in.Bool(keys::kCommon, keys::kSampleAllDatabases, s.SampleAllDatabases);
    s.MetricsAddress = in.String(keys::kCommon, keys::kMetricsAddress, s.MetricsAddress);
    return s;
}

DatabaseSettings DefaultDatabaseSettings(Program program, const CommonSettings& common) {
    DatabaseSettings d;
    d.Password = common.DefaultPassword;
    // The configurator's defaults are the local server, access method 1, and times from 8:00 to
    // 18:00. Other programs default to method 0 and 0:00 to 23:59.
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
                                     const CommonSettings& common, SettingFallbacks* fallbacks) {
    const FallbackReader in(file, fallbacks);
    // Each key falls back to its own default, which depends on the program and on common.
    const DatabaseSettings def = DefaultDatabaseSettings(program, common);
    DatabaseSettings d;
    d.ServerName = in.String(section, keys::kServerName, def.ServerName);
    d.DatabaseName = in.String(section, keys::kDatabaseName, def.DatabaseName);
    d.AccessMethod = in.Integer(section, keys::kAccessMethod, def.AccessMethod);
    d.Enabled = in.Bool(section, keys::kEnabled, def.Enabled);
    d.LogInterval = in.Integer(section, keys::kLogInterval, def.LogInterval);
    d.RoundTime = in.Bool(section, keys::kRoundTime, def.RoundTime);
    d.UseTimeLimit = in.Bool(section, keys::kUseTimeLimit, def.UseTimeLimit);
    d.StartTime = in.Time(section, keys::kStartTime, def.StartTime);
    d.EndTime = in.Time(section, keys::kEndTime, def.EndTime);
    d.UserName = in.String(section, keys::kUserName, def.UserName);
    d.Password = in.String(section, keys::kPassword, def.Password);
    d.HolderLookupAfter = in.Integer(section, keys::kHolderLookupAfter, def.HolderLookupAfter);
    return d;
}

std::string DatabaseSectionName(int number) { return std::string(keys::kDatabaseSectionPrefix) + std::to_string(number); }

MonitoredDatabase ReadMonitoredDatabase(const ProfileFile& file, int sectionNumber, const CommonSettings& common,
                                        SettingFallbacks* fallbacks) {
    const FallbackReader in(file, fallbacks);
    const std::string section = DatabaseSectionName(sectionNumber);
    // The section is always read with collector defaults, whatever program calls this.
    MonitoredDatabase found{sectionNumber, ReadDatabaseSection(file, section, Program::Collector, common, fallbacks)};
    // A LogInterval below kMinimumLogInterval is replaced by kDefaultLogInterval and noted.
    found.settings.LogInterval = in.AtLeast(section, keys::kLogInterval, found.settings.LogInterval,
                                            kMinimumLogInterval, kDefaultLogInterval);
    return found;
}

std::vector<MonitoredDatabase> FindEnabledDatabases(const ProfileFile& file, const CommonSettings& common,
                                                    SettingFallbacks* fallbacks) {
    const FallbackReader in(file, fallbacks);
    std::vector<MonitoredDatabase> enabled;
    // Every section number in the fixed inclusive range is tried. Missing sections, and those
    // whose Enabled is absent or 0, are skipped; a non-integer Enabled is noted here.
    for (int i = keys::kFirstScannedSection; i <= keys::kLastScannedSection; ++i)
        if (in.Bool(DatabaseSectionName(i), keys::kEnabled, false))
            enabled.push_back(ReadMonitoredDatabase(file, i, common, fallbacks));
    return enabled;
}

std::optional<MonitoredDatabase> FindMonitoredDatabase(const ProfileFile& file, const CommonSettings& common,
                                                       SettingFallbacks* fallbacks) {
    const FallbackReader in(file, fallbacks);
    // Only the lowest-numbered enabled section is returned.
    for (int i = keys::kFirstScannedSection; i <= keys::kLastScannedSection; ++i)
        if (in.Bool(DatabaseSectionName(i), keys::kEnabled, false))
            return ReadMonitoredDatabase(file, i, common, fallbacks);
    return std::nullopt;
}

// Existing keys are updated in place. In a new section the keys appear in this order, since each
// new key goes after the last one.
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
    // Set by hand only: written when it differs from the default, so that a
    // save keeps it and sections stay as they were otherwise.
    if (db.HolderLookupAfter != DatabaseSettings{}.HolderLookupAfter)
        file.WriteInteger(section, keys::kHolderLookupAfter, db.HolderLookupAfter);
}

} // namespace mirkal
