#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Clock.h"
#include "ControlledService.h"
#include "CounterSource.h"
#include "SamplingMetrics.h"
#include "ServiceTimer.h"
#include "StampFormat.h"
#include "TErrorFile.h"
#include "TLogFile.h"

namespace mirkal {

// Throws unless the directory of mirkal.ini and mirkal.log exists.
void RequireHomeDirectory(const std::string& homeDirectory);

// The collector's service module: reads the settings at start, samples on
// the timer inside the time window, writes both logs and keeps the error
// budget. Everything runs on one thread; stop and pause disable the timer
// before anything else.
class TMirkalSvc : public ControlledService, public SamplingErrorSink {
public:
    // homeDirectory holds mirkal.ini and mirkal.log and ends in a separator.
    TMirkalSvc(const Clock& clock, ServiceTimer& timer, CounterSource& source, std::string homeDirectory,
               StampFormat& stampFormat);
    ~TMirkalSvc() override;

    // A shorter interval for demos and troubleshooting; applied by ServiceStart.
    void SetIntervalOverride(std::optional<int32_t> seconds) { intervalOverride_ = seconds; }
    // Samples this DBn section instead of the first enabled one; applied by ServiceStart.
    void MonitorSection(int sectionNumber) { monitoredSection_ = sectionNumber; }
    // Where each sampling's outcome goes besides the logs; none by default.
    void SetMetrics(SamplingMetrics* metrics) { metrics_ = metrics; }

    void ServiceStart() override;
    void ServiceStop() override;
    void ServicePause() override;
    void ServiceContinue() override;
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
    std::optional<std::string> WriteSampleLine();
    void SampleByServicesApi(TCounterSample& sample);
    void SampleByDatabaseInfo(TCounterSample& sample);
    void SampleByTempTables(TCounterSample& sample);

    const Clock& clock_;
    ServiceTimer& TM_;
    CounterSource& source_;
    std::string home_;
    StampFormat& stampFormat_;
    std::optional<int32_t> intervalOverride_;
    std::optional<int> monitoredSection_;
    SamplingMetrics* metrics_ = nullptr;
    int failuresThisSampling_ = 0;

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
