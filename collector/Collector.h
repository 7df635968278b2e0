#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "collector/CollectorConfig.h"
#include "collector/DatabaseSampler.h"
#include "collector/Journal.h"
#include "collector/SamplingMetrics.h"
#include "collector/SamplingRunner.h"
#include "collector/ServiceTimer.h"
#include "collector/StampFormat.h"
#include "common/Clock.h"
#include "common/CounterSource.h"

namespace mirkal {

// How the collector builds the parts of each sampled database.
struct DatabasePartsFactory {
    // A timer of the service's loop whose ticks call onTick.
    std::function<std::unique_ptr<ServiceTimer>(std::function<void()> onTick)> timer;
    // A runner that hands outcomes back on the service's loop (or, for a
    // one-off run, only through Finish).
    std::function<std::unique_ptr<SamplingRunner>()> runner;
    // Reads the counters; shared by every database and every sampling's
    // work, so its calls may come from several threads at once.
    std::shared_ptr<CounterSource> source;
};

// The collector: one sampler per database of the settings, each with its
// own timer and sampling runner on the one service loop, so that a sampling
// that hangs holds only its own database. Start, stop, pause and continue
// act on all of them.
class Collector {
public:
    // A stop gives the running samplings this long, together, to hand their
    // outcomes over.
    static constexpr std::chrono::milliseconds kStopGrace{2000};

    // The config outlives the collector.
    Collector(const CollectorConfig& config, const Clock& clock, DatabasePartsFactory parts, StampFormat& stampFormat,
              SamplingMetrics* metrics = nullptr, Journal* journal = nullptr);
    ~Collector();

    // Throws what the first failing database's start throws; the others are
    // stopped again then.
    void Start();
    // One grace for all: a hundred hung servers hold the stop no longer than one.
    void Stop();
    void Pause();
    void Continue();

    size_t DatabaseCount() const { return databases_.size(); }
    // True when a stop left a sampling hanging in the client library.
    bool LeftSamplingsBehind() const { return leftBehind_; }
    void SetStopGrace(std::chrono::milliseconds grace) { stopGrace_ = grace; }

private:
    struct Database;

    const CollectorConfig& config_;
    const Clock& clock_;
    DatabasePartsFactory parts_;
    StampFormat& stampFormat_;
    SamplingMetrics* metrics_;
    Journal* journal_;
    std::chrono::milliseconds stopGrace_ = kStopGrace;
    std::vector<std::unique_ptr<Database>> databases_;
    bool leftBehind_ = false;
};

// What --once gives: one result each, in section order.
struct OnceResult {
    // The line written, or why there is none.
    std::vector<Outcome<std::string>> results;
    // A sampling still hangs in the client library.
    bool leftSamplingsBehind = false;
};

// One sampling of each database of the config, each on a thread of its own,
// as a tick would take it; `parts` are made without a loop.
OnceResult SampleEachOnce(const CollectorConfig& config, const Clock& clock, const DatabasePartsFactory& parts,
                          StampFormat& stampFormat);

} // namespace mirkal
