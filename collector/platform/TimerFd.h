#pragma once
#include <cstdint>

namespace mirkal {

// Arms a timerfd to fire every intervalMs from now, or disarms it.
void ArmTimerFd(int timerFd, bool enabled, int64_t intervalMs);

} // namespace mirkal
