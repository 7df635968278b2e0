#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collector/DailyWindow.h"
#include "common/CounterSource.h"
#include "common/HomeDirectory.h"
#include "common/Settings.h"
#include "common/TransactionLog.h"

namespace mirkal {

// A database the collector samples, as mirkal.ini names it.
struct SampledDatabase {
    int sectionNumber = 0;
    DatabaseSettings settings; // LogInterval already holds an --interval override
    ConnectionSettings connection;
    std::chrono::seconds interval{60};
    // Where UseTimeLimit is set, samples only inside it.
    DailyWindow window;
    // The daily logs' name before the date; two databases never share one.
    LogNameChoice logName;

    std::string Section() const { return DatabaseSectionName(sectionNumber); }
    // "[DB3] server, database"
    std::string Title() const { return "[" + Section() + "] " + connection.Title(); }
};

// Everything the collector takes from mirkal.ini, read once before any part
// starts and never changed after.
struct CollectorConfig {
    ProgramDirectories directories;
    CommonSettings common;
    // The databases to sample, in section order: every enabled one with
    // SampleAllDatabases, otherwise the first enabled one only.
    std::vector<SampledDatabase> databases;
    // The values that fell back to their defaults, each once.
    SettingFallbacks fallbacks;
    bool settingsFound = false;

    std::string SettingsFileName() const;
    std::string ErrorFileName() const;
    // What the start has to say once: the fallbacks, then the daily logs
    // named otherwise.
    std::vector<std::string> StartNotes() const;
    // Why nothing is sampled, when `databases` is empty.
    std::string WhyNoDatabase() const;
};

// Throws unless the directories of mirkal.ini and mirkal.log exist.
void RequireProgramDirectories(const ProgramDirectories& directories);

// Reads mirkal.ini of `directories`; a missing file reads as empty. Throws
// when a directory is missing or the file cannot be read (a service user
// without access must not pass for "nothing enabled").
CollectorConfig ReadCollectorConfig(const ProgramDirectories& directories,
                                    std::optional<int32_t> intervalOverride = std::nullopt);

// One section as the collector samples it, named as it is when sampled alone.
SampledDatabase MakeSampledDatabase(const MonitoredDatabase& monitored, const CommonSettings& common,
                                    std::optional<int32_t> intervalOverride = std::nullopt);

} // namespace mirkal
