#pragma once
#include "collector/ServiceTimer.h"

namespace mirkal {

// A timer that keeps its settings and never fires: a single sampling from the
// command line needs no event loop, and so blocks no signals.
class InertTimer final : public ServiceTimer {
public:
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Enabled() const override { return enabled_; }
    void SetInterval(std::chrono::milliseconds interval) override { interval_ = interval; }
    std::chrono::milliseconds Interval() const override { return interval_; }

private:
    bool enabled_ = false;
    std::chrono::milliseconds interval_{0};
};

} // namespace mirkal
