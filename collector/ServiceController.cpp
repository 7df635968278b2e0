/*
 * Drives the service through Stopped, Running and Paused: each request calls the service's
 * handler, records the new state, then reports it, and a request that does not fit the current
 * state changes nothing.
 */
#include "collector/ServiceController.h"

namespace mirkal {

ServiceController::ServiceController(ControlledService& service, ServiceStatusReporter& reporter)
    : service_(service), reporter_(reporter) {}

void ServiceController::Start() {
    service_.ServiceStart();
    state_ = State::Running;
    reporter_.Started();
}

bool ServiceController::Handle(ControlRequest request) {
    switch (request) {
    case ControlRequest::Stop:
        // A second Stop is ignored; Stopping is reported before the handler runs, unlike every
        // other report.
        if (state_ == State::Stopped) return false;
        reporter_.Stopping();
        service_.ServiceStop();
        state_ = State::Stopped;
        return false;
    case ControlRequest::Pause:
        if (state_ == State::Running) {
            service_.ServicePause();
            state_ = State::Paused;
            reporter_.Paused();
        }
        return true;
    case ControlRequest::Continue:
        if (state_ == State::Paused) {
            service_.ServiceContinue();
            state_ = State::Running;
            reporter_.Continued();
        }
        return true;
    }
    return true;
}

} // namespace mirkal
