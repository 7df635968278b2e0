#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "common/service/ProcessRunner.h"
#include "common/service/ServiceControl.h"
#include "common/SystemdUnit.h"

namespace mirkal {

struct SystemdServiceOptions {
    // Run as a program, never through a shell.
    std::string systemctl = "systemctl";
    std::string unitDirectory;
    // The collector to install and the home directory it is to use.
    std::string executable;
    std::optional<std::string> home;
    // For every systemctl call; an overrun is killed and reported.
    std::chrono::milliseconds timeLimit = kProgramTimeLimit;
    // Derived from where the collector and its files are.
    ServiceSandbox sandbox;
};

// systemctl from $MIRKAL_SYSTEMCTL and the unit directory from
// $MIRKAL_UNIT_DIR when set, so tests can stand in for both. The sandbox
// follows from where the collector and its files are.
SystemdServiceOptions SystemdOptionsFromEnvironment(std::string executable, std::optional<std::string> home);

// What both the collector's INSTALL switch and the configurator install: the
// collector at `executable` with the home named by --home (homeOption) or
// $MIRKAL_HOME, made absolute because systemd refuses a relative
// WorkingDirectory; none named, it works beside its executable.
SystemdServiceOptions CollectorServiceOptions(std::string executable, const std::optional<std::string>& homeOption);

// The answer of "systemctl show -p ...".
struct SystemdUnitStatus {
    std::string LoadState;
    std::string ActiveState;
    std::string SubState;
    std::string UnitFileState;
    std::string StatusText;
    std::string FragmentPath;
};
SystemdUnitStatus ParseSystemctlShow(std::string_view text);
// Not found: not installed; active: running, or paused when the collector's
// status says so; everything else (also activating and deactivating): stopped.
ServiceState StateFromUnitStatus(const SystemdUnitStatus& status);
// A unit file in the system's vendor directories came with a package: the
// package manager removes it, not the configurator.
bool IsPackagedUnit(std::string_view fragmentPath);
std::string PackagedUnitMessage(std::string_view fragmentPath);

// enabled: automatic, disabled: manual, masked: disabled, else 0.
std::uint32_t StartTypeFromUnitFileState(std::string_view unitFileState);

// The collector as the systemd unit MirkalSvc.service. Pause and continue are
// SIGUSR1 and SIGUSR2 to the main process, sent by systemd so that it checks
// the caller's rights.
class SystemdServiceControl : public ServiceControl {
public:
    explicit SystemdServiceControl(SystemdServiceOptions options);

    std::optional<ServiceError> QueryState(ServiceState& state) override;
    std::optional<ServiceError> QueryStartType(std::uint32_t& startType) override;
    std::optional<ServiceError> Install(ServiceStartType startType) override;
    std::optional<ServiceError> Remove() override;
    std::optional<ServiceError> Start() override;
    std::optional<ServiceError> Send(ServiceCommand command) override;
    std::optional<ServiceError> SetStartType(ServiceStartType startType) override;

    std::string UnitPath() const;

private:
    // Runs systemctl; a non-zero exit is an error carrying its message.
    std::optional<ServiceError> Systemctl(std::initializer_list<std::string> arguments, std::string* output = nullptr);
    std::optional<ServiceError> Status(SystemdUnitStatus& status);

    SystemdServiceOptions options_;
};

} // namespace mirkal
