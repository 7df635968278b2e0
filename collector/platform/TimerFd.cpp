/*
 * Arms or disarms a timerfd as a periodic timer whose first expiry comes one interval from now.
 */
#include "TimerFd.h"

#include <sys/timerfd.h>

namespace mirkal {

void ArmTimerFd(int timerFd, bool enabled, int64_t intervalMs) {
    itimerspec setting{};
    if (enabled) {
        // 1500 ms gives 1 s and 500000000 ns.
        setting.it_interval.tv_sec = intervalMs / 1000;
        setting.it_interval.tv_nsec = (intervalMs % 1000) * 1000000;
        setting.it_value = setting.it_interval;
        // A zero value would disarm the timer.
        if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0) setting.it_value.tv_nsec = 1;
    }
    timerfd_settime(timerFd, 0, &setting, nullptr);
}

} // namespace mirkal
