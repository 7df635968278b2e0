/*
 * Turns mirkal.ini into a CollectorConfig. The settings and logs directories must exist first,
 * then the profile is loaded and the common settings read. Either every enabled section or only
 * the first is built into a SampledDatabase with its connection, interval, daily window and log
 * name stem. Settings that fall back collect in `fallbacks`, and the distinct log names are given
 * out only after every database is built.
 */
#include "collector/CollectorConfig.h"

#include <filesystem>
#include <stdexcept>

#include "common/ProfileFile.h"
#include "common/SettingsKeys.h"

namespace mirkal {

std::string CollectorConfig::SettingsFileName() const {
    return directories.settings + std::string(keys::kSettingsFileName);
}

std::string CollectorConfig::ErrorFileName() const {
    return directories.logs + std::string(keys::kErrorLogFileName);
}

std::vector<std::string> CollectorConfig::StartNotes() const {
    std::vector<std::string> notes;
    for (const SettingFallback& fallback : fallbacks) notes.push_back(fallback.Message());
    // Only a database whose log name was changed carries a note, so an empty note adds nothing.
    for (const SampledDatabase& db : databases)
        if (!db.logName.note.empty()) notes.push_back(db.logName.note);
    return notes;
}

std::string CollectorConfig::WhyNoDatabase() const {
    // `settingsFound` lets this tell a missing file apart from a file with nothing enabled.
    if (!settingsFound) return "The settings file " + SettingsFileName() + " does not exist";
    return "No database is enabled in " + SettingsFileName() + ": none of the sections DB0 to DB100 has Enabled=1";
}

void RequireProgramDirectories(const ProgramDirectories& directories) {
    // Without its directories the service could log nothing, not even its errors.
    std::error_code ec;
    // With the error_code overload an error does not throw here; it reads as "not a directory", so
    // an unreadable directory fails with the same message.
    if (!std::filesystem::is_directory(directories.settings, ec))
        throw std::runtime_error("The directory \"" + directories.settings + "\" of mirkal.ini does not exist");
    if (!std::filesystem::is_directory(directories.logs, ec))
        throw std::runtime_error("The directory \"" + directories.logs + "\" of mirkal.log does not exist");
}

SampledDatabase MakeSampledDatabase(const MonitoredDatabase& monitored, const CommonSettings& common,
                                    std::optional<int32_t> intervalOverride) {
    SampledDatabase db;
    db.sectionNumber = monitored.sectionNumber;
    db.settings = monitored.settings;
    // The override is applied first so that the interval below uses it: LogInterval 60 with
    // --interval 10 gives 10 seconds.
    db.settings.LogInterval = intervalOverride.value_or(db.settings.LogInterval);
    db.connection = {db.settings.ServerName, db.settings.DatabaseName, db.settings.UserName, db.settings.Password,
                     common.ConnectTimeout};
    db.interval = std::chrono::seconds(db.settings.LogInterval);
    db.window = DailyWindow::FromDayFractions(db.settings.StartTime, db.settings.EndTime);
    // A first stem with an empty note; ReadCollectorConfig replaces it once every database is
    // known.
    db.logName = {LogNameStem(db.settings.ServerName, db.settings.DatabaseName), ""};
    return db;
}

CollectorConfig ReadCollectorConfig(const ProgramDirectories& directories, std::optional<int32_t> intervalOverride) {
    RequireProgramDirectories(directories);
    CollectorConfig config;
    config.directories = directories;
    std::error_code ec;
    config.settingsFound = std::filesystem::exists(config.SettingsFileName(), ec);
    std::string readError;
    const std::optional<ProfileFile> ini = ProfileFile::Load(config.SettingsFileName(), &readError);
    if (!ini) throw std::runtime_error(readError);
    config.common = ReadCommonSettings(*ini, Program::Collector, directories.logs, &config.fallbacks);

    std::vector<MonitoredDatabase> monitored;
    if (config.common.SampleAllDatabases) {
        monitored = FindEnabledDatabases(*ini, config.common, &config.fallbacks);
    } else if (auto first = FindMonitoredDatabase(*ini, config.common, &config.fallbacks)) {
        monitored.push_back(std::move(*first));
    }
    std::vector<LoggedDatabase> logged;
    for (const MonitoredDatabase& db : monitored) {
        config.databases.push_back(MakeSampledDatabase(db, config.common, intervalOverride));
        logged.push_back({DatabaseSectionName(db.sectionNumber), db.settings.ServerName, db.settings.DatabaseName});
    }
    // Two enabled databases never write one daily log.
    const std::vector<LogNameChoice> names = DistinctLogNameStems(logged);
    // monitored, databases and logged are filled in the same order, so names[i] belongs to
    // databases[i].
    for (size_t i = 0; i < names.size(); ++i) config.databases[i].logName = names[i];
    return config;
}

} // namespace mirkal
