#pragma once
#include <optional>
#include <string>

#include "common/service/ServiceControl.h"

namespace mirkal {

struct WindowsServiceOptions {
    // The collector to install and the home directory it is to use.
    std::string executable;
    std::optional<std::string> home;
    std::string displayName = "MirkalSvc";
};

// The command line the service manager starts: the quoted executable, and
// --home with the quoted directory when one is given.
std::string ServiceCommandLine(const std::string& executable, const std::optional<std::string>& home);

// The collector as the Windows service MirkalSvc, through the service
// control manager: an own process, LocalSystem, errors ignored at boot.
class WindowsServiceControl : public ServiceControl {
public:
    explicit WindowsServiceControl(WindowsServiceOptions options);

    std::optional<ServiceError> QueryState(ServiceState& state) override;
    std::optional<ServiceError> QueryStartType(std::uint32_t& startType) override;
    std::optional<ServiceError> Install(ServiceStartType startType) override;
    std::optional<ServiceError> Remove() override;
    std::optional<ServiceError> Start() override;
    std::optional<ServiceError> Send(ServiceCommand command) override;
    std::optional<ServiceError> SetStartType(ServiceStartType startType) override;

private:
    WindowsServiceOptions options_;
};

} // namespace mirkal
