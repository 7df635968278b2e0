#include <clocale>
#include <malloc.h>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AllDatabasesService.h"
#include "CommandLine.h"
#include "HomeDirectory.h"
#include "InertTimer.h"
#include "PrometheusMetrics.h"
#include "ProfileFile.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "ServiceController.h"
#include "ServiceInstaller.h"
#include "SystemdServiceControl.h"
#include "TMirkalSvc.h"
#include "FirebirdCounterSource.h"
#include "platform/LinuxDatabaseLoop.h"
#include "platform/LinuxEventLoop.h"
#include "platform/SdNotifyReporter.h"
#include "platform/SystemClock.h"
#include "platform/TerminationSignals.h"

using namespace mirkal;

namespace {

int RunInstaller(const CollectorOptions& options) {
    SystemdServiceControl control(CollectorServiceOptions(ExecutablePath(), options.home));
    const InstallResult result = options.install ? InstallCollectorService(control) : UninstallCollectorService(control);
    if (!options.silent) std::fprintf(result.succeeded ? stdout : stderr, "%s\n", result.message.c_str());
    return result.succeeded ? 0 : 1;
}

CommonSettings ReadCommon(const std::string& home) {
    const ProfileFile ini = ProfileFile::LoadOrEmpty(home + std::string(keys::kSettingsFileName));
    return ReadCommonSettings(ini, Program::Collector, home);
}

DatabasePartsFactory FirebirdParts() {
    return {[] { return std::make_unique<LinuxDatabaseLoop>(); },
            [] { return std::make_unique<firebird::FirebirdCounterSource>(); }};
}

// The Prometheus endpoint when MetricsAddress names one. An address that
// cannot be served is reported to the journal and the error log, and the
// collector samples without it.
std::unique_ptr<PrometheusMetrics> OpenMetrics(const std::string& address, const std::string& home,
                                               const Clock& clock, const StampFormat& stampFormat) {
    if (address.empty()) return nullptr;
    try {
        return std::make_unique<PrometheusMetrics>(address);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirkal: %s\n", e.what());
        try {
            TErrorFile(home + std::string(keys::kErrorLogFileName), clock, stampFormat).WriteEntry(e.what());
        } catch (const std::exception&) {
            // The journal has it.
        }
        return nullptr;
    }
}

// One sample now, as a tick would take it, of the monitored database or of
// every enabled one; the exit status tells whether each wrote its line.
int RunOnce(const std::string& home) {
    // No event loop, so no blocked signals: Ctrl-C and SIGTERM end a sampling
    // that hangs on an unresponsive server.
    EndProcessOnTerminationSignals();
    SystemClock clock;
    StampFormat stampFormat;
    if (ReadCommon(home).SampleAllDatabases) {
        const auto lines = AllDatabasesService::SampleEachOnce(clock, FirebirdParts(), home, stampFormat);
        bool all = !lines.empty();
        for (const auto& line : lines) {
            if (line) std::printf("%s\n", line->c_str());
            all = all && line.has_value();
        }
        return all ? 0 : 1;
    }
    firebird::FirebirdCounterSource source;
    InertTimer timer;
    TMirkalSvc service(clock, timer, source, home, stampFormat);
    service.ServiceStart();
    const auto line = service.SampleNow();
    service.ServiceStop();
    if (line) std::printf("%s\n", line->c_str());
    return line ? 0 : 1;
}

void ReportTickFailure(const char* message) { std::fprintf(stderr, "%s\n", message); }

// Starts the service, reports it to systemd and runs the loop until stopped.
int RunControlled(LinuxEventLoop& loop, ControlledService& service, const std::function<void()>& onTick) {
    SdNotifyReporter reporter;
    ServiceController controller(service, reporter);
    try {
        controller.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Service failed on start: %s\n", e.what());
        return 1;
    }
    loop.Run(controller, onTick, ReportTickFailure);
    return 0;
}

// The service in the foreground, as systemd runs a Type=notify unit.
int RunService(const CollectorOptions& options, const std::string& home) {
    // The loop blocks the control signals first, before the client library
    // or the metrics endpoint can start threads of their own.
    LinuxEventLoop loop;
    SystemClock clock;
    StampFormat stampFormat;
    const CommonSettings common = ReadCommon(home);
    const std::unique_ptr<PrometheusMetrics> metrics = OpenMetrics(common.MetricsAddress, home, clock, stampFormat);
    if (common.SampleAllDatabases) {
        // A hundred sampling threads would each get a malloc arena of their
        // own; two shared ones keep the resident memory small.
        mallopt(M_ARENA_MAX, 2);
        // Each database ticks on its own thread; this loop only takes the signals.
        AllDatabasesService service(clock, FirebirdParts(), home, stampFormat, metrics.get(), options.interval,
                                    ReportTickFailure);
        const int status = RunControlled(loop, service, [] {});
        if (service.LeftSamplingsBehind()) {
            // Every line is already written; no destructor may run under a
            // sampling that still hangs.
            std::fflush(nullptr);
            std::_Exit(status);
        }
        return status;
    }
    firebird::FirebirdCounterSource source;
    TMirkalSvc service(clock, loop, source, home, stampFormat);
    service.SetIntervalOverride(options.interval);
    service.SetMetrics(metrics.get());
    return RunControlled(loop, service, [&] { service.TMTimer(); });
}

} // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine parsed = ParseCollectorCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s\n%s", parsed.error.c_str(), CollectorUsage("mirkal").c_str());
        return 2;
    }
    const CollectorOptions& options = parsed.options;
    if (options.help) {
        std::fputs(CollectorUsage("mirkal").c_str(), stdout);
        return 0;
    }
    // Error-log stamps use the locale's date and time formats.
    std::setlocale(LC_ALL, "");
    const std::string home = HomeDirectory(options.home);
    try {
        if (options.install || options.uninstall) return RunInstaller(options);
        if (options.once) return RunOnce(home);
        return RunService(options, home);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirkal: %s\n", e.what());
        return 1;
    }
}
