/*
 * Turns the result of installing or removing the service into a success flag and the message to
 * show.
 */
#include "collector/ServiceInstaller.h"

#include "common/ServiceIdentity.h"

namespace mirkal {
namespace {

InstallResult Outcome(const std::optional<ServiceError>& error, const char* done, const char* verb) {
    if (!error) return {true, done};
    // On failure the message names the service and the verb, then gives the error's own text.
    return {false, "Service " + std::string(kServiceName) + " failed to " + verb + " with error: " + error->Text()};
}

} // namespace

InstallResult InstallCollectorService(ServiceControl& control) {
    return Outcome(control.Install(ServiceStartType::Automatic), "Service installed successfully", "install");
}

InstallResult UninstallCollectorService(ServiceControl& control) {
    return Outcome(control.Remove(), "Service uninstalled successfully", "uninstall");
}

} // namespace mirkal
