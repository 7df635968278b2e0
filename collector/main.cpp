// The collector's entry on Linux: systemd runs the service in the foreground
// as a Type=notify unit.
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "CollectorProgram.h"
#include "FirebirdCounterSource.h"
#include "HomeDirectory.h"
#include "ServiceController.h"
#include "SystemdServiceControl.h"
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

int RunOnceHere(const ProgramDirectories& directories) {
    // No event loop, so no blocked signals: Ctrl-C and SIGTERM end a sampling
    // that hangs on an unresponsive server.
    EndProcessOnTerminationSignals();
    SystemClock clock;
    ThreadedSamplingRunner runner(nullptr);
    return RunOnce(clock, runner, directories);
}

int RunService(const CollectorOptions& options, const ProgramDirectories& directories) {
    // The loop blocks the control signals first, before the client library
    // or a sampling can start threads of their own.
    LinuxEventLoop loop;
    SystemClock clock;
    firebird::FirebirdCounterSource source;
    StampFormat stampFormat;
    ThreadedSamplingRunner runner(&loop);
    std::function<void()> tick;
    LinuxTimer timer(loop, [&tick] { tick(); });
    TMirkalSvc service(clock, timer, source, runner, directories, stampFormat);
    tick = [&service] { service.TMTimer(); };
    service.SetIntervalOverride(options.interval);
    SystemJournal journal;
    service.SetJournal(&journal);
    SdNotifyReporter reporter;
    ServiceController controller(service, reporter);
    try {
        controller.Start();
    } catch (const std::exception& e) {
        ReportFallbacks(service, ToJournal);
        ToJournal(std::string("Service failed on start: ") + e.what());
        return 1;
    }
    ReportFallbacks(service, ToJournal);
    loop.Run([&controller](ControlRequest request) { return controller.Handle(request); },
             [](const char* message) { ToJournal(message); });
    return EndWith(0, runner);
}

std::unique_ptr<ServiceControl> SystemdControl(const std::optional<std::string>& homeOption) {
    return std::make_unique<SystemdServiceControl>(CollectorServiceOptions(ExecutablePath(), homeOption));
}

} // namespace

int main(int argc, char** argv) {
    return RunCollectorProgram(argc, argv, {kLinuxHelp, SystemdControl, RunService, RunOnceHere});
}
