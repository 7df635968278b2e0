#pragma once

#include "collector/ControlledService.h"

namespace mirkal {

// How the service tells its manager about its state (sd_notify on Linux).
class ServiceStatusReporter {
public:
    virtual ~ServiceStatusReporter() = default;
    virtual void Started() = 0;
    virtual void Paused() = 0;
    virtual void Continued() = 0;
    virtual void Stopping() = 0;
};

enum class ControlRequest { Stop, Pause, Continue };

// Maps the manager's control requests onto the service module's handlers and
// reports each state change once the handler has finished.
class ServiceController {
public:
    enum class State { Stopped, Running, Paused };

    ServiceController(ControlledService& service, ServiceStatusReporter& reporter);

    // Throws what ServiceStart throws; nothing is reported then.
    void Start();
    // False once the service has stopped.
    bool Handle(ControlRequest request);
    State CurrentState() const { return state_; }

private:
    ControlledService& service_;
    ServiceStatusReporter& reporter_;
    State state_ = State::Stopped;
};

} // namespace mirkal
