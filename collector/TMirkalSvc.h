#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Clock.h"
#include "ControlledService.h"
#include "HomeDirectory.h"
#include "CounterSource.h"
#include "SamplingMetrics.h"
#include "HolderWatch.h"
#include "Journal.h"
#include "OldestActiveEpisode.h"
#include "SamplingRunner.h"
#include "ServiceTimer.h"
#include "Settings.h"
#include "StampFormat.h"
#include "TErrorFile.h"
#include "TLogFile.h"
#include "TransactionLog.h"

namespace mirkal {

// Throws unless the directories of mirkal.ini and mirkal.log exist.
void RequireProgramDirectories(const ProgramDirectories& directories);

// A one-off sampling's result: the line written, or why there is none.
struct SampleNowResult {
    std::optional<std::string> line;
    std::string whyNot;
};

// The collector's service module: reads the settings at start, samples on
// the timer inside the time window, writes both logs and keeps the error
// budget. Handlers, ticks and every write run on the service's thread; the
// sampling itself runs on the runner, which hands its outcome back, so a
// stop or pause never waits for a server.
class TMirkalSvc : public ControlledService, public SamplingErrorSink {
public:
    // A stop gives a running sampling this long to hand its outcome over.
    static constexpr std::chrono::milliseconds kStopGrace{2000};
    // A sampling may take the connect limit and this much more.
    static constexpr int32_t kSamplingMarginSeconds = 10;

    // directories: mirkal.ini, and mirkal.log with the default DataPath.
    TMirkalSvc(const Clock& clock, ServiceTimer& timer, CounterSource& source, SamplingRunner& runner,
               ProgramDirectories directories, StampFormat& stampFormat);
    ~TMirkalSvc() override;

    // A shorter interval for demos and troubleshooting; applied by ServiceStart.
    void SetIntervalOverride(std::optional<int32_t> seconds) { intervalOverride_ = seconds; }
    // Lengthens only the first wait, by this share of the interval (0 to 1),
    // so that databases started together do not all sample in the same
    // second; the first tick restores the interval. Applied by ServiceStart.
    void SetFirstTickSpread(double share) { firstTickSpread_ = share; }
    // Samples this DBn section instead of the first enabled one; applied by ServiceStart.
    void MonitorSection(int sectionNumber) { monitoredSection_ = sectionNumber; }
    // Where each sampling's outcome goes besides the logs; none by default.
    void SetMetrics(SamplingMetrics* metrics) { metrics_ = metrics; }
    // Where holder entries go besides mirkal.log and the metrics; none by default.
    void SetJournal(Journal* journal) { journal_ = journal; }
    // The daily logs' name before the date, instead of server_database, and
    // the note that says why; applied by ServiceStart.
    void SetLogName(LogNameChoice choice) { logName_ = std::move(choice); }

    void ServiceStart() override;
    // Disables the timer, gives a running sampling kStopGrace to end (its
    // line and entries are written), then releases the writers. A sampling
    // still running after that is left behind: runner.Running() tells.
    void ServiceStop() override { StopWithin(kStopGrace); }
    // The same with another grace: the stop of many databases shares one.
    void StopWithin(std::chrono::milliseconds grace);
    void ServicePause() override;
    void ServiceContinue() override;
    void TMTimer();
    void CountError();

    // Samples now, outside the timer and the window, as a tick would, and
    // waits for the outcome within the sampling's time limit.
    SampleNowResult SampleNow();

    void SamplingFailed(const std::string& message) override;

    // The settings that fell back to their defaults at the last start.
    const SettingFallbacks& Fallbacks() const { return fallbacks_; }
    // What else the start has to say once: another name of the daily logs.
    std::vector<std::string> StartNotes() const;
    bool MonitorEnabled() const { return MonitorEnabled_; }
    int32_t ErrorCount() const { return ErrorCount_; }
    int32_t LogInterval() const { return LogInterval_; }
    int32_t AccessMethod() const { return AccessMethod_; }
    std::chrono::seconds SamplingLimit() const;
    const TCounterSample& LastSample() const { return LastSample_; }
    const ConnectionSettings& Connection() const { return connection_; }
    TLogFile* LogFile() { return LogFile_.get(); }
    std::string ErrorFileName() const;
    std::string SettingsFileName() const;

private:
    using Sampling = void (CounterSource::*)(const ConnectionSettings&, TCounterSample&, SamplingErrorSink&,
                                             HolderLookupHook*);
    static Sampling SamplingFor(int32_t accessMethod);
    // Starts the configured sampling on the runner; false when none started.
    bool StartSampling();
    void SamplingDone(SamplingOutcome outcome);
    // False when the line could not be written (an entry says why).
    bool WriteSampleLine();
    std::string WhyNoSampling() const;
    // Writes what the holder look-up of the last sampling found: one entry
    // per episode (no failure, no error budget), the journal, the metrics.
    void PublishHolderEvents();

    const Clock& clock_;
    ServiceTimer& TM_;
    CounterSource& source_;
    SamplingRunner& runner_;
    ProgramDirectories directories_;
    StampFormat& stampFormat_;
    std::optional<int32_t> intervalOverride_;
    double firstTickSpread_ = 0.0;
    std::optional<int> monitoredSection_;
    SamplingMetrics* metrics_ = nullptr;
    std::chrono::steady_clock::time_point samplingStartedSteady_{};
    Journal* journal_ = nullptr;
    // Shared with the sampling's work, which may outlive a stop.
    std::shared_ptr<HolderWatch> holderWatch_;
    OldestActiveStall stall_;
    std::optional<LogNameChoice> logName_;

    std::unique_ptr<TErrorFile> ErrorFile_;
    std::unique_ptr<TLogFile> LogFile_;
    ConnectionSettings connection_;
    SettingFallbacks fallbacks_;
    bool settingsFound_ = false;
    std::string section_;
    int32_t MaxErrors_ = 5;
    int32_t ErrorCount_ = 0;
    int32_t PauseOnError_ = 600;
    int32_t LogInterval_ = 60;
    int32_t AccessMethod_ = 0;
    double StartTime_ = 0.0;
    double EndTime_ = 0.0;
    bool UseTimeLimit_ = false;
    bool MonitorEnabled_ = false;
    TCounterSample LastSample_;
    LocalDateTime samplingStartedAt_{};
    // What the last sampling wrote: its line, or the messages of its entries.
    std::optional<std::string> lastLine_;
    std::vector<std::string> lastFailures_;
};

} // namespace mirkal
