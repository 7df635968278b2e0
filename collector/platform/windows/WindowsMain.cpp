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

#include "collector/CollectorProgram.h"
#include "collector/platform/windows/ScmStatusReporter.h"
#include "collector/platform/windows/WindowsClock.h"
#include "collector/platform/windows/WindowsEventLog.h"
#include "collector/platform/windows/WindowsEventLoop.h"
#include "collector/platform/windows/WindowsSamplingRunner.h"
#include "collector/platform/windows/WindowsTimer.h"
#include "common/HomeDirectory.h"
#include "common/service/WindowsServiceControl.h"
#include "common/ServiceIdentity.h"
#include "common/SystemErrorText.h"
#include "firebird/FirebirdCounterSource.h"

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

// The parts of each sampled database; without a loop the runners hand their
// outcomes over only through Finish (a one-off run).
DatabasePartsFactory FirebirdParts(WindowsEventLoop* loop) {
    return {[loop](std::function<void()> onTick) { return std::make_unique<WindowsTimer>(*loop, std::move(onTick)); },
            [loop] { return std::make_unique<WindowsSamplingRunner>(loop); },
            std::make_shared<firebird::FirebirdCounterSource>()};
}

// The service on its loop: under the service manager, or in a console. Its
// messages go to the event log or the console's stderr. The metrics are a
// Linux build's.
class WindowsRuntime final : public ServiceRuntime {
public:
    WindowsRuntime(WindowsEventLoop& loop, ServiceStatusReporter& reporter, Journal& journal,
                   std::function<void(const std::string&)> report, std::function<void(bool started)> stopped)
        : loop_(loop), reporter_(reporter), journal_(journal), report_(std::move(report)), stopped_(std::move(stopped)) {}

    const Clock& WallClock() const override { return clock_; }
    DatabasePartsFactory Parts() override { return FirebirdParts(&loop_); }
    ServiceStatusReporter& Reporter() override { return reporter_; }
    Journal& Notices() override { return journal_; }
    void Report(const std::string& message) override { report_(message); }
    void Run(const std::function<bool(ControlRequest)>& onControl,
             const std::function<void(const char*)>& onFailure) override {
        loop_.Run(onControl, onFailure);
    }
    void Stopped(bool started) override { stopped_(started); }

private:
    WindowsEventLoop& loop_;
    ServiceStatusReporter& reporter_;
    Journal& journal_;
    std::function<void(const std::string&)> report_;
    std::function<void(bool started)> stopped_;
    WindowsClock clock_;
};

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
    WindowsRuntime runtime(*loop, reporter, journal, [](const std::string& message) { WriteEventLogError(kName, message); },
                           [&reporter](bool started) { reporter.Stopped(started ? 0 : 1); });
    RunCollector(runtime, options, g_directories);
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
    WindowsRuntime runtime(loop, reporter, journal,
                           [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }, stopped);
    return RunCollector(runtime, options, directories);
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
