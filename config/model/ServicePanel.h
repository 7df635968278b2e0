#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/service/ServiceControl.h"

namespace mirkal::config {

// How the service bar shows a state code.
struct ServiceBarLook {
    const char* stateText;
    // Red, green, blue; none for the system's window text colour.
    std::optional<std::uint32_t> colour;
    const char* installCaption;
    bool start, stop, pause, restart;
};
// None for a code outside 0..3: the bar keeps what it shows.
std::optional<ServiceBarLook> LookOfState(int code);

// What a handler of the bar ends with: an error to show (the bar then keeps
// its look) or a state to show; neither when nothing is to change.
struct PanelOutcome {
    std::optional<ServiceError> error;
    std::optional<ServiceState> state;
};

// The service bar's handlers, apart from the widgets. Waits go through the
// injected function so tests do not sleep.
class ServicePanel {
public:
    using Wait = std::function<void(int milliseconds)>;
    ServicePanel(ServiceControl& control, Wait wait);

    // The refresh: the state code, or the failure to ask for it.
    PanelOutcome CheckService();
    // The start-type list's item at window creation: Automatic, Manual or
    // none (list unchanged).
    std::optional<ServiceStartType> InitialStartType(ServiceState state);

    PanelOutcome StartService();
    PanelOutcome ManageService(ServiceCommand command);

    PanelOutcome StartClick();
    PanelOutcome StopClick() { return ManageService(ServiceCommand::Stop); }
    PanelOutcome PauseClick() { return ManageService(ServiceCommand::Pause); }
    PanelOutcome RestartClick();
    PanelOutcome Restart();
    // Acts on the state found now, not on the button's caption; a removal
    // asks confirmRemove first and does nothing at all on No.
    PanelOutcome InstallOrRemove(ServiceStartType startType, const std::function<bool()>& confirmRemove);
    // The two ends of InstallOrRemove, each with its refresh, for a window
    // that asks its question between the state check and the change.
    PanelOutcome Install(ServiceStartType startType);
    PanelOutcome Remove();
    // Errors only; no refresh follows.
    std::optional<ServiceError> ChangeStartType(ServiceStartType startType);

    static constexpr int kWaitMilliseconds = 1000;

private:
    ServiceControl& control_;
    Wait wait_;
};

inline constexpr const char* kRemoveQuestion = "Do you really want to uninstall Mirkal service?";

} // namespace mirkal::config
