#pragma once
#include <string>

#include "common/service/ServiceControl.h"

namespace mirkal {

struct InstallResult {
    bool succeeded = false;
    std::string message;
};

// The INSTALL and UNINSTALL switches: the service with automatic start, or
// its removal, and the result message to show unless SILENT.
InstallResult InstallCollectorService(ServiceControl& control);
InstallResult UninstallCollectorService(ServiceControl& control);

} // namespace mirkal
