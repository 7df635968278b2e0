// The real mirkal.exe under the real service manager: installed by its own
// switch, then started, paused, continued and stopped through the service
// manager's API, its state read back at each step, and removed again. No
// Firebird client library is present, so each tick writes one error entry.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/HomeDirectory.h"
#include "common/service/WindowsServiceControl.h"
#include "tests/collector/CollectorFakes.h"

using namespace mirkal;
using namespace mirkal::testing;

namespace {

const char* const kName = "MirkalSvc";

struct ProgramResult {
    DWORD exitCode = 0;
    std::string output;
};

// mirkal.exe beside this test, with its output in a file of `home`; at most
// 30 seconds.
ProgramResult RunCollector(const TempHome& home, const std::string& arguments) {
    const std::string outputFile = home.File("switch-output.txt");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(output, INVALID_HANDLE_VALUE);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = output;
    std::string command = "\"" + ExecutableDirectory() + "mirkal.exe\" " + arguments;
    PROCESS_INFORMATION process{};
    ProgramResult result{~0u, ""};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << command << " still runs after 30 s";
            TerminateProcess(process.hProcess, 1);
        }
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        ADD_FAILURE() << "cannot start " << command << ": error " << GetLastError();
    }
    CloseHandle(output);
    result.output = home.Read("switch-output.txt");
    return result;
}

// The entries of mirkal.log: stamp, lines of the message; the empty line
// that ends each is taken off.
std::vector<std::vector<std::string>> ErrorEntries(const TempHome& home) {
    std::vector<std::vector<std::string>> entries;
    std::string text = home.Read("mirkal.log");
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n\r\n", at)) != std::string::npos; at = end + 4) {
        std::vector<std::string> lines;
        const std::string entry = text.substr(at, end - at);
        for (std::size_t from = 0, to;; from = to + 2) {
            to = entry.find("\r\n", from);
            lines.push_back(entry.substr(from, to == std::string::npos ? std::string::npos : to - from));
            if (to == std::string::npos) break;
        }
        entries.push_back(lines);
    }
    EXPECT_EQ(at, text.size()) << "a partial entry at the end: " << text.substr(at);
    return entries;
}

class ServiceScenario : public ::testing::Test {
protected:
    void SetUp() override {
        home.WriteIni("[Common]\r\nMaxErrors=1000\r\n[DB1]\r\nEnabled=1\r\nServerName=dbhost/3050\r\n"
                      "DatabaseName=C:\\Data\\Employee.gdb\r\nAccessMethod=1\r\n");
        manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(manager, nullptr) << GetLastError();
    }
    void TearDown() override {
        if (service) CloseServiceHandle(service);
        // A failed run must not leave the service to the next.
        if (SC_HANDLE left = OpenServiceA(manager, kName, SERVICE_ALL_ACCESS)) {
            SERVICE_STATUS status{};
            ControlService(left, SERVICE_CONTROL_STOP, &status);
            DeleteService(left);
            CloseServiceHandle(left);
        }
        CloseServiceHandle(manager);
    }

    DWORD State() {
        SERVICE_STATUS status{};
        // 0, no state, when the service cannot be asked.
        EXPECT_TRUE(QueryServiceStatus(service, &status)) << GetLastError();
        return status.dwCurrentState;
    }
    // Waits, however long the machine takes, for the service to settle in
    // `wanted`; a service that never does ends the test at its time limit.
    DWORD WaitForState(DWORD wanted) {
        DWORD state = State();
        while (state != wanted && state != 0) {
            Sleep(50);
            state = State();
        }
        return state;
    }
    // Waits, however long the machine takes, for the error log to hold `count` entries.
    std::size_t WaitForEntries(std::size_t count) {
        std::size_t n = ErrorEntries(home).size();
        while (n < count) {
            Sleep(100);
            n = ErrorEntries(home).size();
        }
        return n;
    }
    // Wine deletes a service marked for deletion once its process has ended,
    // which may come a moment after the service reported STOPPED.
    ServiceState WaitUntilRemoved() {
        ServiceState state{};
        while (!control.QueryState(state) && state != ServiceState::NotInstalled) Sleep(50);
        return state;
    }
    void Control(DWORD control) {
        SERVICE_STATUS status{};
        ASSERT_TRUE(ControlService(service, control, &status)) << "control " << control << ": " << GetLastError();
    }

    TempHome home;
    SC_HANDLE manager = nullptr;
    SC_HANDLE service = nullptr;
    WindowsServiceControl control{{ExecutablePath(), home.Dir()}};
};

TEST_F(ServiceScenario, InstallStartPauseContinueStopUninstall) {
    const ProgramResult installed = RunCollector(home, "/INSTALL --home \"" + home.Dir() + "\\\"");
    EXPECT_EQ(installed.exitCode, 0u) << installed.output;
    EXPECT_EQ(installed.output, "Service installed successfully\r\n");
    const ProgramResult again = RunCollector(home, "-install");
    EXPECT_EQ(again.exitCode, 1u);
    EXPECT_EQ(again.output.rfind("Service MirkalSvc failed to install with error: System Error.  Code: 1073.\r\n", 0), 0u)
        << again.output;

    service = OpenServiceA(manager, kName, SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr) << GetLastError();
    std::vector<char> buffer(8192);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    DWORD needed = 0;
    ASSERT_TRUE(QueryServiceConfigA(service, config, static_cast<DWORD>(buffer.size()), &needed));
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_IGNORE));
    EXPECT_EQ(std::string(config->lpBinaryPathName),
              "\"" + ExecutableDirectory() + "mirkal.exe\" --home \"" + home.Dir().substr(0, home.Dir().size() - 1) + "\"");
    ServiceState state{};
    ASSERT_FALSE(control.QueryState(state));
    EXPECT_EQ(state, ServiceState::Stopped);

    // A start parameter, as "sc start MirkalSvc --interval 1" gives it.
    const char* arguments[] = {"--interval", "1"};
    ASSERT_TRUE(StartServiceA(service, 2, arguments)) << GetLastError();
    EXPECT_EQ(WaitForState(SERVICE_RUNNING), static_cast<DWORD>(SERVICE_RUNNING));
    ASSERT_FALSE(control.QueryState(state));
    EXPECT_EQ(state, ServiceState::Running);
    EXPECT_GE(WaitForEntries(2), 2u);

    Control(SERVICE_CONTROL_PAUSE);
    EXPECT_EQ(WaitForState(SERVICE_PAUSED), static_cast<DWORD>(SERVICE_PAUSED));
    ASSERT_FALSE(control.QueryState(state));
    EXPECT_EQ(state, ServiceState::Paused);
    const std::size_t whenPaused = ErrorEntries(home).size();
    Sleep(2500);
    EXPECT_EQ(ErrorEntries(home).size(), whenPaused) << "no tick while paused";

    Control(SERVICE_CONTROL_CONTINUE);
    EXPECT_EQ(WaitForState(SERVICE_RUNNING), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_GE(WaitForEntries(whenPaused + 2), whenPaused + 2);

    Control(SERVICE_CONTROL_STOP);
    EXPECT_EQ(WaitForState(SERVICE_STOPPED), static_cast<DWORD>(SERVICE_STOPPED));
    ASSERT_FALSE(control.QueryState(state));
    EXPECT_EQ(state, ServiceState::Stopped);
    const auto entries = ErrorEntries(home);
    Sleep(1500);
    EXPECT_EQ(ErrorEntries(home).size(), entries.size()) << "no tick after the stop";

    // One entry per tick, each a stamp, the database and the missing library.
    std::set<std::string> stamps;
    for (const auto& entry : entries) {
        ASSERT_EQ(entry.size(), 3u);
        stamps.insert(entry[0]);
        EXPECT_EQ(entry[1], "dbhost/3050, C:\\Data\\Employee.gdb");
        EXPECT_EQ(entry[2].rfind("Cannot load the Firebird client library: gds32.dll: ", 0), 0u) << entry[2];
        EXPECT_NE(entry[2].find("; fbclient.dll: "), std::string::npos) << entry[2];
    }
    // A tick handled late on a busy machine can share its second with the
    // next one; a tick that wrote twice would share every second.
    EXPECT_LT(entries.size() - stamps.size(), entries.size() / 2) << "more than one entry per tick";

    CloseServiceHandle(service);
    service = nullptr;
    const ProgramResult removed = RunCollector(home, "/UNINSTALL");
    EXPECT_EQ(removed.exitCode, 0u) << removed.output;
    EXPECT_EQ(removed.output, "Service uninstalled successfully\r\n");
    EXPECT_EQ(WaitUntilRemoved(), ServiceState::NotInstalled);
    const ProgramResult silent = RunCollector(home, "/uninstall /silent");
    EXPECT_EQ(silent.exitCode, 1u);
    EXPECT_EQ(silent.output, "");
}

TEST_F(ServiceScenario, AFailedStartNeverReachesRunning) {
    // Installed through the configurator's side of the interface this time.
    WindowsServiceControl missingHome{{ExecutableDirectory() + "mirkal.exe", home.Dir() + "missing"}};
    ASSERT_FALSE(missingHome.Install(ServiceStartType::Manual));
    service = OpenServiceA(manager, kName, SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr) << GetLastError();
    std::uint32_t startType = 0;
    ASSERT_FALSE(missingHome.QueryStartType(startType));
    EXPECT_EQ(startType, static_cast<std::uint32_t>(SERVICE_DEMAND_START));

    ASSERT_FALSE(missingHome.Start());
    EXPECT_EQ(WaitForState(SERVICE_STOPPED), static_cast<DWORD>(SERVICE_STOPPED));
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR));
    EXPECT_FALSE(home.Exists("mirkal.log"));
    // Deleted once no handle is open any more.
    CloseServiceHandle(service);
    service = nullptr;
    ASSERT_FALSE(missingHome.Remove());
    EXPECT_EQ(WaitUntilRemoved(), ServiceState::NotInstalled);
}

} // namespace
