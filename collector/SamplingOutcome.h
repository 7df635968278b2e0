#pragma once
#include <optional>

#include "collector/HolderWatch.h"
#include "common/CounterSource.h"

namespace mirkal {

// What one sampling hands back to the service's thread, which writes it; a
// sampling itself never touches a log.
struct SamplingOutcome {
    // The counters read, or the failure that ended the reading with the
    // counters read before it.
    CounterReading reading;
    // What the holder watch saw: a look-up at an episode's start, or its end.
    std::optional<HolderEvent> holder;
    // The sampling passed its time limit and was left to end on its own.
    bool abandoned = false;
};

} // namespace mirkal
