#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Clock.h"
#include "CounterSource.h"
#include "HolderWatch.h"
#include "Journal.h"
#include "ServiceTimer.h"
#include "StampFormat.h"
#include "TErrorFile.h"
#include "TLogFile.h"

namespace mirkal {

// The collector's service module: reads the settings at start, samples on
// the timer inside the time window, writes both logs and keeps the error
// budget. Everything runs on one thread; stop and pause disable the timer
// before anything else.
class TMirkalSvc : public SamplingErrorSink {
public:
    // homeDirectory holds mirkal.ini and mirkal.log and ends in a separator.
    TMirkalSvc(const Clock& clock, ServiceTimer& timer, CounterSource& source, std::string homeDirectory,
               StampFormat& stampFormat);
    ~TMirkalSvc() override;

    // A shorter interval for demos and troubleshooting; applied by ServiceStart.
    void SetIntervalOverride(std::optional<int32_t> seconds) { intervalOverride_ = seconds; }
    // Where holder entries go besides mirkal.log; neither is required.
    void SetJournal(Journal* journal) { journal_ = journal; }
    void SetHolderMetrics(HolderMetrics* metrics) { holderMetrics_ = metrics; }

    void ServiceStart();
    void ServiceStop();
    void ServicePause();
    void ServiceContinue();
    void TMTimer();
    void CountError();

    // Samples now, outside the timer and the window, as a tick would; the
    // written line, or nothing when no line was written.
    std::optional<std::string> SampleNow();

    void SamplingFailed(const std::string& message) override;

    bool MonitorEnabled() const { return MonitorEnabled_; }
    int32_t ErrorCount() const { return ErrorCount_; }
    int32_t LogInterval() const { return LogInterval_; }
    int32_t AccessMethod() const { return AccessMethod_; }
    const TCounterSample& LastSample() const { return LastSample_; }
    const ConnectionSettings& Connection() const { return connection_; }
    TLogFile* LogFile() { return LogFile_.get(); }
    std::string ErrorFileName() const;
    std::string SettingsFileName() const;

private:
    void SampleByServicesApi(TCounterSample& sample);
    void SampleByDatabaseInfo(TCounterSample& sample);
    void SampleByTempTables(TCounterSample& sample);
    // The line of LastSample to the day's log; a failure becomes an error entry.
    std::optional<std::string> WriteSampleLine();
    // Writes what the holder look-up of the last sampling found: one entry
    // per episode (no failure, no error budget), the journal, the metrics.
    void PublishHolderEvents();

    const Clock& clock_;
    ServiceTimer& TM_;
    CounterSource& source_;
    std::string home_;
    StampFormat& stampFormat_;
    std::optional<int32_t> intervalOverride_;
    Journal* journal_ = nullptr;
    HolderMetrics* holderMetrics_ = nullptr;
    std::unique_ptr<HolderWatch> holderWatch_;

    std::unique_ptr<TErrorFile> ErrorFile_;
    std::unique_ptr<TLogFile> LogFile_;
    ConnectionSettings connection_;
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
};

} // namespace mirkal
