#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "collector/Collector.h"
#include "collector/CollectorConfig.h"
#include "collector/CommandLine.h"
#include "collector/Journal.h"
#include "collector/SamplingMetrics.h"
#include "collector/ServiceController.h"
#include "common/Clock.h"
#include "common/HomeDirectory.h"
#include "common/service/ServiceControl.h"

namespace mirkal {

// What one system gives a running collector: its loop and the parts on it,
// and where the service's state and messages go.
class ServiceRuntime {
public:
    virtual ~ServiceRuntime() = default;
    virtual const Clock& WallClock() const = 0;
    // Each database's timer and runner on the loop, and the counter source.
    virtual DatabasePartsFactory Parts() = 0;
    virtual ServiceStatusReporter& Reporter() = 0;
    // Notices an administrator reads besides mirkal.log (the holder entries).
    virtual Journal& Notices() = 0;
    // The service's own messages: failures and the notes of its start.
    virtual void Report(const std::string& message) = 0;
    // The system's own parts once the settings are read: the metrics
    // endpoint where there is one.
    virtual std::unique_ptr<SamplingMetrics> Configured(const CollectorConfig&) { return nullptr; }
    // Runs the loop until onControl returns false; a failure escaping a
    // watcher goes to onFailure.
    virtual void Run(const std::function<bool(ControlRequest)>& onControl,
                     const std::function<void(const char*)>& onFailure) = 0;
    // Once the service has stopped, or its start has failed.
    virtual void Stopped(bool started) { static_cast<void>(started); }
};

// Reads the settings once, starts the collector as the service, runs the
// loop until the stop. The exit status is 1 when the start failed.
int RunCollector(ServiceRuntime& runtime, const CollectorOptions& options, const ProgramDirectories& directories);

// What one system gives the collector's program: how the service runs and
// is installed there. Everything else of the program is the same on each.
struct CollectorPlatform {
    ServiceHelp help;
    // The service manager's control of this collector, for INSTALL and
    // UNINSTALL; homeOption is --home's value.
    std::function<std::unique_ptr<ServiceControl>(const std::optional<std::string>& homeOption)> serviceControl;
    std::function<int(const CollectorOptions& options, const ProgramDirectories& directories)> runService;
    // --once: RunOnce with the system's clock and parts made without a loop.
    std::function<int(const ProgramDirectories& directories)> runOnce;
};

// The whole program: options, help, INSTALL and UNINSTALL, --once, the service.
int RunCollectorProgram(int argc, char** argv, const CollectorPlatform& platform);

// One sample now of each database the service would sample, as a tick would
// take it. A line each on stdout (named "[DB3] server, database: " with
// SampleAllDatabases), on stderr why a database wrote none; the exit status
// is non-zero unless every database wrote its line.
int RunOnce(const Clock& clock, const DatabasePartsFactory& parts, const ProgramDirectories& directories);

// Entries hold CR LF line ends; a terminal wants LF.
std::string ForTerminal(std::string text);

} // namespace mirkal
