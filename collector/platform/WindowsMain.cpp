// The collector's entry on Windows: started by the service manager it runs
// the service MirkalSvc; started from a console it runs the same loop in the
// foreground until Ctrl-C, or samples once with --once.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AllDatabasesService.h"
#include "CollectorProgram.h"
#include "FirebirdCounterSource.h"
#include "HomeDirectory.h"
#include "ServiceController.h"
#include "SystemErrorText.h"
#include "SystemdUnit.h"
#include "TMirkalSvc.h"
#include "WindowsServiceControl.h"
#include "platform/ScmStatusReporter.h"
#include "platform/WindowsClock.h"
#include "platform/WindowsEventLog.h"
#include "platform/WindowsEventLoop.h"
#include "platform/WindowsSamplingRunner.h"
#include "platform/WindowsTimer.h"

using namespace mirkal;

namespace {

const std::string kName(kServiceName);

const ServiceHelp kWindowsHelp{
    "Started by the service manager it runs as the\n"
    "service MirkalSvc; started from a console it runs in the foreground until\n"
    "Ctrl-C.\n",
    "install the service MirkalSvc, started automatically, that\n"
    "                      runs this program",
    "remove that service",
    "else the directory of this program"};

// What the command line of the process gave; ServiceMain runs on a thread
// of the dispatcher and finds it here.
CollectorOptions g_options;
ProgramDirectories g_directories;

// Where the service's messages go (the event log, or a console's stderr),
// and what is done once it has stopped.
struct ServiceEnd {
    std::function<void(const std::string&)> report;
    // Notices besides mirkal.log, such as the holder of the oldest active.
    Journal& journal;
    std::function<void(bool started)> stopped;
};

// The parts of each sampled database; without a loop the runners hand their
// outcomes over only through Finish (a one-off run).
DatabasePartsFactory FirebirdParts(WindowsEventLoop* loop) {
    return {[loop](std::function<void()> onTick) { return std::make_unique<WindowsTimer>(*loop, std::move(onTick)); },
            [loop] { return std::make_unique<WindowsSamplingRunner>(loop); },
            [] { return std::make_unique<firebird::FirebirdCounterSource>(); }};
}

// Starts the service and runs the loop until the stop; afterStart runs once
// the start has ended, well or not. False when the start failed.
bool RunControlled(WindowsEventLoop& loop, ServiceStatusReporter& reporter, ControlledService& service,
                   const std::function<void()>& afterStart, const ServiceEnd& end) {
    ServiceController controller(service, reporter);
    bool started = true;
    try {
        controller.Start();
    } catch (const std::exception& e) {
        started = false;
        afterStart();
        end.report(std::string("Service failed on start: ") + e.what());
    }
    if (started) {
        afterStart();
        loop.Run([&controller](ControlRequest request) { return controller.Handle(request); },
                 [&end](const char* message) { end.report(message); });
    }
    end.stopped(started);
    return started;
}

// The monitored database, or with SampleAllDatabases every enabled one, each
// with its own timer and sampling runner on the loop. The metrics are a
// Linux build's. The exit status is 1 when the start failed.
int RunCollector(WindowsEventLoop& loop, ServiceStatusReporter& reporter, const CollectorOptions& options,
                 const ProgramDirectories& directories, const ServiceEnd& end) {
    WindowsClock clock;
    StampFormat stampFormat;
    if (ReadCollectorCommonSettings(directories).SampleAllDatabases) {
        AllDatabasesService service(clock, FirebirdParts(&loop), directories, stampFormat, nullptr, options.interval);
        service.SetJournal(&end.journal);
        const bool ran =
            RunControlled(loop, reporter, service, [&] { ReportFallbacks(service, end.report); }, end);
        return EndWith(ran ? 0 : 1, service.LeftSamplingsBehind());
    }
    firebird::FirebirdCounterSource source;
    WindowsSamplingRunner runner(&loop);
    std::function<void()> tick;
    WindowsTimer timer(loop, [&tick] { tick(); });
    TMirkalSvc service(clock, timer, source, runner, directories, stampFormat);
    tick = [&service] { service.TMTimer(); };
    service.SetIntervalOverride(options.interval);
    service.SetJournal(&end.journal);
    const bool ran = RunControlled(loop, reporter, service, [&] { ReportFallbacks(service, end.report); }, end);
    return EndWith(ran ? 0 : 1, runner.Running());
}

struct ServiceContext {
    WindowsEventLoop& loop;
    ScmStatusReporter* reporter = nullptr;
};

// On the dispatcher's thread: report the pending state and hand the request
// to the loop, which settles it between ticks.
DWORD WINAPI ControlHandler(DWORD control, DWORD, void*, void* context) {
    auto& service = *static_cast<ServiceContext*>(context);
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        if (!service.reporter->RequestPending(SERVICE_RUNNING, SERVICE_STOP_PENDING))
            service.reporter->RequestPending(SERVICE_PAUSED, SERVICE_STOP_PENDING);
        service.loop.Post(ControlRequest::Stop);
        return NO_ERROR;
    case SERVICE_CONTROL_PAUSE:
        if (service.reporter->RequestPending(SERVICE_RUNNING, SERVICE_PAUSE_PENDING))
            service.loop.Post(ControlRequest::Pause);
        return NO_ERROR;
    case SERVICE_CONTROL_CONTINUE:
        if (service.reporter->RequestPending(SERVICE_PAUSED, SERVICE_CONTINUE_PENDING))
            service.loop.Post(ControlRequest::Continue);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD argc, char** argv) {
    // Start parameters (StartService, "sc start MirkalSvc --interval 5")
    // add to the options of the installed command line.
    CollectorOptions options = g_options;
    const ParsedCommandLine start = ParseCollectorCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc));
    if (start.error.empty() && start.options.interval) options.interval = start.options.interval;

    std::unique_ptr<WindowsEventLoop> loop;
    try {
        loop = std::make_unique<WindowsEventLoop>();
    } catch (const std::exception& e) {
        WriteEventLogError(kName, std::string("Service failed on start: ") + e.what());
        return;
    }
    ServiceContext context{*loop};
    SERVICE_STATUS_HANDLE handle = RegisterServiceCtrlHandlerExA(kName.c_str(), ControlHandler, &context);
    if (!handle) return;
    ScmStatusReporter reporter(handle);
    context.reporter = &reporter;
    reporter.StartPending();
    if (!start.error.empty()) WriteEventLogError(kName, "Start parameters ignored: " + start.error);
    EventLogJournal journal(kName);
    RunCollector(*loop, reporter, options, g_directories,
                 {[](const std::string& message) { WriteEventLogError(kName, message); }, journal,
                  [&reporter](bool started) { reporter.Stopped(started ? 0 : 1); }});
}

std::atomic<WindowsEventLoop*> g_consoleLoop{nullptr};

BOOL WINAPI ConsoleControl(DWORD) {
    if (WindowsEventLoop* loop = g_consoleLoop.load()) loop->Post(ControlRequest::Stop);
    return TRUE;
}

// A console's notices go to its stderr, whose text mode makes the line ends.
class ConsoleJournal : public Journal {
public:
    void Notice(const std::string& message) override { std::fprintf(stderr, "%s\n", ForTerminal(message).c_str()); }
};

// A console has no service manager to report to.
class ConsoleReporter : public ServiceStatusReporter {
public:
    void Started() override { std::fprintf(stderr, "%s running; Ctrl-C stops it.\n", kName.c_str()); }
    void Paused() override {}
    void Continued() override {}
    void Stopping() override {}
};

int RunInConsole(const CollectorOptions& options, const ProgramDirectories& directories) {
    WindowsEventLoop loop;
    g_consoleLoop = &loop;
    SetConsoleCtrlHandler(ConsoleControl, TRUE);
    ConsoleReporter reporter;
    ConsoleJournal journal;
    const auto stopped = [](bool) {
        SetConsoleCtrlHandler(ConsoleControl, FALSE);
        g_consoleLoop = nullptr;
    };
    return RunCollector(loop, reporter, options, directories,
                        {[](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }, journal, stopped});
}

// The service manager starts its services itself: a process with another
// parent runs in the console. Asking the dispatcher instead would do on
// Windows, which refuses at once, but Wine's waits for ever.
bool StartedByServiceManager() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    std::vector<PROCESSENTRY32> processes;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        processes.push_back(entry);
        if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
    }
    CloseHandle(snapshot);
    for (const PROCESSENTRY32& p : processes)
        if (p.th32ProcessID == parent) return lstrcmpiA(p.szExeFile, "services.exe") == 0;
    return false;
}

// Under the service manager the dispatcher returns at the service's stop.
int RunService(const CollectorOptions& options, const ProgramDirectories& directories) {
    if (!StartedByServiceManager()) return RunInConsole(options, directories);
    g_options = options;
    g_directories = directories;
    std::string name = kName;
    SERVICE_TABLE_ENTRYA table[] = {{name.data(), ServiceMain}, {nullptr, nullptr}};
    if (StartServiceCtrlDispatcherA(table)) return 0;
    const int code = static_cast<int>(GetLastError());
    std::fprintf(stderr, "mirkal: %s\n", ServiceError{code, SystemErrorText(code)}.Text().c_str());
    return 1;
}

// The ANSI call, so the path's bytes stay as they are.
std::string FullPath(const std::string& path) {
    std::string full(MAX_PATH, '\0');
    const DWORD n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return path;
    if (n >= full.size()) {
        full.resize(n);
        GetFullPathNameA(path.c_str(), n, full.data(), nullptr);
    }
    full.resize(std::strlen(full.c_str()));
    return full;
}

std::unique_ptr<ServiceControl> ScmControl(const std::optional<std::string>& homeOption) {
    // A home named on the command line or in the environment goes into the
    // service's command line; otherwise the service uses its own directory.
    std::optional<std::string> home;
    if (auto named = NamedHomeDirectory(homeOption, std::getenv(kHomeEnvironmentVariable))) home = FullPath(*named);
    return std::make_unique<WindowsServiceControl>(WindowsServiceOptions{ExecutablePath(), home});
}

int RunOnceHere(const ProgramDirectories& directories) {
    WindowsClock clock;
    return RunOnce(clock, FirebirdParts(nullptr), directories);
}

} // namespace

int main(int argc, char** argv) {
    return RunCollectorProgram(argc, argv, {kWindowsHelp, ScmControl, RunService, RunOnceHere});
}
