#pragma once
#include <string>
#include <vector>

#include "common/CounterSource.h"

namespace mirkal::testing {

// Keeps the failure of every reading, as the error entry it becomes.
class RecordedFailures {
public:
    std::vector<std::string> entries;
    // The counters of the reading, its failure kept.
    TCounterSample Keep(const CounterReading& reading) {
        if (!reading.Ok()) entries.push_back(reading.Why());
        return reading.Value();
    }
};

} // namespace mirkal::testing
