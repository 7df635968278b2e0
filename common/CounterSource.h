#pragma once
#include <cstdint>
#include <string>

#include "common/CounterSample.h"
#include "common/HolderLookup.h"
#include "common/Outcome.h"
#include "common/TransactionLog.h"

namespace mirkal {

// Seconds the client library may take to connect, unless ConnectTimeout of
// section Common says otherwise.
inline constexpr int32_t kDefaultConnectTimeout = 20;

// What a sampling needs to reach the monitored database.
struct ConnectionSettings {
    std::string ServerName;
    std::string DatabaseName;
    std::string UserName;
    std::string Password;
    // Seconds the client library may take to connect (attach or service attach).
    int32_t ConnectTimeout = kDefaultConnectTimeout;

    // "server:database"; an empty server means a local attachment by path.
    std::string ConnectionString() const {
        return ServerName.empty() ? DatabaseName : ServerName + ":" + DatabaseName;
    }
    // The "server, database" head of every error entry; "local" for a local attachment.
    std::string Title() const { return ServerTitle() + ", " + DatabaseName; }
    std::string ServerTitle() const { return ServerName.empty() ? std::string(kLocalServerTitle) : ServerName; }
};

// "server, database" CR LF and the failure's own text.
inline std::string SamplingFailureMessage(const ConnectionSettings& c, const std::string& failure) {
    return c.Title() + "\r\n" + failure;
}

// The counters one call read, or the failure that ended it with the counters
// read before it (zero where none were). The failure's text is its error
// entry's, "server, database" first.
using CounterReading = Outcome<TCounterSample>;

// The three ways of reading the counters. Each reports a failure in the
// reading it gives back, lets none escape, and closes every attachment it
// made before it returns. The two Firebird methods ask the holder hook, when
// given, after reading.
class CounterSource {
public:
    virtual ~CounterSource() = default;
    virtual CounterReading SampleByServicesApi(const ConnectionSettings& c, HolderLookupHook* holder = nullptr) = 0;
    virtual CounterReading SampleByDatabaseInfo(const ConnectionSettings& c, HolderLookupHook* holder = nullptr) = 0;
    // InterBase's tables name no attachments: the hook is never asked.
    virtual CounterReading SampleByTempTables(const ConnectionSettings& c, HolderLookupHook* holder = nullptr) = 0;
};

} // namespace mirkal
