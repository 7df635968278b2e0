#pragma once
#include <cstdint>

namespace mirkal {

// The five counters of one sampling. 64-bit: Firebird 3 and later number
// transactions beyond 2^31.
struct TCounterSample {
    int64_t OldestInteresting = 0;
    int64_t OldestSnapshot = 0;
    int64_t OldestActive = 0;
    int64_t NextTransaction = 0;
    int64_t ActiveCount = 0;
    // The database's own sweep interval, read with the counters: 0 when
    // automatic sweep is off or the method cannot read it. Not in the log.
    int64_t SweepInterval = 0;

    // A sample without the oldest interesting transaction counts as none.
    bool IsEmpty() const { return OldestInteresting == 0; }
    bool operator==(const TCounterSample&) const = default;
};

// The sweep interval of a database that was never given one.
inline constexpr int64_t kDefaultSweepInterval = 20000;

// AccessMethod values of a database section.
enum AccessMethodCode : int {
    kAccessServicesApi = 0,
    kAccessDatabaseInfo = 1,
    kAccessTempTables = 2,
};

} // namespace mirkal
