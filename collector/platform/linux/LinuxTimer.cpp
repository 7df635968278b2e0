#include "collector/platform/linux/LinuxTimer.h"

#include <cstdint>
#include <string>
#include <sys/timerfd.h>
#include <unistd.h>

namespace mirkal {

LinuxTimer::LinuxTimer(LinuxEventLoop& loop, std::function<void()> onTick)
    : loop_(loop), onTick_(std::move(onTick)), timer_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
    if (!timer_.Valid()) throw SystemError("timerfd_create");
    loop_.Watch(timer_.Get(), [this] { Expired(); });
}

LinuxTimer::~LinuxTimer() { loop_.Unwatch(timer_.Get()); }

// Setting a timerfd also drops the expirations not read yet.
void LinuxTimer::Arm() {
    itimerspec setting{};
    if (Enabled()) {
        const int64_t interval = Interval().count();
        if (interval <= 0)
            throw std::runtime_error("The timer cannot run with an interval of " + std::to_string(interval) + " ms");
        setting.it_interval.tv_sec = interval / 1000;
        setting.it_interval.tv_nsec = (interval % 1000) * 1000000;
        setting.it_value = setting.it_interval;
    }
    if (timerfd_settime(timer_.Get(), 0, &setting, nullptr) != 0) throw SystemError("timerfd_settime");
}

void LinuxTimer::Expired() {
    uint64_t expirations = 0;
    // Nothing to read once a pause or stop disarmed the timer in this round.
    if (read(timer_.Get(), &expirations, sizeof expirations) != sizeof expirations || !Enabled()) return;
    onTick_();
}

} // namespace mirkal
