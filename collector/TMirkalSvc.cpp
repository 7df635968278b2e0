#include "TMirkalSvc.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "LocaleDateTimeText.h"
#include "ProfileFile.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TransactionLog.h"

namespace mirkal {

namespace {
constexpr int64_t kInitialIntervalMs = 60000;

// Gathers a sampling's failures on the runner's thread; the service writes
// them once the outcome is back.
class CollectedFailures : public SamplingErrorSink {
public:
    std::vector<std::string> messages;
    void SamplingFailed(const std::string& message) override { messages.push_back(message); }
};

} // namespace

TMirkalSvc::TMirkalSvc(const Clock& clock, ServiceTimer& timer, CounterSource& source, SamplingRunner& runner,
                       ProgramDirectories directories, StampFormat& stampFormat)
    : clock_(clock),
      TM_(timer),
      source_(source),
      runner_(runner),
      directories_(std::move(directories)),
      stampFormat_(stampFormat) {
    TM_.SetEnabled(false);
    TM_.SetInterval(kInitialIntervalMs);
}

TMirkalSvc::~TMirkalSvc() = default;

std::string TMirkalSvc::ErrorFileName() const { return directories_.logs + std::string(keys::kErrorLogFileName); }
std::string TMirkalSvc::SettingsFileName() const {
    return directories_.settings + std::string(keys::kSettingsFileName);
}

void RequireProgramDirectories(const ProgramDirectories& directories) {
    // Without its directories the service could log nothing, not even its errors.
    std::error_code ec;
    if (!std::filesystem::is_directory(directories.settings, ec))
        throw std::runtime_error("The directory \"" + directories.settings + "\" of mirkal.ini does not exist");
    if (!std::filesystem::is_directory(directories.logs, ec))
        throw std::runtime_error("The directory \"" + directories.logs + "\" of mirkal.log does not exist");
}

void TMirkalSvc::ServiceStart() {
    RequireProgramDirectories(directories_);
    LastSample_ = {};
    MonitorEnabled_ = false;

    std::error_code ec;
    settingsFound_ = std::filesystem::exists(SettingsFileName(), ec);
    // A missing file reads as empty; one that cannot be read (a service user
    // without access) must not pass for "nothing enabled".
    std::string readError;
    const std::optional<ProfileFile> ini = ProfileFile::Load(SettingsFileName(), &readError);
    if (!ini) throw std::runtime_error(readError);
    fallbacks_.clear();
    const CommonSettings common = ReadCommonSettings(*ini, Program::Collector, directories_.logs, &fallbacks_);
    MaxErrors_ = common.MaxErrors;
    PauseOnError_ = common.PauseOnError;

    connection_ = {};
    holderWatch_.reset();
    stall_ = {};
    connection_.ConnectTimeout = common.ConnectTimeout;
    const auto monitored = monitoredSection_
                               ? std::optional(ReadMonitoredDatabase(*ini, *monitoredSection_, common, &fallbacks_))
                               : FindMonitoredDatabase(*ini, common, &fallbacks_);
    if (monitored) {
        const DatabaseSettings& db = monitored->settings;
        MonitorEnabled_ = true;
        section_ = DatabaseSectionName(monitored->sectionNumber);
        connection_ = {db.ServerName, db.DatabaseName, db.UserName, db.Password, common.ConnectTimeout};
        AccessMethod_ = db.AccessMethod;
        LogInterval_ = intervalOverride_.value_or(db.LogInterval);
        const int64_t interval = int64_t{LogInterval_} * 1000;
        TM_.SetInterval(interval + static_cast<int64_t>(static_cast<double>(interval) * firstTickSpread_));
        StartTime_ = db.StartTime;
        EndTime_ = db.EndTime;
        UseTimeLimit_ = db.UseTimeLimit;
        if (metrics_) metrics_->DatabaseMonitored(connection_, LogInterval_);
        // InterBase's temporary tables name no attachments: no look-up there.
        if (db.HolderLookupAfter > 0 && AccessMethod_ != kAccessTempTables)
            holderWatch_ = std::make_shared<HolderWatch>(db.HolderLookupAfter);
    }

    ErrorFile_ = std::make_unique<TErrorFile>(ErrorFileName(), clock_, stampFormat_);
    LogFile_ = std::make_unique<TLogFile>(connection_.ServerName, connection_.DatabaseName, common.DataPath,
                                          common.LogExtention, common.KeepLogOpen, clock_);
    if (logName_) LogFile_->SetNameStem(logName_->stem);
    TM_.SetEnabled(true);
    ErrorCount_ = 0;
}

void TMirkalSvc::StopWithin(std::chrono::milliseconds grace) {
    TM_.SetEnabled(false);
    // What a running sampling hands over in time is written; a server that
    // does not answer holds up the stop no longer than this.
    runner_.Finish(grace);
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
    StartSampling();
}

std::chrono::seconds TMirkalSvc::SamplingLimit() const {
    return std::chrono::seconds(int64_t{connection_.ConnectTimeout} + kSamplingMarginSeconds);
}

TMirkalSvc::Sampling TMirkalSvc::SamplingFor(int32_t accessMethod) {
    switch (accessMethod) {
    case kAccessServicesApi: return &CounterSource::SampleByServicesApi;
    case kAccessDatabaseInfo: return &CounterSource::SampleByDatabaseInfo;
    case kAccessTempTables: return &CounterSource::SampleByTempTables;
    default: return nullptr;
    }
}

bool TMirkalSvc::StartSampling() {
    const Sampling sampling = SamplingFor(AccessMethod_);
    if (!MonitorEnabled_ || !LogFile_ || !sampling) return false;
    // One sampling per database at a time: a server that holds the last one
    // is not asked again. That sampling is one failure, when it ends or is
    // abandoned, however many ticks it holds.
    if (runner_.Running()) return false;
    samplingStartedAt_ = clock_.Now();
    samplingStartedSteady_ = std::chrono::steady_clock::now();
    // The work gets its own copy of the connection: it may outlive a stop.
    CounterSource& source = source_;
    runner_.Start(
        [&source, sampling, connection = connection_, holder = holderWatch_] {
            SamplingOutcome outcome;
            CollectedFailures failures;
            (source.*sampling)(connection, outcome.sample, failures, holder.get());
            outcome.failures = std::move(failures.messages);
            return outcome;
        },
        SamplingLimit(), [this](SamplingOutcome outcome) { SamplingDone(std::move(outcome)); });
    return true;
}

namespace {

// "127.0.0.1:3071": a colon habit the client library answers with its own
// text only.
std::string ServerNameHint(const std::string& serverName) {
    const auto colon = serverName.find(':');
    if (colon == std::string::npos || serverName.find_first_of("[/") != std::string::npos ||
        serverName.find(':', colon + 1) != std::string::npos)
        return "";
    std::string slashed = serverName;
    slashed[colon] = '/';
    return "\r\nServerName " + serverName + " holds a \":\"; the port goes after \"/\": ServerName=" + slashed;
}

} // namespace

std::vector<std::string> TMirkalSvc::StartNotes() const {
    if (!logName_ || logName_->note.empty()) return {};
    return {logName_->note};
}

void TMirkalSvc::SamplingDone(SamplingOutcome outcome) {
    if (!ErrorFile_) return;
    const std::string hint = ServerNameHint(connection_.ServerName);
    for (const std::string& failure : outcome.failures) SamplingFailed(failure + hint);
    if (outcome.abandoned) {
        const auto limit = SamplingLimit().count();
        SamplingFailed(SamplingFailureMessage(
            connection_, "No answer from the server within the time limit of " + std::to_string(limit) +
                             " seconds (ConnectTimeout " + std::to_string(connection_.ConnectTimeout) + " and " +
                             std::to_string(kSamplingMarginSeconds) + " more); the sampling started at " +
                             FormatLocalDateTime(samplingStartedAt_, "%H:%M:%S") +
                             " was abandoned, and no other starts until it ends"));
    }
    LastSample_ = outcome.sample;
    const bool written = !LastSample_.IsEmpty() && WriteSampleLine();
    if (metrics_) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - samplingStartedSteady_;
        const bool succeeded = written && outcome.failures.empty() && !outcome.abandoned;
        SamplingReport report{succeeded, LastSample_, took.count()};
        if (succeeded)
            report.oldestActiveStuckSeconds = stall_.Observe(
                LastSample_, std::chrono::duration<double>(samplingStartedSteady_.time_since_epoch()).count());
        metrics_->SamplingEnded(connection_, report);
    }
    // After the line: a holder entry that cannot be written loses no sample.
    PublishHolderEvents();
}

void TMirkalSvc::PublishHolderEvents() {
    if (!holderWatch_) return;
    for (const HolderEvent& event : holderWatch_->TakeEvents()) {
        if (metrics_) {
            if (event.kind == HolderEvent::Kind::Cleared)
                metrics_->ClearOldestActiveHolder(connection_);
            else if (event.result.outcome == HolderLookupResult::Outcome::Found)
                metrics_->SetOldestActiveHolder(connection_, event.result.Transaction, event.result.Holder);
        }
        const auto message = HolderEntryMessage(connection_, event);
        if (!message) continue;
        if (journal_) journal_->Notice(*message);
        ErrorFile_->WriteEntry(*message);
    }
}

bool TMirkalSvc::WriteSampleLine() {
    try {
        stampFormat_.SwitchToHoursAndMinutes();
        const LocalDateTime at = FromDateTimeValue(TruncateToMinute(ToDateTimeValue(clock_.Now())));
        std::string line = FormatLogLine(at.hour, at.minute, LastSample_);
        LogFile_->WriteLine(line);
        lastLine_ = std::move(line);
        return true;
    } catch (const std::exception& e) {
        SamplingFailed(SamplingFailureMessage(connection_, e.what()));
        return false;
    }
}

SampleNowResult TMirkalSvc::SampleNow() {
    lastLine_.reset();
    lastFailures_.clear();
    if (!StartSampling()) return {std::nullopt, WhyNoSampling()};
    runner_.Finish(SamplingLimit() + std::chrono::seconds(1));
    if (lastLine_) return {lastLine_, ""};
    if (lastFailures_.empty())
        return {std::nullopt, "The sample holds no oldest interesting transaction; no line was written"};
    std::string why;
    for (const std::string& failure : lastFailures_) why += (why.empty() ? "" : "\n") + failure;
    return {std::nullopt, why};
}

std::string TMirkalSvc::WhyNoSampling() const {
    if (!lastFailures_.empty()) return lastFailures_.back();
    if (!settingsFound_) return "The settings file " + SettingsFileName() + " does not exist";
    if (!MonitorEnabled_)
        return "No database is enabled in " + SettingsFileName() + ": none of the sections DB0 to DB100 has Enabled=1";
    return SettingsFileName() + " [" + section_ + "] AccessMethod: " + std::to_string(AccessMethod_) +
           " is no access method; use 0 (Services API), 1 (database information) or 2 (temporary system tables)";
}

void TMirkalSvc::CountError() {
    ++ErrorCount_;
    if (ErrorCount_ < MaxErrors_) return;
    if (PauseOnError_ > static_cast<double>(TM_.Interval()) / 1000.0) TM_.SetInterval(int64_t{PauseOnError_} * 1000);
    ErrorCount_ = 0;
}

void TMirkalSvc::SamplingFailed(const std::string& message) {
    lastFailures_.push_back(message);
    ErrorFile_->WriteEntry(message);
    CountError();
}

} // namespace mirkal
