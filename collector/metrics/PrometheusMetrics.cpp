/*
 * Serves each monitored database's sampling results as Prometheus series over HTTP. The
 * constructor parses the address, starts the exposer with fixed worker and timeout settings, and
 * only then hands it the registry. Each of the four update methods takes the mutex, finds or
 * creates the database's Series in a map keyed by server and database name, and sets its gauges.
 * Series appear in stages: duration, success and the failure counter on first touch; interval and
 * start time on DatabaseMonitored; the transaction gauges on the first good sample; and the holder
 * series only while SetOldestActiveHolder has set one.
 */
#include "collector/metrics/PrometheusMetrics.h"

#include <prometheus/counter.h>
#include <prometheus/exposer.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>

#include "collector/metrics/MetricsAddress.h"
#include "common/EightBitText.h"

#include <map>
#include <vector>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace mirkal {

namespace {

using prometheus::Counter;
using prometheus::Family;
using prometheus::Gauge;
using prometheus::Labels;

// The registry owns the family, and the Impl keeps the returned reference for its whole life.
Family<Gauge>& GaugeFamily(prometheus::Registry& registry, const char* name, const char* help) {
    return prometheus::BuildGauge().Name(name).Help(help).Register(registry);
}

// Prometheus rejects a whole scrape for one label value that is not UTF-8.
Labels DatabaseLabels(const ConnectionSettings& database) {
    return {{"server", EightBitToUtf8(database.ServerTitle())}, {"database", EightBitToUtf8(database.DatabaseName)}};
}

// A holder's text as its log entry shows it, without the monitoring tables'
// padding; empty stays empty (no label).
std::string HolderLabel(const std::string& value) { return EightBitToUtf8(WithoutTrailingBlanks(value)); }

// Enough workers that idle or slow connections cannot take them all, and a
// short limit for a request to arrive: a scrape is never queued behind them.
constexpr int kWorkers = 64;
constexpr int kRequestTimeoutMs = 2000;

} // namespace

struct PrometheusMetrics::Impl {
    // The series of one database. The counters and the time of the last good
    // sample appear with the first good sample: no series rather than a
    // misleading zero.
    struct Series {
        // Set by SeriesOf when the Series is created, and never null afterwards.
        Gauge* samplingDuration;
        Gauge* lastSamplingSucceeded;
        Counter* samplingFailures;
        // Created together with lastGoodSample on the first good sample; a non-null lastGoodSample
        // means all eight exist.
        Gauge* oldestInteresting = nullptr;
        Gauge* oldestSnapshot = nullptr;
        Gauge* oldestActive = nullptr;
        Gauge* nextTransaction = nullptr;
        Gauge* activeTransactions = nullptr;
        Gauge* sweepInterval = nullptr;
        Gauge* lastGoodSample = nullptr;
        // Non-null only while a holder is published; Remove invalidates it, so it is always
        // replaced or reset right after.
        Gauge* holder = nullptr;
        Gauge* logInterval = nullptr;
        Gauge* monitoredSince = nullptr;
        Gauge* oldestActiveStuck = nullptr;
    };

    // Declared first because members are initialised in declaration order and each family below
    // registers into *registry; moved lower, it would be used before it exists.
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
    // Its value is fixed at 1 and the information is in the labels, so a new holder means a new
    // series.
    Family<Gauge>& holderInfo = GaugeFamily(*registry, "mirkal_oldest_active_holder_info",
        "Always 1: the attachment that holds the oldest active transaction, in its labels.");
    Family<Gauge>& logInterval = GaugeFamily(*registry, "mirkal_log_interval_seconds",
        "The interval the collector samples the database at.");
    Family<Gauge>& monitoredSince = GaugeFamily(*registry, "mirkal_monitored_since_timestamp_seconds",
        "Unix time the collector began to sample the database.");
    Family<Gauge>& oldestActiveStuck = GaugeFamily(*registry, "mirkal_oldest_active_stuck_seconds",
        "Seconds since the oldest active transaction last moved while the next transaction moved on; "
        "0 while it moves. Absent until the first good sample.");

    // Guards series and every Series pointer; each public method holds it for its whole body, and
    // scrapes do not take it.
    std::mutex mutex;
    // Keyed by ServerName and DatabaseName as they arrive; std::map keeps each Series at a fixed
    // address, so references from SeriesOf survive later insertions.
    std::map<std::pair<std::string, std::string>, Series> series;
    std::unique_ptr<prometheus::Exposer> exposer;

    // Returns the existing Series, or creates one holding only its three always-present series
    // while the rest stay null until their method creates them; call it with mutex held.
    Series& SeriesOf(const ConnectionSettings& database) {
        const auto key = std::make_pair(database.ServerName, database.DatabaseName);
        if (auto found = series.find(key); found != series.end()) return found->second;
        const Labels labels = DatabaseLabels(database);
        const Series s{&samplingDuration.Add(labels), &lastSamplingSucceeded.Add(labels), &samplingFailures.Add(labels)};
        return series.emplace(key, s).first->second;
    }
};

PrometheusMetrics::PrometheusMetrics(const std::string& address) : impl_(std::make_unique<Impl>()) {
    const std::string named = "Cannot serve metrics on \"" + address.substr(0, 200) + "\": ";
    const ListeningAddress listening = ParseMetricsAddress(address);
    if (!listening.error.empty()) throw std::runtime_error(named + listening.error);
    try {
        // Options go to the embedded HTTP server as name/value pairs; with keep-alive off, each
        // connection ends after one response instead of holding one of the 64 workers.
        impl_->exposer = std::make_unique<prometheus::Exposer>(std::vector<std::string>{
            "listening_ports", listening.Text(), "num_threads", std::to_string(kWorkers), "request_timeout_ms",
            std::to_string(kRequestTimeoutMs), "enable_keep_alive", "no"});
    } catch (const std::exception& e) {
        // The HTTP server says only that it did not start; the system says why.
        std::string why = WhyNotBindable(listening);
        // Debian's civetweb is built without IPv6.
        if (why.empty() && listening.ipv6)
            why = "this build's HTTP server has no IPv6; name an IPv4 address, as 127.0.0.1:" +
                  std::to_string(listening.port) + " or 0.0.0.0:" + std::to_string(listening.port);
        // When the probe finds no reason and the address is IPv4, the server's own exception text
        // is passed on unchanged.
        throw std::runtime_error(named + (why.empty() ? std::string(e.what())
                                                      : "cannot listen on " + listening.Text() + ": " + why));
    }
    impl_->exposer->RegisterCollectable(impl_->registry);
}

// Defined here, where Impl is complete; members are destroyed in reverse declaration order, so the
// exposer goes first, before the series map and the registry.
PrometheusMetrics::~PrometheusMetrics() = default;

// Each call overwrites the interval and resets monitoredSince to now on the same two series; a
// repeated call never adds a second series.
void PrometheusMetrics::DatabaseMonitored(const ConnectionSettings& database, int32_t logIntervalSeconds) {
    const std::lock_guard lock(impl_->mutex);
    Impl::Series& s = impl_->SeriesOf(database);
    if (!s.logInterval) {
        const Labels labels = DatabaseLabels(database);
        s.logInterval = &impl_->logInterval.Add(labels);
        s.monitoredSince = &impl_->monitoredSince.Add(labels);
    }
    s.logInterval->Set(logIntervalSeconds);
    s.monitoredSince->SetToCurrentTime();
}

// Duration and success are set for every sampling; a failure is counted and returns before the
// transaction gauges, which keep the values of the last good sample.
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
    // On the first good sample, all eight sample gauges are created at once, so a scrape sees
    // either all of them or none.
    if (!s.lastGoodSample) {
        const Labels labels = DatabaseLabels(database);
        s.oldestInteresting = &m.oldestInteresting.Add(labels);
        s.oldestSnapshot = &m.oldestSnapshot.Add(labels);
        s.oldestActive = &m.oldestActive.Add(labels);
        s.nextTransaction = &m.nextTransaction.Add(labels);
        s.activeTransactions = &m.activeTransactions.Add(labels);
        s.sweepInterval = &m.sweepInterval.Add(labels);
        s.lastGoodSample = &m.lastGoodSample.Add(labels);
        s.oldestActiveStuck = &m.oldestActiveStuck.Add(labels);
    }
    const TCounterSample& c = outcome.sample;
    s.oldestInteresting->Set(static_cast<double>(c.OldestInteresting));
    s.oldestSnapshot->Set(static_cast<double>(c.OldestSnapshot));
    s.oldestActive->Set(static_cast<double>(c.OldestActive));
    s.nextTransaction->Set(static_cast<double>(c.NextTransaction));
    s.activeTransactions->Set(static_cast<double>(c.ActiveCount));
    s.oldestActiveStuck->Set(outcome.oldestActiveStuckSeconds);
    s.sweepInterval->Set(static_cast<double>(c.SweepInterval));
    s.lastGoodSample->SetToCurrentTime();
}

// Replaces the holder series: the old labels are removed first, because an Add with different
// labels would otherwise leave the previous holder exposed beside the new one.
void PrometheusMetrics::SetOldestActiveHolder(const ConnectionSettings& database, int64_t transaction,
                                              const TransactionHolder& holder) {
    const std::lock_guard lock(impl_->mutex);
    Impl::Series& s = impl_->SeriesOf(database);
    if (s.holder) impl_->holderInfo.Remove(s.holder);
    Labels labels = DatabaseLabels(database);
    // transaction_id is the number as decimal text; every other value goes through HolderLabel.
    labels.insert({{"attachment_id", HolderLabel(holder.AttachmentId)},
                   {"user", HolderLabel(holder.User)},
                   {"role", HolderLabel(holder.Role)},
                   {"remote_address", HolderLabel(holder.RemoteAddress)},
                   {"remote_process", HolderLabel(holder.RemoteProcess)},
                   {"remote_pid", HolderLabel(holder.RemotePid)},
                   {"client", HolderLabel(holder.Client)},
                   {"transaction_id", std::to_string(transaction)},
                   {"transaction_start", HolderLabel(holder.TransactionStart)}});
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
