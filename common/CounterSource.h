#pragma once
#include <cstdint>
#include <string>

#include "CounterSample.h"
#include "HolderLookup.h"
#include "TransactionLog.h"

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

// Takes each sampling failure: the service writes the error entry and runs
// its error budget.
class SamplingErrorSink {
public:
    virtual ~SamplingErrorSink() = default;
    virtual void SamplingFailed(const std::string& message) = 0;
};

// "server, database" CR LF and the failure's own text.
inline std::string SamplingFailureMessage(const ConnectionSettings& c, const std::string& failure) {
    return c.Title() + "\r\n" + failure;
}

// The three ways of reading the counters. Each zeroes the sample first, keeps
// the counters read before a failure, reports every failure to the sink
// exactly once and lets none escape; no attachment outlives a call. The two
// Firebird methods ask the holder hook, when given, after reading.
class CounterSource {
public:
    virtual ~CounterSource() = default;
    virtual void SampleByServicesApi(const ConnectionSettings& c, TCounterSample& s, SamplingErrorSink& e,
                                     HolderLookupHook* holder = nullptr) = 0;
    virtual void SampleByDatabaseInfo(const ConnectionSettings& c, TCounterSample& s, SamplingErrorSink& e,
                                      HolderLookupHook* holder = nullptr) = 0;
    // InterBase's tables name no attachments: the hook is never asked.
    virtual void SampleByTempTables(const ConnectionSettings& c, TCounterSample& s, SamplingErrorSink& e,
                                    HolderLookupHook* holder = nullptr) = 0;
};

} // namespace mirkal
