/*
 * Drives the collector as a Windows service through the service control manager. Each operation
 * opens the manager and the service anew with only the access it needs, and ScHandle closes both
 * on return. OpenCollector is the shared opening step, and LastError turns the thread's last error
 * into a ServiceError. Install registers the quoted command line from ServiceCommandLine. The
 * other operations query, start, control, reconfigure or delete that service.
 */
#include "common/service/WindowsServiceControl.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "common/ServiceIdentity.h"
#include "common/SystemErrorText.h"

namespace mirkal {
namespace {

struct HandleCloser {
    void operator()(SC_HANDLE h) const { CloseServiceHandle(h); }
};
using ScHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, HandleCloser>;

// Reads GetLastError at once, so it has to run right after the failing call, before another API
// call can overwrite the code.
ServiceError LastError() {
    const DWORD code = GetLastError();
    return ServiceError{static_cast<int>(code), SystemErrorText(static_cast<int>(code))};
}

const std::string& Name() {
    static const std::string name(kServiceName);
    return name;
}

// The service, or the manager's error; `missing` tells a service that is not
// installed from a failed call.
std::optional<ServiceError> OpenCollector(DWORD managerAccess, DWORD serviceAccess, ScHandle& manager,
                                          ScHandle& service, bool* missing = nullptr) {
    manager.reset(OpenSCManagerA(nullptr, nullptr, managerAccess));
    if (!manager) return LastError();
    service.reset(OpenServiceA(manager.get(), Name().c_str(), serviceAccess));
    if (service) return std::nullopt;
    // Only a caller passing `missing` gets a missing service back as success; without it,
    // ERROR_SERVICE_DOES_NOT_EXIST returns as an error.
    if (missing && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) {
        *missing = true;
        return std::nullopt;
    }
    return LastError();
}

// A directory ending in a backslash would escape the closing quote.
std::string Quoted(std::string text) {
    while (text.size() > 1 && (text.back() == '\\' || text.back() == '/')) text.pop_back();
    return "\"" + text + "\"";
}

} // namespace

std::string ServiceCommandLine(const std::string& executable, const std::optional<std::string>& home) {
    std::string line = Quoted(executable);
    if (home) line += " --home " + Quoted(*home);
    return line;
}

WindowsServiceControl::WindowsServiceControl(WindowsServiceOptions options) : options_(std::move(options)) {}

std::optional<ServiceError> WindowsServiceControl::QueryState(ServiceState& state) {
    ScHandle manager, service;
    bool missing = false;
    if (auto error = OpenCollector(SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS, manager, service, &missing)) return error;
    if (missing) {
        state = ServiceState::NotInstalled;
        return std::nullopt;
    }
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service.get(), &status)) return LastError();
    switch (status.dwCurrentState) {
    case SERVICE_RUNNING: state = ServiceState::Running; break;
    case SERVICE_PAUSED: state = ServiceState::Paused; break;
    // The pending states (start, stop, pause and continue) all map to Stopped.
    default: state = ServiceState::Stopped; break;
    }
    return std::nullopt;
}

std::optional<ServiceError> WindowsServiceControl::QueryStartType(std::uint32_t& startType) {
    startType = 0;
    ScHandle manager, service;
    if (auto error = OpenCollector(SC_MANAGER_CONNECT, SERVICE_QUERY_CONFIG, manager, service)) return error;
    DWORD needed = 0;
    // A size probe: the null buffer is expected to fail with ERROR_INSUFFICIENT_BUFFER and report
    // the size in needed. Any other outcome returns as an error, with startType left at 0.
    QueryServiceConfigA(service.get(), nullptr, 0, &needed);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return LastError();
    std::vector<char> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (!QueryServiceConfigA(service.get(), config, needed, &needed)) return LastError();
    startType = config->dwStartType;
    return std::nullopt;
}

std::optional<ServiceError> WindowsServiceControl::Install(ServiceStartType startType) {
    ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager) return LastError();
    const std::string command = ServiceCommandLine(options_.executable, options_.home);
    // The enum's values are the manager's start types, so the cast passes 2, 3 or 4 straight
    // through. The new handle is only checked, then closed on return.
    ScHandle service(CreateServiceA(manager.get(), Name().c_str(), options_.displayName.c_str(), SERVICE_ALL_ACCESS,
                                    SERVICE_WIN32_OWN_PROCESS, static_cast<DWORD>(startType), SERVICE_ERROR_IGNORE,
                                    command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service) return LastError();
    return std::nullopt;
}

std::optional<ServiceError> WindowsServiceControl::Remove() {
    ScHandle manager, service;
    if (auto error = OpenCollector(SC_MANAGER_CONNECT, SERVICE_STOP | DELETE, manager, service)) return error;
    // The stop is only asked for; its outcome does not stop the removal.
    SERVICE_STATUS status{};
    // The result of the stop request is ignored; DeleteService marks the service for deletion even
    // while it still runs.
    ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
    if (!DeleteService(service.get())) return LastError();
    return std::nullopt;
}

std::optional<ServiceError> WindowsServiceControl::Start() {
    ScHandle manager, service;
    if (auto error = OpenCollector(SC_MANAGER_CONNECT, SERVICE_START, manager, service)) return error;
    if (!StartServiceA(service.get(), 0, nullptr)) return LastError();
    return std::nullopt;
}

std::optional<ServiceError> WindowsServiceControl::Send(ServiceCommand command) {
    DWORD control = SERVICE_CONTROL_STOP;
    DWORD access = SERVICE_STOP;
    // Stop is the default; pause and continue share the SERVICE_PAUSE_CONTINUE right, which the
    // service is opened with.
    if (command == ServiceCommand::Pause || command == ServiceCommand::Continue) {
        control = command == ServiceCommand::Pause ? SERVICE_CONTROL_PAUSE : SERVICE_CONTROL_CONTINUE;
        access = SERVICE_PAUSE_CONTINUE;
    }
    ScHandle manager, service;
    if (auto error = OpenCollector(SC_MANAGER_CONNECT, access, manager, service)) return error;
    SERVICE_STATUS status{};
    if (!ControlService(service.get(), control, &status)) return LastError();
    return std::nullopt;
}

std::optional<ServiceError> WindowsServiceControl::SetStartType(ServiceStartType startType) {
    ScHandle manager, service;
    if (auto error = OpenCollector(SC_MANAGER_CONNECT, SERVICE_CHANGE_CONFIG, manager, service)) return error;
    // SERVICE_NO_CHANGE and the null arguments leave every other setting as configured, so only
    // the start type changes.
    if (!ChangeServiceConfigA(service.get(), SERVICE_NO_CHANGE, static_cast<DWORD>(startType), SERVICE_NO_CHANGE,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        return LastError();
    return std::nullopt;
}

} // namespace mirkal
