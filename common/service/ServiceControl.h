#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace mirkal {

// State code of the collector service as the configurator shows it; the
// pending states count as stopped.
enum class ServiceState : std::uint8_t { NotInstalled = 0, Stopped = 1, Running = 2, Paused = 3 };

// Start types, numbered as the service manager numbers them.
enum class ServiceStartType : std::uint32_t { Automatic = 2, Manual = 3, Disabled = 4 };

enum class ServiceCommand { Stop = 1, Pause = 2, Continue = 3 };

// A failed system call: the error code and the system's description.
struct ServiceError {
    int code = 0;
    std::string description;
    // Said as it is: a refusal of ours, not a failed call.
    bool refusal = false;
    // "System Error.  Code: %d.\r\n%s", or the refusal's description.
    std::string Text() const;
};

// The collector service as the service manager sees it. Every operation
// gives an error only when the call itself failed.
class ServiceControl {
public:
    virtual ~ServiceControl() = default;
    // Fails only when the service manager cannot be asked at all; a service
    // that is not there is NotInstalled.
    virtual std::optional<ServiceError> QueryState(ServiceState& state) = 0;
    // The manager's start type number, 0 when it cannot be read.
    virtual std::optional<ServiceError> QueryStartType(std::uint32_t& startType) = 0;
    virtual std::optional<ServiceError> Install(ServiceStartType startType) = 0;
    // Asks the service to stop, without waiting, and deletes it.
    virtual std::optional<ServiceError> Remove() = 0;
    virtual std::optional<ServiceError> Start() = 0;
    // The request is sent; whether the service obeys shows in the next state.
    virtual std::optional<ServiceError> Send(ServiceCommand command) = 0;
    virtual std::optional<ServiceError> SetStartType(ServiceStartType startType) = 0;
};

} // namespace mirkal
