#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <functional>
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
void ReportFallbacks(const TMirkalSvc& service) {
    for (const SettingFallback& fallback : service.Fallbacks())
        std::fprintf(stderr, "%s\n", fallback.Message().c_str());
}

// Entries hold CR LF line ends; a terminal wants LF.
std::string ForTerminal(std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

// A sampling that still hangs in the client library is not waited for:
// everything produced is already written whole, so the process ends here.
int EndWith(int status, const SamplingRunner& runner) {
    if (!runner.Running()) return status;
    std::fflush(nullptr);
    std::_Exit(status);
}

// One sample now, as a tick would take it; the exit status tells whether a
// line was written, and stderr why not.
int RunOnce(const ProgramDirectories& directories) {
    // No event loop, so no blocked signals: Ctrl-C and SIGTERM end a sampling
    // that hangs on an unresponsive server.
    EndProcessOnTerminationSignals();
    SystemClock clock;
    firebird::FirebirdCounterSource source;
    StampFormat stampFormat;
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
    return EndWith(result.line ? 0 : 1, runner);
}

// The service in the foreground, as systemd runs a Type=notify unit.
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
        ReportFallbacks(service);
        std::fprintf(stderr, "Service failed on start: %s\n", e.what());
        return 1;
    }
    ReportFallbacks(service);
    loop.Run([&controller](ControlRequest request) { return controller.Handle(request); },
             [](const char* message) { std::fprintf(stderr, "%s\n", message); });
    return EndWith(0, runner);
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
