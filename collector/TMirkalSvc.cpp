#include "TMirkalSvc.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "ProfileFile.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TransactionLog.h"

namespace mirkal {

namespace {
constexpr int64_t kInitialIntervalMs = 60000;
}

TMirkalSvc::TMirkalSvc(const Clock& clock, ServiceTimer& timer, CounterSource& source, std::string homeDirectory,
                       StampFormat& stampFormat)
    : clock_(clock), TM_(timer), source_(source), home_(std::move(homeDirectory)), stampFormat_(stampFormat) {
    TM_.SetEnabled(false);
    TM_.SetInterval(kInitialIntervalMs);
}

TMirkalSvc::~TMirkalSvc() = default;

std::string TMirkalSvc::ErrorFileName() const { return home_ + std::string(keys::kErrorLogFileName); }
std::string TMirkalSvc::SettingsFileName() const { return home_ + std::string(keys::kSettingsFileName); }

void RequireHomeDirectory(const std::string& homeDirectory) {
    // Without its home the service could log nothing, not even its errors.
    std::error_code ec;
    if (!std::filesystem::is_directory(homeDirectory, ec))
        throw std::runtime_error("The directory \"" + homeDirectory + "\" of mirkal.ini and mirkal.log does not exist");
}

void TMirkalSvc::ServiceStart() {
    RequireHomeDirectory(home_);
    LastSample_ = {};
    MonitorEnabled_ = false;

    const ProfileFile ini = ProfileFile::LoadOrEmpty(SettingsFileName());
    const CommonSettings common = ReadCommonSettings(ini, Program::Collector, home_);
    MaxErrors_ = common.MaxErrors;
    PauseOnError_ = common.PauseOnError;

    connection_ = {};
    const auto monitored = monitoredSection_ ? std::optional(ReadMonitoredDatabase(ini, *monitoredSection_, common))
                                             : FindMonitoredDatabase(ini, common);
    if (monitored) {
        const DatabaseSettings& db = monitored->settings;
        MonitorEnabled_ = true;
        connection_ = {db.ServerName, db.DatabaseName, db.UserName, db.Password};
        AccessMethod_ = db.AccessMethod;
        LogInterval_ = intervalOverride_.value_or(db.LogInterval);
        TM_.SetInterval(int64_t{LogInterval_} * 1000);
        StartTime_ = db.StartTime;
        EndTime_ = db.EndTime;
        UseTimeLimit_ = db.UseTimeLimit;
        if (metrics_) metrics_->DatabaseMonitored(connection_);
    }

    ErrorFile_ = std::make_unique<TErrorFile>(ErrorFileName(), clock_, stampFormat_);
    LogFile_ = std::make_unique<TLogFile>(connection_.ServerName, connection_.DatabaseName, common.DataPath,
                                          common.LogExtention, common.KeepLogOpen, clock_);
    TM_.SetEnabled(true);
    ErrorCount_ = 0;
}

void TMirkalSvc::ServiceStop() {
    TM_.SetEnabled(false);
    LogFile_.reset();
    ErrorFile_.reset();
}

void TMirkalSvc::ServicePause() { TM_.SetEnabled(false); }

void TMirkalSvc::ServiceContinue() { TM_.SetEnabled(true); }

void TMirkalSvc::TMTimer() {
    if (!MonitorEnabled_) return;
    // Ends the one long wait after an exhausted error budget.
    if (LogInterval_ <= static_cast<double>(TM_.Interval()) / 1000.0) TM_.SetInterval(int64_t{LogInterval_} * 1000);
    if (UseTimeLimit_) {
        const double t = TimeOfDay(clock_.Now());
        if (t < StartTime_) return;
        if (t > EndTime_) {
            LogFile_->Close();
            return;
        }
    }
    SampleNow();
}

std::optional<std::string> TMirkalSvc::SampleNow() {
    if (!MonitorEnabled_ || !LogFile_) return std::nullopt;
    const auto started = std::chrono::steady_clock::now();
    failuresThisSampling_ = 0;
    TCounterSample sample;
    switch (AccessMethod_) {
    case kAccessServicesApi: SampleByServicesApi(sample); break;
    case kAccessDatabaseInfo: SampleByDatabaseInfo(sample); break;
    case kAccessTempTables: SampleByTempTables(sample); break;
    default: return std::nullopt;
    }
    LastSample_ = sample;
    std::optional<std::string> line = WriteSampleLine();
    if (metrics_) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        metrics_->SamplingEnded(connection_, {line && failuresThisSampling_ == 0, LastSample_, took.count()});
    }
    return line;
}

std::optional<std::string> TMirkalSvc::WriteSampleLine() {
    if (LastSample_.IsEmpty()) return std::nullopt;
    try {
        stampFormat_.SwitchToHoursAndMinutes();
        const LocalDateTime at = FromDateTimeValue(TruncateToMinute(ToDateTimeValue(clock_.Now())));
        std::string line = FormatLogLine(at.hour, at.minute, LastSample_);
        LogFile_->WriteLine(line);
        return line;
    } catch (const std::exception& e) {
        SamplingFailed(SamplingFailureMessage(connection_, e.what()));
        return std::nullopt;
    }
}

void TMirkalSvc::CountError() {
    ++ErrorCount_;
    if (ErrorCount_ < MaxErrors_) return;
    if (PauseOnError_ > static_cast<double>(TM_.Interval()) / 1000.0) TM_.SetInterval(int64_t{PauseOnError_} * 1000);
    ErrorCount_ = 0;
}

void TMirkalSvc::SamplingFailed(const std::string& message) {
    ++failuresThisSampling_;
    ErrorFile_->WriteEntry(message);
    CountError();
}

void TMirkalSvc::SampleByServicesApi(TCounterSample& sample) { source_.SampleByServicesApi(connection_, sample, *this); }
void TMirkalSvc::SampleByDatabaseInfo(TCounterSample& sample) { source_.SampleByDatabaseInfo(connection_, sample, *this); }
void TMirkalSvc::SampleByTempTables(TCounterSample& sample) { source_.SampleByTempTables(connection_, sample, *this); }

} // namespace mirkal
