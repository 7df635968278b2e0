#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AllDatabasesService.h"
#include "Clock.h"
#include "CommandLine.h"
#include "HomeDirectory.h"
#include "ServiceControl.h"
#include "Settings.h"

namespace mirkal {

// What one system gives the collector's program: how the service runs and
// is installed there. Everything else of the program is the same on each.
struct CollectorPlatform {
    ServiceHelp help;
    // The service manager's control of this collector, for INSTALL and
    // UNINSTALL; homeOption is --home's value.
    std::function<std::unique_ptr<ServiceControl>(const std::optional<std::string>& homeOption)> serviceControl;
    std::function<int(const CollectorOptions& options, const ProgramDirectories& directories)> runService;
    // --once: RunOnce with the system's clock and parts.
    std::function<int(const ProgramDirectories& directories)> runOnce;
};

// The whole program: options, help, INSTALL and UNINSTALL, --once, the service.
int RunCollectorProgram(int argc, char** argv, const CollectorPlatform& platform);

// The Common section of mirkal.ini, read as the collector reads it.
CommonSettings ReadCollectorCommonSettings(const ProgramDirectories& directories);

// One sample now, as a tick would take it, of the monitored database or, with
// SampleAllDatabases, of every enabled one; `parts` are made without a loop.
// A line each on stdout, on stderr why a database wrote none; the exit status
// is non-zero unless every database wrote its line.
int RunOnce(const Clock& clock, const DatabasePartsFactory& parts, const ProgramDirectories& directories);

// Once at start, to `report`: each setting that fell back to its default,
// and each daily log named otherwise.
template <class Service>
void ReportFallbacks(const Service& service, const std::function<void(const std::string&)>& report) {
    for (const SettingFallback& fallback : service.Fallbacks()) report(fallback.Message());
    for (const std::string& note : service.StartNotes()) report(note);
}

// Entries hold CR LF line ends; a terminal wants LF.
std::string ForTerminal(std::string text);

// A sampling that still hangs in the client library is not waited for:
// everything produced is already written whole, so the process ends here.
int EndWith(int status, bool leftSamplingsBehind);

} // namespace mirkal
