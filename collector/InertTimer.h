#pragma once
#include "ServiceTimer.h"

namespace mirkal {

// A timer that keeps its settings and never fires: a single sampling from the
// command line needs no event loop, and so blocks no signals.
class InertTimer final : public ServiceTimer {
public:
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Enabled() const override { return enabled_; }
    void SetInterval(int64_t milliseconds) override { intervalMs_ = milliseconds; }
    int64_t Interval() const override { return intervalMs_; }

private:
    bool enabled_ = false;
    int64_t intervalMs_ = 0;
};

} // namespace mirkal
