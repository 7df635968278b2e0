#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/CounterSource.h"
#include "common/ProfileFile.h"

namespace mirkal {

// The three programs read the same file with different defaults.
enum class Program { Collector, Configurator, Viewer };

struct CommonSettings {
    std::string DataPath;
    std::string LogExtention = "tmd";
    bool KeepLogOpen = false;
    int32_t MaxErrors = 5;
    int32_t PauseOnError = 600;
    std::string DefaultPassword;
    std::string NewDatabasePassword;
    int32_t ConnectTimeout = kDefaultConnectTimeout;
    bool SampleAllDatabases = false;
    std::string MetricsAddress;
};

struct DatabaseSettings {
    std::string ServerName;
    std::string DatabaseName;
    int32_t AccessMethod = 0;
    bool Enabled = false;
    int32_t LogInterval = 60;
    bool RoundTime = false;
    bool UseTimeLimit = false;
    double StartTime = 0.0;
    double EndTime = 0.0;
    std::string UserName = "SYSDBA";
    std::string Password;
    int32_t HolderLookupAfter = 3;

    bool operator==(const DatabaseSettings&) const = default;
};

// The collector replaces an interval below this by the default of 60.
inline constexpr int32_t kMinimumLogInterval = 30;
inline constexpr int32_t kDefaultLogInterval = 60;
// The configurator's server for a database section without ServerName.
inline constexpr std::string_view kLocalServerName = "localhost";

// A value that did not hold and gave way to its default, for the reader to
// report: "mirkal.ini [DB1] StartTime: '11:00 PM' is not a time; using 00:00:00".
struct SettingFallback {
    std::string file;
    std::string section;
    std::string key;
    std::string text;
    std::string problem; // "is not a time"
    std::string defaultUsed;

    std::string Message() const;
    bool operator==(const SettingFallback&) const = default;
};
using SettingFallbacks = std::vector<SettingFallback>;

// programDir is the directory of the program (or the home directory), with
// its trailing separator; it is the collector's and viewer's DataPath default.
// Each reader appends the values that fell back to `fallbacks` when given.
CommonSettings ReadCommonSettings(const ProfileFile& file, Program program, const std::string& programDir,
                                  SettingFallbacks* fallbacks = nullptr);
DatabaseSettings DefaultDatabaseSettings(Program program, const CommonSettings& common);
DatabaseSettings ReadDatabaseSection(const ProfileFile& file, std::string_view section, Program program,
                                     const CommonSettings& common, SettingFallbacks* fallbacks = nullptr);
std::string DatabaseSectionName(int number);

// The collector's scan: DB0..DB100, the first with Enabled true wins.
struct MonitoredDatabase {
    int sectionNumber;
    DatabaseSettings settings;
};
std::optional<MonitoredDatabase> FindMonitoredDatabase(const ProfileFile& file, const CommonSettings& common,
                                                       SettingFallbacks* fallbacks = nullptr);
// Every enabled section of the same scan, in section order.
std::vector<MonitoredDatabase> FindEnabledDatabases(const ProfileFile& file, const CommonSettings& common,
                                                    SettingFallbacks* fallbacks = nullptr);
// One section as the collector reads it, whether enabled or not.
MonitoredDatabase ReadMonitoredDatabase(const ProfileFile& file, int sectionNumber, const CommonSettings& common,
                                        SettingFallbacks* fallbacks = nullptr);

// Writes one database section with its keys in the file's order.
void WriteDatabaseSection(ProfileFile& file, std::string_view section, const DatabaseSettings& db);

} // namespace mirkal
