#pragma once
#include <string_view>

// Every section, key and fixed text of mirkal.ini in one place.
namespace mirkal::keys {

inline constexpr std::string_view kSettingsFileName = "mirkal.ini";
inline constexpr std::string_view kErrorLogFileName = "mirkal.log";

inline constexpr std::string_view kCommon = "Common";
inline constexpr std::string_view kDataPath = "DataPath";
inline constexpr std::string_view kLogExtention = "LogExtention"; // spelled so in every file
inline constexpr std::string_view kKeepLogOpen = "KeepLogOpen";
inline constexpr std::string_view kMaxErrors = "MaxErrors";
inline constexpr std::string_view kPauseOnError = "PauseOnError";
// Passwords are never built into the programs: the defaults for a database
// without a Password key, and for a database added in the configurator, come
// from these keys of "Common" (the installed mirkal.ini carries them).
inline constexpr std::string_view kDefaultPassword = "DefaultPassword";
inline constexpr std::string_view kNewDatabasePassword = "NewDatabasePassword";
// Seconds every attach to a server may take, the connection check's included.
inline constexpr std::string_view kConnectTimeout = "ConnectTimeout";
// 1: the collector samples every enabled database, not only the first one.
inline constexpr std::string_view kSampleAllDatabases = "SampleAllDatabases";
// host:port of the collector's Prometheus endpoint; empty opens no port.
inline constexpr std::string_view kMetricsAddress = "MetricsAddress";

inline constexpr std::string_view kDatabases = "DATABASES";
inline constexpr std::string_view kWarning = "Warning";
inline constexpr std::string_view kWarningText = "PLEASE, DO NOT EDIT DBn and DATABASES sections!!!";
inline constexpr std::string_view kCount = "Count";

inline constexpr std::string_view kDatabaseSectionPrefix = "DB";
inline constexpr int kFirstScannedSection = 0;
inline constexpr int kLastScannedSection = 100;

inline constexpr std::string_view kServerName = "ServerName";
inline constexpr std::string_view kDatabaseName = "DatabaseName";
inline constexpr std::string_view kAccessMethod = "AccessMethod";
inline constexpr std::string_view kEnabled = "Enabled";
inline constexpr std::string_view kLogInterval = "LogInterval";
inline constexpr std::string_view kRoundTime = "RoundTime";
inline constexpr std::string_view kUseTimeLimit = "UseTimeLimit";
inline constexpr std::string_view kStartTime = "StartTime";
inline constexpr std::string_view kEndTime = "EndTime";
inline constexpr std::string_view kUserName = "UserName";
inline constexpr std::string_view kPassword = "Password";
// Samplings the oldest active must stand still (while the next transaction
// moves) before the collector looks up who holds it; 0 turns that off.
inline constexpr std::string_view kHolderLookupAfter = "HolderLookupAfter";

} // namespace mirkal::keys
