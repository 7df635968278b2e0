/*
 * Re-arms the system timer on each real change of the flag or the interval, and restores the old
 * value when arming throws.
 */
#include "collector/RearmingTimer.h"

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

void RearmingTimer::SetInterval(std::chrono::milliseconds interval) {
    if (interval == interval_) return;
    const std::chrono::milliseconds before = interval_;
    interval_ = interval;
    // While disabled the new interval is only stored; a later enable arms with it.
    if (!enabled_) return;
    try {
        Arm();
    } catch (...) {
        interval_ = before;
        throw;
    }
}

} // namespace mirkal
