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
#include "platform/LinuxEventLoop.h"
#include "platform/LinuxTimer.h"
#include "platform/SdNotifyReporter.h"
#include "platform/SystemClock.h"
#include "platform/SystemJournal.h"
#include "platform/TerminationSignals.h"
#include "platform/ThreadedSamplingRunner.h"

using namespace mirkal;

namespace {

int RunInstaller(const CollectorOptions& options) {
    SystemdServiceControl control(CollectorServiceOptions(ExecutablePath(), options.home));
    const InstallResult result = options.install ? InstallCollectorService(control) : UninstallCollectorService(control);
    if (!options.silent) std::fprintf(result.succeeded ? stdout : stderr, "%s\n", result.message.c_str());
    return result.succeeded ? 0 : 1;
}

// Once at start, on stderr (the journal): each setting that fell back.
template <class Service>
void ReportFallbacks(const Service& service) {
    for (const SettingFallback& fallback : service.Fallbacks())
        std::fprintf(stderr, "%s\n", fallback.Message().c_str());
}

// Entries hold CR LF line ends; a terminal wants LF.
std::string ForTerminal(std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

CommonSettings ReadCommon(const ProgramDirectories& directories) {
    const ProfileFile ini = ProfileFile::LoadOrEmpty(directories.settings + std::string(keys::kSettingsFileName));
    return ReadCommonSettings(ini, Program::Collector, directories.logs);
}

// The parts of each database sampled with SampleAllDatabases; without a loop
// the runners hand their outcomes over only through Finish (a one-off run).
DatabasePartsFactory FirebirdParts(LinuxEventLoop* loop) {
    return {[loop](std::function<void()> onTick) { return std::make_unique<LinuxTimer>(*loop, std::move(onTick)); },
            [loop] { return std::make_unique<ThreadedSamplingRunner>(loop); },
            [] { return std::make_unique<firebird::FirebirdCounterSource>(); }};
}

// The Prometheus endpoint when MetricsAddress names one. An address that
// cannot be served is reported to the journal and the error log, and the
// collector samples without it.
std::unique_ptr<PrometheusMetrics> OpenMetrics(const std::string& address, const ProgramDirectories& directories,
                                               const Clock& clock, const StampFormat& stampFormat) {
    if (address.empty()) return nullptr;
    try {
        return std::make_unique<PrometheusMetrics>(address);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirkal: %s\n", e.what());
        try {
            TErrorFile(directories.logs + std::string(keys::kErrorLogFileName), clock, stampFormat)
                .WriteEntry(e.what());
        } catch (const std::exception&) {
            // The journal has it.
        }
        return nullptr;
    }
}

// A sampling that still hangs in the client library is not waited for:
// everything produced is already written whole, so the process ends here.
int EndWith(int status, bool leftSamplingsBehind) {
    if (!leftSamplingsBehind) return status;
    std::fflush(nullptr);
    std::_Exit(status);
}

// One sample now of every enabled database, each on its own thread; a line
// each on stdout, and on stderr why a database wrote none.
int RunOnceForAll(const ProgramDirectories& directories, const Clock& clock, StampFormat& stampFormat) {
    const EachOnceResult each =
        AllDatabasesService::SampleEachOnce(clock, FirebirdParts(nullptr), directories, stampFormat);
    bool all = !each.results.empty();
    for (const SampleNowResult& result : each.results) {
        if (result.line)
            std::printf("%s\n", result.line->c_str());
        else
            std::fprintf(stderr, "mirkal: %s\n", ForTerminal(result.whyNot).c_str());
        all = all && result.line.has_value();
    }
    if (each.results.empty()) std::fprintf(stderr, "mirkal: No database is enabled in %s%s\n", directories.settings.c_str(),
                                           std::string(keys::kSettingsFileName).c_str());
    return EndWith(all ? 0 : 1, each.leftSamplingsBehind);
}

// One sample now, as a tick would take it; the exit status tells whether a
// line was written, and stderr why not.
int RunOnce(const ProgramDirectories& directories) {
    // No event loop, so no blocked signals: Ctrl-C and SIGTERM end a sampling
    // that hangs on an unresponsive server.
    EndProcessOnTerminationSignals();
    SystemClock clock;
    StampFormat stampFormat;
    if (ReadCommon(directories).SampleAllDatabases) return RunOnceForAll(directories, clock, stampFormat);
    firebird::FirebirdCounterSource source;
    InertTimer timer;
    ThreadedSamplingRunner runner(nullptr);
    TMirkalSvc service(clock, timer, source, runner, directories, stampFormat);
    service.ServiceStart();
    ReportFallbacks(service);
    const SampleNowResult result = service.SampleNow();
    service.ServiceStop();
    if (result.line)
        std::printf("%s\n", result.line->c_str());
    else
        std::fprintf(stderr, "mirkal: %s\n", ForTerminal(result.whyNot).c_str());
    return EndWith(result.line ? 0 : 1, runner.Running());
}

void ReportLoopFailure(const char* message) { std::fprintf(stderr, "%s\n", message); }

// Starts the service, reports it to systemd and runs the loop until stopped.
// afterStart runs once the start has ended, well or not.
bool RunControlled(LinuxEventLoop& loop, ControlledService& service,
                   const std::function<void()>& afterStart = [] {}) {
    SdNotifyReporter reporter;
    ServiceController controller(service, reporter);
    try {
        controller.Start();
    } catch (const std::exception& e) {
        afterStart();
        std::fprintf(stderr, "Service failed on start: %s\n", e.what());
        return false;
    }
    afterStart();
    loop.Run([&controller](ControlRequest request) { return controller.Handle(request); }, ReportLoopFailure);
    return true;
}

// Every enabled database, each with its own timer and sampling runner on the loop.
int RunAllDatabases(const CollectorOptions& options, const ProgramDirectories& directories, LinuxEventLoop& loop,
                    const Clock& clock, StampFormat& stampFormat, SamplingMetrics* metrics) {
    // A hundred sampling threads would each get a malloc arena of their own;
    // two shared ones keep the resident memory small.
    mallopt(M_ARENA_MAX, 2);
    AllDatabasesService service(clock, FirebirdParts(&loop), directories, stampFormat, metrics, options.interval);
    SystemJournal journal;
    service.SetJournal(&journal);
    const bool ran = RunControlled(loop, service, [&service] { ReportFallbacks(service); });
    return EndWith(ran ? 0 : 1, service.LeftSamplingsBehind());
}

// The service in the foreground, as systemd runs a Type=notify unit.
int RunService(const CollectorOptions& options, const ProgramDirectories& directories) {
    // The loop blocks the control signals first, before the client library,
    // a sampling or the metrics endpoint can start threads of their own.
    LinuxEventLoop loop;
    SystemClock clock;
    StampFormat stampFormat;
    const CommonSettings common = ReadCommon(directories);
    const std::unique_ptr<PrometheusMetrics> metrics =
        OpenMetrics(common.MetricsAddress, directories, clock, stampFormat);
    if (common.SampleAllDatabases)
        return RunAllDatabases(options, directories, loop, clock, stampFormat, metrics.get());

    firebird::FirebirdCounterSource source;
    ThreadedSamplingRunner runner(&loop);
    std::function<void()> tick;
    LinuxTimer timer(loop, [&tick] { tick(); });
    TMirkalSvc service(clock, timer, source, runner, directories, stampFormat);
    tick = [&service] { service.TMTimer(); };
    service.SetIntervalOverride(options.interval);
    SystemJournal journal;
    service.SetJournal(&journal);
    service.SetMetrics(metrics.get());
    const bool ran = RunControlled(loop, service, [&service] { ReportFallbacks(service); });
    return EndWith(ran ? 0 : 1, runner.Running());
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
    const ProgramDirectories directories = ProgramDirectoriesFor(options.home);
    try {
        if (options.install || options.uninstall) return RunInstaller(options);
        if (options.once) return RunOnce(directories);
        return RunService(options, directories);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirkal: %s\n", e.what());
        return 1;
    }
}
