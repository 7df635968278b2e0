#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "HomeDirectory.h"
#include "InertTimer.h"
#include "ServiceController.h"
#include "ServiceInstaller.h"
#include "SystemdServiceControl.h"
#include "TMirkalSvc.h"
#include "FirebirdCounterSource.h"
#include "platform/LinuxEventLoop.h"
#include "platform/SdNotifyReporter.h"
#include "platform/SystemClock.h"
#include "platform/SystemJournal.h"
#include "platform/TerminationSignals.h"

using namespace mirkal;

namespace {

int RunInstaller(const CollectorOptions& options) {
    SystemdServiceControl control(CollectorServiceOptions(ExecutablePath(), options.home));
    const InstallResult result = options.install ? InstallCollectorService(control) : UninstallCollectorService(control);
    if (!options.silent) std::fprintf(result.succeeded ? stdout : stderr, "%s\n", result.message.c_str());
    return result.succeeded ? 0 : 1;
}

// One sample now, as a tick would take it; the exit status tells whether a
// line was written.
int RunOnce(const std::string& home) {
    // No event loop, so no blocked signals: Ctrl-C and SIGTERM end a sampling
    // that hangs on an unresponsive server.
    EndProcessOnTerminationSignals();
    SystemClock clock;
    firebird::FirebirdCounterSource source;
    StampFormat stampFormat;
    InertTimer timer;
    TMirkalSvc service(clock, timer, source, home, stampFormat);
    service.ServiceStart();
    const auto line = service.SampleNow();
    service.ServiceStop();
    if (line) std::printf("%s\n", line->c_str());
    return line ? 0 : 1;
}

// The service in the foreground, as systemd runs a Type=notify unit.
int RunService(const CollectorOptions& options, const std::string& home) {
    // The loop blocks the control signals first, before the client library
    // can start threads of its own.
    LinuxEventLoop loop;
    SystemClock clock;
    firebird::FirebirdCounterSource source;
    StampFormat stampFormat;
    TMirkalSvc service(clock, loop, source, home, stampFormat);
    service.SetIntervalOverride(options.interval);
    SystemJournal journal;
    service.SetJournal(&journal);
    SdNotifyReporter reporter;
    ServiceController controller(service, reporter);
    try {
        controller.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Service failed on start: %s\n", e.what());
        return 1;
    }
    loop.Run(
        controller, [&] { service.TMTimer(); }, [](const char* message) { std::fprintf(stderr, "%s\n", message); });
    return 0;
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
