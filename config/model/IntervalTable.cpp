#include "IntervalTable.h"

namespace mirkal::config {

int32_t IndexToInterval(int position) {
    if (position < 0 || position >= static_cast<int>(kIntervalTable.size())) return kIntervalTable[0].seconds;
    return kIntervalTable[static_cast<std::size_t>(position)].seconds;
}

int IntervalToIndex(int32_t seconds) {
    for (std::size_t i = 0; i < kIntervalTable.size(); ++i)
        if (kIntervalTable[i].seconds == seconds) return static_cast<int>(i);
    return 0;
}

bool RoundTimeAllowed(int position) { return position > 2; }

} // namespace mirkal::config
