/*
 * Drives the sampling of one database. A timer tick in TMTimer checks the daily window and starts
 * a sampling on the runner, and the runner's completion calls SamplingDone. SamplingDone records
 * failures in the error file, writes the sample line to the log, and reports to the metrics and
 * the holder entries. Start must come before any tick: it creates the writers and the holder watch
 * and enables the timer, and StopWithin disables the timer and releases them. Failures use up an
 * error budget; once it is spent, the timer interval stretches to PauseOnError until the next tick
 * restores it. SampleNow runs the same path on request and waits for its result.
 */
#include "collector/DatabaseSampler.h"

#include <exception>

#include "common/LocaleDateTimeText.h"
#include "common/TransactionLog.h"

namespace mirkal {

namespace {
// Only a placeholder until Start sets the database's own interval; the timer stays disabled until
// then.
constexpr std::chrono::milliseconds kInitialInterval{60000};

// Any other value makes StartSampling refuse, and WhyNoSampling then names the setting.
bool IsAccessMethod(int32_t method) {
    return method == kAccessServicesApi || method == kAccessDatabaseInfo || method == kAccessTempTables;
}

// One sampling by the configured method, on the runner's thread: the
// counters and what the holder watch saw.
SamplingOutcome Sample(CounterSource& source, int32_t method, const ConnectionSettings& connection,
                       HolderWatch* holder) {
    SamplingOutcome outcome;
    // The default branch serves kAccessTempTables; StartSampling has already rejected any value
    // outside the three methods.
    switch (method) {
    case kAccessServicesApi: outcome.reading = source.SampleByServicesApi(connection, holder); break;
    case kAccessDatabaseInfo: outcome.reading = source.SampleByDatabaseInfo(connection, holder); break;
    default: outcome.reading = source.SampleByTempTables(connection, holder); break;
    }
    // The event is taken on the work's thread right after this reading, so it belongs to this
    // sampling's outcome.
    if (holder) outcome.holder = holder->TakeEvent();
    return outcome;
}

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

DatabaseSampler::DatabaseSampler(const CollectorConfig& config, SampledDatabase database, const Clock& clock,
                                 ServiceTimer& timer, SamplingRunner& runner, std::shared_ptr<CounterSource> source,
                                 StampFormat& stampFormat, double firstTickSpread)
    : config_(config),
      database_(std::move(database)),
      clock_(clock),
      TM_(timer),
      runner_(runner),
      source_(std::move(source)),
      stampFormat_(stampFormat),
      firstTickSpread_(firstTickSpread) {
    TM_.SetEnabled(false);
    TM_.SetInterval(kInitialInterval);
}

DatabaseSampler::~DatabaseSampler() = default;

void DatabaseSampler::Start() {
    const DatabaseSettings& db = database_.settings;
    // Clears what a previous run observed, so that a restart does not compare its samples against
    // the old ones.
    LastSample_ = {};
    stall_ = {};
    holderWatch_.reset();
    const std::chrono::milliseconds interval = database_.interval;
    // Worked example: an interval of 60000 ms with a spread of 0.5 gives a first wait of 90000 ms.
    // The first tick restores 60000 ms, because TMTimer puts back the database's interval whenever
    // it is not longer than the current one.
    TM_.SetInterval(interval + std::chrono::milliseconds(
                                   static_cast<int64_t>(static_cast<double>(interval.count()) * firstTickSpread_)));
    if (metrics_) metrics_->DatabaseMonitored(database_.connection, db.LogInterval);
    // InterBase's temporary tables name no attachments: no look-up there.
    if (db.HolderLookupAfter > 0 && db.AccessMethod != kAccessTempTables)
        holderWatch_ = std::make_shared<HolderWatch>(db.HolderLookupAfter);

    const CommonSettings& common = config_.common;
    // New writers are made on each Start; StartSampling refuses to run while LogFile_ is null.
    ErrorFile_ = std::make_unique<TErrorFile>(config_.ErrorFileName(), clock_, stampFormat_);
    LogFile_ = std::make_unique<TLogFile>(db.ServerName, db.DatabaseName, common.DataPath, common.LogExtention,
                                          common.KeepLogOpen, clock_);
    LogFile_->SetNameStem(database_.logName.stem);
    TM_.SetEnabled(true);
    ErrorCount_ = 0;
}

void DatabaseSampler::StopWithin(std::chrono::milliseconds grace) {
    // The timer is disabled first, so that no tick starts a new sampling while Finish waits.
    TM_.SetEnabled(false);
    // What a running sampling hands over in time is written; a server that
    // does not answer holds up the stop no longer than this.
    runner_.Finish(grace);
    // The writers are released only after Finish, so an outcome handed over in time can still be
    // written; SamplingDone does nothing once ErrorFile_ is gone.
    LogFile_.reset();
    ErrorFile_.reset();
}

void DatabaseSampler::Pause() { TM_.SetEnabled(false); }

void DatabaseSampler::Continue() { TM_.SetEnabled(true); }

void DatabaseSampler::TMTimer() {
    // Ends the one long wait after an exhausted error budget.
    if (database_.interval <= TM_.Interval()) TM_.SetInterval(database_.interval);
    // Only the time of day is compared. Before the start nothing happens, and after the end the
    // log is closed and no sampling starts until the window opens again.
    if (database_.settings.UseTimeLimit) {
        const LocalDateTime now = clock_.Now();
        if (database_.window.BeforeStart(now)) return;
        if (database_.window.AfterEnd(now)) {
            LogFile_->Close();
            return;
        }
    }
    StartSampling();
}

std::chrono::seconds DatabaseSampler::SamplingLimit() const {
    // Worked example: a ConnectTimeout of 15 gives a limit of 25 seconds. The sum is taken in
    // int64_t.
    return std::chrono::seconds(int64_t{database_.connection.ConnectTimeout} + kSamplingMarginSeconds);
}

bool DatabaseSampler::StartSampling() {
    const int32_t method = database_.settings.AccessMethod;
    if (!LogFile_ || !IsAccessMethod(method)) return false;
    // One sampling per database at a time: a server that holds the last one
    // is not asked again. That sampling is one failure, when it ends or is
    // abandoned, however many ticks it holds.
    if (runner_.Running()) return false;
    // The wall-clock start goes into the abandonment message; the steady start measures the
    // duration and the stall seconds.
    samplingStartedAt_ = clock_.Now();
    samplingStartedSteady_ = std::chrono::steady_clock::now();
    // The work owns what it uses: it may outlive a stop, and this sampler.
    runner_.Start([source = source_, method, connection = database_.connection,
                   holder = holderWatch_] { return Sample(*source, method, connection, holder.get()); },
                  SamplingLimit(), [this](SamplingOutcome outcome) { SamplingDone(std::move(outcome)); });
    return true;
}

void DatabaseSampler::SamplingDone(SamplingOutcome outcome) {
    if (!ErrorFile_) return;
    const ConnectionSettings& connection = database_.connection;
    // A failed reading and an abandonment can both be recorded for one outcome, and each one
    // counts against the error budget.
    if (!outcome.reading.Ok()) SamplingFailed(outcome.reading.Why() + ServerNameHint(connection.ServerName));
    if (outcome.abandoned) {
        const auto limit = SamplingLimit().count();
        SamplingFailed(SamplingFailureMessage(
            connection, "No answer from the server within the time limit of " + std::to_string(limit) +
                            " seconds (ConnectTimeout " + std::to_string(connection.ConnectTimeout) + " and " +
                            std::to_string(kSamplingMarginSeconds) + " more); the sampling started at " +
                            FormatLocalDateTime(samplingStartedAt_, "%H:%M:%S") +
                            " was abandoned, and no other starts until it ends"));
    }
    // The last sample is replaced even after a failure. An empty sample writes no line and adds no
    // failure of its own.
    LastSample_ = outcome.reading.Value();
    const bool written = !LastSample_.IsEmpty() && WriteSampleLine();
    if (metrics_) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - samplingStartedSteady_;
        // The report counts as a success only when a line was written from a good reading that was
        // not abandoned. The stall is observed only for such samples, on steady-clock seconds.
        const bool succeeded = written && outcome.reading.Ok() && !outcome.abandoned;
        SamplingReport report{succeeded, LastSample_, took.count()};
        if (succeeded)
            report.oldestActiveStuckSeconds = stall_.Observe(
                LastSample_, std::chrono::duration<double>(samplingStartedSteady_.time_since_epoch()).count());
        metrics_->SamplingEnded(connection, report);
    }
    // After the line: a holder entry that cannot be written loses no sample.
    if (outcome.holder) PublishHolderEvent(*outcome.holder);
}

void DatabaseSampler::PublishHolderEvent(const HolderEvent& event) {
    const ConnectionSettings& connection = database_.connection;
    if (metrics_) {
        // Cleared removes the holder from the metrics and a Found look-up sets it; any other
        // outcome leaves the metrics as they were.
        if (event.kind == HolderEvent::Kind::Cleared)
            metrics_->ClearOldestActiveHolder(connection);
        else if (event.result.outcome == HolderLookupResult::Outcome::Found)
            metrics_->SetOldestActiveHolder(connection, event.result.Transaction, event.result.Holder);
    }
    const auto message = HolderEntryMessage(connection, event);
    // There is no entry for an episode's end or for an ended holder. Holder entries go to the
    // journal first, then to the error file, and never count as errors.
    if (!message) return;
    if (journal_) journal_->Notice(*message);
    ErrorFile_->WriteEntry(*message);
}

bool DatabaseSampler::WriteSampleLine() {
    stampFormat_.SwitchToHoursAndMinutes();
    // The stamp is cut down to the minute, and the line carries only the hour and the minute.
    const LocalDateTime at = FromDateTimeValue(TruncateToMinute(ToDateTimeValue(clock_.Now())));
    std::string line = FormatLogLine(at.hour, at.minute, LastSample_);
    if (const Status written = LogFile_->WriteLine(line); !written.Ok()) {
        SamplingFailed(SamplingFailureMessage(database_.connection, written.Why()));
        return false;
    }
    // Kept so that SampleNow can return the line it wrote.
    lastLine_ = std::move(line);
    return true;
}

Outcome<std::string> DatabaseSampler::SampleNow() {
    lastLine_.reset();
    lastFailures_.clear();
    if (!StartSampling()) return Failed{WhyNoSampling()};
    // Finish is given one second more than the sampling's own limit. The result is then read from
    // lastLine_ and lastFailures_, which SamplingDone fills.
    runner_.Finish(SamplingLimit() + std::chrono::seconds(1));
    if (lastLine_) return *lastLine_;
    if (lastFailures_.empty())
        return Failed{"The sample holds no oldest interesting transaction; no line was written"};
    std::string why;
    // Joins the messages with newlines, in the order they were recorded.
    for (const std::string& failure : lastFailures_) why += (why.empty() ? "" : "\n") + failure;
    return Failed{why};
}

std::string DatabaseSampler::WhyNoSampling() const {
    // Returns the most recent failure when there is one; otherwise it names the AccessMethod
    // setting and the values allowed.
    if (!lastFailures_.empty()) return lastFailures_.back();
    return config_.SettingsFileName() + " [" + database_.Section() +
           "] AccessMethod: " + std::to_string(database_.settings.AccessMethod) +
           " is no access method; use 0 (Services API), 1 (database information) or 2 (temporary system tables)";
}

void DatabaseSampler::CountError() {
    ++ErrorCount_;
    // Worked example: with MaxErrors 3, PauseOnError 300 and a 60 s interval, the third failure
    // sets the interval to 300 s and resets the count, and the next tick brings back 60 s. A pause
    // that is not longer than the interval only resets the count.
    if (ErrorCount_ < config_.common.MaxErrors) return;
    const std::chrono::seconds pause(config_.common.PauseOnError);
    if (pause > TM_.Interval()) TM_.SetInterval(pause);
    ErrorCount_ = 0;
}

void DatabaseSampler::SamplingFailed(const std::string& message) {
    // Each failure is kept for SampleNow, written as an entry, and counted against the budget.
    lastFailures_.push_back(message);
    ErrorFile_->WriteEntry(message);
    CountError();
}

} // namespace mirkal
