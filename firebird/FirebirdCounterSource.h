#pragma once
#include <cstddef>

#include "common/CounterSource.h"

namespace mirkal::firebird {

class FbClientLibrary;

// Reads the counters through the Firebird client library. Every call opens
// its own attachment, with the connection's connect limit, and closes it
// before it returns. Calls may run on several threads at once.
class FirebirdCounterSource final : public CounterSource {
public:
    // Without a library, the process's own is loaded on the first sampling.
    explicit FirebirdCounterSource(const FbClientLibrary* library = nullptr);

    CounterReading SampleByServicesApi(const ConnectionSettings& c, HolderLookupHook* holder = nullptr) override;
    CounterReading SampleByDatabaseInfo(const ConnectionSettings& c, HolderLookupHook* holder = nullptr) override;
    CounterReading SampleByTempTables(const ConnectionSettings& c, HolderLookupHook* holder = nullptr) override;

    static constexpr size_t kInfoReplySize = 32766;

private:
    // Fails when the library could not be loaded.
    Outcome<const FbClientLibrary*> Library() const;

    const FbClientLibrary* const library_;
};

} // namespace mirkal::firebird
