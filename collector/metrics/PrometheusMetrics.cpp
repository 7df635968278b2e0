#include "PrometheusMetrics.h"

#include <prometheus/counter.h>
#include <prometheus/exposer.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace mirkal {

namespace {

using prometheus::Counter;
using prometheus::Family;
using prometheus::Gauge;
using prometheus::Labels;

Family<Gauge>& GaugeFamily(prometheus::Registry& registry, const char* name, const char* help) {
    return prometheus::BuildGauge().Name(name).Help(help).Register(registry);
}

Labels DatabaseLabels(const ConnectionSettings& database) {
    return {{"server", database.ServerName}, {"database", database.DatabaseName}};
}

} // namespace

struct PrometheusMetrics::Impl {
    // The series of one database. The counters and the time of the last good
    // sample appear with the first good sample: no series rather than a
    // misleading zero.
    struct Series {
        Gauge* samplingDuration;
        Gauge* lastSamplingSucceeded;
        Counter* samplingFailures;
        Gauge* oldestInteresting = nullptr;
        Gauge* oldestSnapshot = nullptr;
        Gauge* oldestActive = nullptr;
        Gauge* nextTransaction = nullptr;
        Gauge* activeTransactions = nullptr;
        Gauge* sweepInterval = nullptr;
        Gauge* lastGoodSample = nullptr;
        Gauge* holder = nullptr;
    };

    std::shared_ptr<prometheus::Registry> registry = std::make_shared<prometheus::Registry>();
    Family<Gauge>& oldestInteresting = GaugeFamily(*registry, "mirkal_oldest_interesting_transaction",
        "Oldest interesting transaction (OIT) at the last good sample.");
    Family<Gauge>& oldestSnapshot = GaugeFamily(*registry, "mirkal_oldest_snapshot_transaction",
        "Oldest snapshot transaction (OST) at the last good sample; garbage below it can be collected.");
    Family<Gauge>& oldestActive = GaugeFamily(*registry, "mirkal_oldest_active_transaction",
        "Oldest active transaction (OAT) at the last good sample.");
    Family<Gauge>& nextTransaction = GaugeFamily(*registry, "mirkal_next_transaction",
        "Next transaction number (the last one started) at the last good sample.");
    Family<Gauge>& activeTransactions = GaugeFamily(*registry, "mirkal_active_transactions",
        "Active transactions at the last good sample (always 0 through the Services API).");
    Family<Gauge>& sweepInterval = GaugeFamily(*registry, "mirkal_sweep_interval",
        "The database's sweep interval at the last good sample; 0 when automatic sweep is off or unknown.");
    Family<Gauge>& lastGoodSample = GaugeFamily(*registry, "mirkal_last_good_sample_timestamp_seconds",
        "Unix time of the last good sample; absent until the first one.");
    Family<Gauge>& samplingDuration = GaugeFamily(*registry, "mirkal_sampling_duration_seconds",
        "Wall-clock duration of the last sampling, good or failed.");
    Family<Gauge>& lastSamplingSucceeded = GaugeFamily(*registry, "mirkal_last_sampling_success",
        "1 when the last sampling wrote its line without an error, else 0.");
    Family<Counter>& samplingFailures = prometheus::BuildCounter()
        .Name("mirkal_sampling_failures_total")
        .Help("Samplings that reported an error or wrote no line.")
        .Register(*registry);
    Family<Gauge>& holderInfo = GaugeFamily(*registry, "mirkal_oldest_active_holder_info",
        "Always 1: the attachment that holds the oldest active transaction, in its labels.");

    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, Series> series;
    std::unique_ptr<prometheus::Exposer> exposer;

    Series& SeriesOf(const ConnectionSettings& database) {
        const auto key = std::make_pair(database.ServerName, database.DatabaseName);
        if (auto found = series.find(key); found != series.end()) return found->second;
        const Labels labels = DatabaseLabels(database);
        const Series s{&samplingDuration.Add(labels), &lastSamplingSucceeded.Add(labels), &samplingFailures.Add(labels)};
        return series.emplace(key, s).first->second;
    }
};

PrometheusMetrics::PrometheusMetrics(const std::string& address) : impl_(std::make_unique<Impl>()) {
    try {
        impl_->exposer = std::make_unique<prometheus::Exposer>(address);
    } catch (const std::exception& e) {
        throw std::runtime_error("Cannot serve metrics on \"" + address.substr(0, 200) + "\": " + e.what());
    }
    impl_->exposer->RegisterCollectable(impl_->registry);
}

PrometheusMetrics::~PrometheusMetrics() = default;

void PrometheusMetrics::DatabaseMonitored(const ConnectionSettings& database) {
    const std::lock_guard lock(impl_->mutex);
    impl_->SeriesOf(database);
}

void PrometheusMetrics::SamplingEnded(const ConnectionSettings& database, const SamplingReport& outcome) {
    const std::lock_guard lock(impl_->mutex);
    Impl& m = *impl_;
    Impl::Series& s = m.SeriesOf(database);
    s.samplingDuration->Set(outcome.durationSeconds);
    s.lastSamplingSucceeded->Set(outcome.succeeded ? 1 : 0);
    if (!outcome.succeeded) {
        s.samplingFailures->Increment();
        return;
    }
    if (!s.lastGoodSample) {
        const Labels labels = DatabaseLabels(database);
        s.oldestInteresting = &m.oldestInteresting.Add(labels);
        s.oldestSnapshot = &m.oldestSnapshot.Add(labels);
        s.oldestActive = &m.oldestActive.Add(labels);
        s.nextTransaction = &m.nextTransaction.Add(labels);
        s.activeTransactions = &m.activeTransactions.Add(labels);
        s.sweepInterval = &m.sweepInterval.Add(labels);
        s.lastGoodSample = &m.lastGoodSample.Add(labels);
    }
    const TCounterSample& c = outcome.sample;
    s.oldestInteresting->Set(static_cast<double>(c.OldestInteresting));
    s.oldestSnapshot->Set(static_cast<double>(c.OldestSnapshot));
    s.oldestActive->Set(static_cast<double>(c.OldestActive));
    s.nextTransaction->Set(static_cast<double>(c.NextTransaction));
    s.activeTransactions->Set(static_cast<double>(c.ActiveCount));
    s.sweepInterval->Set(static_cast<double>(c.SweepInterval));
    s.lastGoodSample->SetToCurrentTime();
}

void PrometheusMetrics::SetOldestActiveHolder(const ConnectionSettings& database, int64_t transaction,
                                              const TransactionHolder& holder) {
    const std::lock_guard lock(impl_->mutex);
    Impl::Series& s = impl_->SeriesOf(database);
    if (s.holder) impl_->holderInfo.Remove(s.holder);
    Labels labels = DatabaseLabels(database);
    labels.insert({{"attachment_id", holder.AttachmentId},
                   {"user", holder.User},
                   {"role", holder.Role},
                   {"remote_address", holder.RemoteAddress},
                   {"remote_process", holder.RemoteProcess},
                   {"remote_pid", holder.RemotePid},
                   {"client", holder.Client},
                   {"transaction_id", std::to_string(transaction)},
                   {"transaction_start", holder.TransactionStart}});
    s.holder = &impl_->holderInfo.Add(labels);
    s.holder->Set(1);
}

void PrometheusMetrics::ClearOldestActiveHolder(const ConnectionSettings& database) {
    const std::lock_guard lock(impl_->mutex);
    Impl::Series& s = impl_->SeriesOf(database);
    if (s.holder) impl_->holderInfo.Remove(s.holder);
    s.holder = nullptr;
}

} // namespace mirkal
