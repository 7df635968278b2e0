#pragma once
#include <chrono>

#include "collector/ServiceTimer.h"

namespace mirkal {

// A message-loop timer over a system timer that is set anew on each change
// of the enabled flag or the interval. A change whose arming fails is rolled
// back and the failure rethrown: at start that fails the start, rather than
// leaving a service that never ticks.
class RearmingTimer : public ServiceTimer {
public:
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }
    void SetInterval(std::chrono::milliseconds interval) override;
    std::chrono::milliseconds Interval() const override { return interval_; }

protected:
    // Sets the system timer to the state in force: a tick every Interval()
    // from now while Enabled(), none otherwise (no expiry from before the
    // change may tick after it). Throws when it cannot.
    virtual void Arm() = 0;

private:
    bool enabled_ = false;
    std::chrono::milliseconds interval_{60000};
};

} // namespace mirkal
