#pragma once
#include <memory>
#include <string>

#include "collector/SamplingMetrics.h"

namespace mirkal {

// The collector's /metrics endpoint: prometheus-cpp's pull exposer over a
// registry of per-database series labelled by server and database.
class PrometheusMetrics : public SamplingMetrics {
public:
    // Listens on address (MetricsAddress: a bare port is the loopback one);
    // throws std::runtime_error naming the address and why when it cannot.
    explicit PrometheusMetrics(const std::string& address);
    ~PrometheusMetrics() override;
    PrometheusMetrics(const PrometheusMetrics&) = delete;
    PrometheusMetrics& operator=(const PrometheusMetrics&) = delete;

    void DatabaseMonitored(const ConnectionSettings& database, int32_t logIntervalSeconds) override;
    void SamplingEnded(const ConnectionSettings& database, const SamplingReport& outcome) override;
    void SetOldestActiveHolder(const ConnectionSettings& database, int64_t transaction,
                               const TransactionHolder& holder) override;
    void ClearOldestActiveHolder(const ConnectionSettings& database) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace mirkal
