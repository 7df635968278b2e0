#pragma once

// Captions and messages of the configurator's window that more than one
// file uses.
namespace mirkal::config {

inline constexpr const char* kApplicationTitle = "Mirkal Configuration Assistant";
inline constexpr const char* kNoServerSelected = "No server selected!";
inline constexpr const char* kAlreadyExist = "Already exist";
inline constexpr const char* kCloseQuestion =
    "Do you want to close Mirkal Configuration Manager?\r\nUnsaved changes may be lost!";
inline constexpr const char* kRestartQuestion = "Monitor service need to be restated to reload updated configuration.";
inline constexpr const char* kInvalidInputValue = "Invalid input value.  Use escape key to abandon changes";
inline constexpr const char* kUnreadableSettingsNote =
    "The settings are shown empty, and nothing is saved over a file that could not be read.";
// The service bar while a request to the service manager runs.
inline constexpr const char* kServiceBusyText = "working...";
// The error-log tab as a screen reader says it, plain and highlighted.
inline constexpr const char* kErrorsTabName = "Error log";
inline constexpr const char* kNewErrorsTabName = "Error log, new entries";
inline constexpr const char* kNewErrorsTip = "The collector wrote to its error log since the page was last opened";
inline constexpr const char* kSaveOverQuestion =
    "Save over them? Yes writes the file as loaded here with your changes; No leaves it as it is.";
inline constexpr const char* kChooseDirectoryTitle = "Choose directory to store log files";

} // namespace mirkal::config
