#pragma once
#include <cstdint>
#include <string>

#include "common/CounterSample.h"
#include "common/CounterSource.h"
#include "common/HolderLookup.h"

namespace mirkal {

// How one sampling of one database ended, as the metrics show it.
struct SamplingReport {
    bool succeeded = false; // no failure reported and a line written
    TCounterSample sample;  // meaningful only when succeeded
    double durationSeconds = 0.0;
    // Seconds the oldest active has stood while the next moved on; 0 while it moves.
    double oldestActiveStuckSeconds = 0.0;
};

// Where the collector publishes what it samples. Called from the thread that
// samples the database, so implementations take calls for several databases
// at once.
class SamplingMetrics {
public:
    virtual ~SamplingMetrics() = default;
    // A database the collector samples from now on, every logIntervalSeconds:
    // its series exist before its first sampling ends.
    virtual void DatabaseMonitored(const ConnectionSettings& database, int32_t logIntervalSeconds) = 0;
    virtual void SamplingEnded(const ConnectionSettings& database, const SamplingReport& outcome) = 0;
    virtual void SetOldestActiveHolder(const ConnectionSettings& database, int64_t transaction,
                                       const TransactionHolder& holder) = 0;
    virtual void ClearOldestActiveHolder(const ConnectionSettings& database) = 0;
};

} // namespace mirkal
