#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collector/CollectorConfig.h"
#include "collector/HolderWatch.h"
#include "collector/Journal.h"
#include "collector/OldestActiveEpisode.h"
#include "collector/SamplingMetrics.h"
#include "collector/SamplingRunner.h"
#include "collector/ServiceTimer.h"
#include "collector/StampFormat.h"
#include "collector/TErrorFile.h"
#include "collector/TLogFile.h"
#include "common/Clock.h"
#include "common/CounterSource.h"
#include "common/Outcome.h"

namespace mirkal {

// Samples one database on its timer inside its time window, writes its daily
// log and its error entries, and keeps its error budget; it reads no
// settings. Ticks, handlers and every write run on the service's thread;
// the sampling itself runs on the runner, which hands its outcome back, so a
// stop or pause never waits for a server.
class DatabaseSampler {
public:
    // A sampling may take the connect limit and this much more.
    static constexpr int32_t kSamplingMarginSeconds = 10;

    // The source is shared with each sampling's work, which may outlive a
    // stop. firstTickSpread lengthens only the first wait, by this share of
    // the interval (0 to 1), so that databases started together do not all
    // sample in the same second.
    DatabaseSampler(const CollectorConfig& config, SampledDatabase database, const Clock& clock, ServiceTimer& timer,
                    SamplingRunner& runner, std::shared_ptr<CounterSource> source, StampFormat& stampFormat,
                    double firstTickSpread = 0.0);
    ~DatabaseSampler();
    DatabaseSampler(const DatabaseSampler&) = delete;
    DatabaseSampler& operator=(const DatabaseSampler&) = delete;

    // Where each sampling's outcome goes besides the logs; none by default.
    void SetMetrics(SamplingMetrics* metrics) { metrics_ = metrics; }
    // Where holder entries go besides mirkal.log and the metrics; none by default.
    void SetJournal(Journal* journal) { journal_ = journal; }

    // Opens the writers and starts the timer.
    void Start();
    // Disables the timer, gives a running sampling `grace` to end (its line
    // and entries are written), then releases the writers. A sampling still
    // running after that is left behind: LeftSamplingBehind() tells.
    void StopWithin(std::chrono::milliseconds grace);
    void Pause();
    void Continue();
    void TMTimer();
    // Samples now, outside the timer and the window, as a tick would, and
    // waits for the outcome within the sampling's time limit: the line
    // written, or why there is none.
    Outcome<std::string> SampleNow();

    bool LeftSamplingBehind() const { return runner_.Running(); }
    int32_t ErrorCount() const { return ErrorCount_; }
    std::chrono::seconds SamplingLimit() const;
    const TCounterSample& LastSample() const { return LastSample_; }
    const SampledDatabase& Database() const { return database_; }
    const ConnectionSettings& Connection() const { return database_.connection; }
    TLogFile* LogFile() { return LogFile_.get(); }

private:
    // Starts the configured sampling on the runner; false when none started.
    bool StartSampling();
    void SamplingDone(SamplingOutcome outcome);
    void SamplingFailed(const std::string& message);
    void CountError();
    // False when the line could not be written (an entry says why).
    bool WriteSampleLine();
    std::string WhyNoSampling() const;
    // Writes what the holder watch saw in a sampling: one entry per episode
    // (no failure, no error budget), the journal, the metrics.
    void PublishHolderEvent(const HolderEvent& event);

    const CollectorConfig& config_;
    const SampledDatabase database_;
    const Clock& clock_;
    ServiceTimer& TM_;
    SamplingRunner& runner_;
    const std::shared_ptr<CounterSource> source_;
    StampFormat& stampFormat_;
    const double firstTickSpread_;
    SamplingMetrics* metrics_ = nullptr;
    Journal* journal_ = nullptr;
    // Shared with each sampling's work, which may outlive a stop.
    std::shared_ptr<HolderWatch> holderWatch_;
    OldestActiveStall stall_;

    std::unique_ptr<TErrorFile> ErrorFile_;
    std::unique_ptr<TLogFile> LogFile_;
    int32_t ErrorCount_ = 0;
    TCounterSample LastSample_;
    LocalDateTime samplingStartedAt_{};
    std::chrono::steady_clock::time_point samplingStartedSteady_{};
    // What the last sampling wrote: its line, or the messages of its entries.
    std::optional<std::string> lastLine_;
    std::vector<std::string> lastFailures_;
};

} // namespace mirkal
