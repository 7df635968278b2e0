#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Clock.h"
#include "CommandLine.h"
#include "HomeDirectory.h"
#include "SamplingRunner.h"
#include "ServiceControl.h"

namespace mirkal {

class TMirkalSvc;

// What one system gives the collector's program: how the service runs and
// is installed there. Everything else of the program is the same on each.
struct CollectorPlatform {
    ServiceHelp help;
    // The service manager's control of this collector, for INSTALL and
    // UNINSTALL; homeOption is --home's value.
    std::function<std::unique_ptr<ServiceControl>(const std::optional<std::string>& homeOption)> serviceControl;
    std::function<int(const CollectorOptions& options, const ProgramDirectories& directories)> runService;
    // --once: RunOnce with the system's clock and sampling runner.
    std::function<int(const ProgramDirectories& directories)> runOnce;
};

// The whole program: options, help, INSTALL and UNINSTALL, --once, the service.
int RunCollectorProgram(int argc, char** argv, const CollectorPlatform& platform);

// One sample now, as a tick would take it; the exit status tells whether a
// line was written, stderr why not.
int RunOnce(const Clock& clock, SamplingRunner& runner, const ProgramDirectories& directories);

// Once at start, to `report`: each setting that fell back to its default.
void ReportFallbacks(const TMirkalSvc& service, const std::function<void(const std::string&)>& report);

// Entries hold CR LF line ends; a terminal wants LF.
std::string ForTerminal(std::string text);

// A sampling that still hangs in the client library is not waited for:
// everything produced is already written whole, so the process ends here.
int EndWith(int status, const SamplingRunner& runner);

} // namespace mirkal
