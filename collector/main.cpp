// The collector's entry on Linux: systemd runs the service in the foreground
// as a Type=notify unit.
#include <malloc.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "AllDatabasesService.h"
#include "CollectorProgram.h"
#include "FirebirdCounterSource.h"
#include "HomeDirectory.h"
#include "PrometheusMetrics.h"
#include "ServiceController.h"
#include "SettingsKeys.h"
#include "SystemdServiceControl.h"
#include "TErrorFile.h"
#include "TMirkalSvc.h"
#include "platform/LinuxEventLoop.h"
#include "platform/LinuxTimer.h"
#include "platform/SdNotifyReporter.h"
#include "platform/SystemClock.h"
#include "platform/SystemJournal.h"
#include "platform/TerminationSignals.h"
#include "platform/ThreadedSamplingRunner.h"

using namespace mirkal;

namespace {

const ServiceHelp kLinuxHelp{
    "Without arguments it runs as the service MirkalSvc in the\n"
    "foreground (systemd Type=notify): SIGTERM or SIGINT stop it, SIGUSR1 pauses\n"
    "and SIGUSR2 continues it.\n",
    "install and enable the systemd unit MirkalSvc.service that\n"
    "                      runs this program",
    "disable and remove that unit",
    "else /etc/mirkal and /var/lib/mirkal when installed in\n"
    "                      /usr/bin, else the directory of this program"};

// On stderr, which systemd keeps in the journal.
void ToJournal(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

// The parts of each sampled database; without a loop the runners hand their
// outcomes over only through Finish (a one-off run).
DatabasePartsFactory FirebirdParts(LinuxEventLoop* loop) {
    return {[loop](std::function<void()> onTick) { return std::make_unique<LinuxTimer>(*loop, std::move(onTick)); },
            [loop] { return std::make_unique<ThreadedSamplingRunner>(loop); },
            [] { return std::make_unique<firebird::FirebirdCounterSource>(); }};
}

int RunOnceHere(const ProgramDirectories& directories) {
    // No event loop, so no blocked signals: Ctrl-C and SIGTERM end a sampling
    // that hangs on an unresponsive server.
    EndProcessOnTerminationSignals();
    SystemClock clock;
    return RunOnce(clock, FirebirdParts(nullptr), directories);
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

// Starts the service, reports it to systemd and runs the loop until stopped.
// afterStart runs once the start has ended, well or not.
bool RunControlled(LinuxEventLoop& loop, ControlledService& service, const std::function<void()>& afterStart) {
    SdNotifyReporter reporter;
    ServiceController controller(service, reporter);
    try {
        controller.Start();
    } catch (const std::exception& e) {
        afterStart();
        ToJournal(std::string("Service failed on start: ") + e.what());
        return false;
    }
    afterStart();
    loop.Run([&controller](ControlRequest request) { return controller.Handle(request); },
             [](const char* message) { ToJournal(message); });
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
    const bool ran = RunControlled(loop, service, [&service] { ReportFallbacks(service, ToJournal); });
    return EndWith(ran ? 0 : 1, service.LeftSamplingsBehind());
}

int RunService(const CollectorOptions& options, const ProgramDirectories& directories) {
    // The loop blocks the control signals first, before the client library,
    // a sampling or the metrics endpoint can start threads of their own.
    LinuxEventLoop loop;
    SystemClock clock;
    StampFormat stampFormat;
    const CommonSettings common = ReadCollectorCommonSettings(directories);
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
    const bool ran = RunControlled(loop, service, [&service] { ReportFallbacks(service, ToJournal); });
    return EndWith(ran ? 0 : 1, runner.Running());
}

std::unique_ptr<ServiceControl> SystemdControl(const std::optional<std::string>& homeOption) {
    return std::make_unique<SystemdServiceControl>(CollectorServiceOptions(ExecutablePath(), homeOption));
}

} // namespace

int main(int argc, char** argv) {
    return RunCollectorProgram(argc, argv, {kLinuxHelp, SystemdControl, RunService, RunOnceHere});
}
