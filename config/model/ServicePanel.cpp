/*
 * Holds the service bar's handlers. Each handler first asks ServiceControl for the current state
 * and acts only when that state permits. After a start or control command it waits through the
 * injected function, then asks again, so the bar shows the result rather than the request. Any
 * ServiceControl error ends the handler at once with that error and no state. LookOfState maps a
 * state code to the bar's text, colour, install caption and enabled buttons.
 */
#include "ServicePanel.h"

namespace mirkal::config {

std::optional<ServiceBarLook> LookOfState(int code) {
    switch (code) {
    // Fields in order: state text, colour, install caption, then whether start, stop, pause and
    // restart are enabled. A running service enables stop, pause and restart; a paused one enables
    // start, stop and restart.
    case 0: return ServiceBarLook{"not installed", std::nullopt, "Install", false, false, false, false};
    case 1: return ServiceBarLook{"stopped", 0x800000u, "Uninstall", true, false, false, false};
    case 2: return ServiceBarLook{"running", 0x008000u, "Uninstall", false, true, true, true};
    case 3: return ServiceBarLook{"paused", 0x808000u, "Uninstall", true, true, false, true};
    default: return std::nullopt;
    }
}

ServicePanel::ServicePanel(ServiceControl& control, Wait wait) : control_(control), wait_(std::move(wait)) {}

PanelOutcome ServicePanel::CheckService() {
    ServiceState state = ServiceState::NotInstalled;
    // On success the state written by QueryState replaces the NotInstalled default. On failure no
    // state is returned.
    if (auto error = control_.QueryState(state)) return {error, std::nullopt};
    return {std::nullopt, state};
}

std::optional<ServiceStartType> ServicePanel::InitialStartType(ServiceState state) {
    if (state == ServiceState::NotInstalled) return std::nullopt;
    std::uint32_t type = 0;
    // A non-empty result from QueryStartType is a failure, and the list stays unchanged.
    if (control_.QueryStartType(type)) return std::nullopt;
    if (type == static_cast<std::uint32_t>(ServiceStartType::Automatic)) return ServiceStartType::Automatic;
    if (type == static_cast<std::uint32_t>(ServiceStartType::Manual)) return ServiceStartType::Manual;
    // Any stored start type other than Automatic or Manual also leaves the list unchanged.
    return std::nullopt;
}

PanelOutcome ServicePanel::StartService() {
    PanelOutcome now = CheckService();
    if (now.error) return now;
    // Only a stopped service is started. For any other state the handler just refreshes, so
    // starting an already running service reports its state and changes nothing.
    if (*now.state == ServiceState::Stopped) {
        if (auto error = control_.Start()) return {error, std::nullopt};
        // Gives the service time to change state before the refresh reads it.
        wait_(kWaitMilliseconds);
    }
    return CheckService();
}

PanelOutcome ServicePanel::ManageService(ServiceCommand command) {
    PanelOutcome now = CheckService();
    if (now.error) return now;
    // Commands go only to a running or paused service. A stopped or uninstalled one just gets the
    // refresh.
    if (*now.state == ServiceState::Running || *now.state == ServiceState::Paused) {
        if (auto error = control_.Send(command)) return {error, std::nullopt};
        wait_(kWaitMilliseconds);
    }
    return CheckService();
}

PanelOutcome ServicePanel::StartClick() {
    PanelOutcome now = CheckService();
    if (now.error) return now;
    switch (*now.state) {
    case ServiceState::Stopped: return StartService();
    case ServiceState::Running: return now;
    // A paused service is resumed with Continue, not started again.
    case ServiceState::Paused: return ManageService(ServiceCommand::Continue);
    case ServiceState::NotInstalled: break;
    }
    // NotInstalled returns an empty outcome, so the bar changes nothing.
    return {};
}

PanelOutcome ServicePanel::Restart() {
    // Stop first. If the stop call fails, no start is tried. StartService checks the state again
    // and starts only if it now reads Stopped; a service still stopping after the wait is not
    // started.
    PanelOutcome stopped = ManageService(ServiceCommand::Stop);
    if (stopped.error) return stopped;
    return StartService();
}

PanelOutcome ServicePanel::RestartClick() {
    PanelOutcome now = CheckService();
    if (now.error) return now;
    if (*now.state == ServiceState::Running || *now.state == ServiceState::Paused) return Restart();
    return {};
}

PanelOutcome ServicePanel::InstallOrRemove(ServiceStartType startType, const std::function<bool()>& confirmRemove) {
    PanelOutcome now = CheckService();
    if (now.error) return now;
    // The choice depends on the state just checked, not on the caption, so a stale caption cannot
    // install twice or remove a missing service.
    if (*now.state == ServiceState::NotInstalled) return Install(startType);
    // Declining returns an empty outcome without calling ServiceControl.
    if (!confirmRemove()) return {};
    return Remove();
}

PanelOutcome ServicePanel::Install(ServiceStartType startType) {
    if (auto error = control_.Install(startType)) return {error, std::nullopt};
    return CheckService();
}

PanelOutcome ServicePanel::Remove() {
    if (auto error = control_.Remove()) return {error, std::nullopt};
    return CheckService();
}

std::optional<ServiceError> ServicePanel::ChangeStartType(ServiceStartType startType) {
    return control_.SetStartType(startType);
}

} // namespace mirkal::config
