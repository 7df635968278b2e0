#include "RearmingTimer.h"

namespace mirkal {

void RearmingTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    try {
        Arm();
    } catch (...) {
        enabled_ = !enabled;
        throw;
    }
}

void RearmingTimer::SetInterval(int64_t milliseconds) {
    if (milliseconds == intervalMs_) return;
    const int64_t before = intervalMs_;
    intervalMs_ = milliseconds;
    if (!enabled_) return;
    try {
        Arm();
    } catch (...) {
        intervalMs_ = before;
        throw;
    }
}

} // namespace mirkal
