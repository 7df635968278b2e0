/*
 * Runs one sampling service per database enabled in the settings file, each with its own counter
 * source, runner and timer from the factory, and passes start, pause, continue and stop on to all
 * of them. ServiceStart reads the enabled databases, gives each a log name and a share of the
 * first interval, builds them all, then starts them in order. ServiceStop pauses every database
 * before stopping any. SampleEachOnce takes one sample per database, one thread each, working only
 * from its arguments. Where a sampling is still running after a stop, the parts it uses are kept
 * alive, not destroyed.
 */
#include "AllDatabasesService.h"

#include <algorithm>
#include <exception>
#include <set>
#include <thread>

#include "InertTimer.h"
#include "ProfileFile.h"
#include "Settings.h"
#include "SettingsKeys.h"

namespace mirkal {

namespace {

// Each database reads [Common] too: its fallbacks are named once.
SettingFallbacks UniqueFallbacks(const std::vector<SettingFallbacks>& each) {
    SettingFallbacks unique;
    std::set<std::string> seen;
    // Keyed on the message text and keeping the first one seen: two databases that report the same
    // fallback give one entry, in first-seen order.
    for (const SettingFallbacks& fallbacks : each)
        for (const SettingFallback& fallback : fallbacks)
            if (seen.insert(fallback.Message()).second) unique.push_back(fallback);
    return unique;
}

std::vector<MonitoredDatabase> EnabledDatabases(const ProgramDirectories& directories) {
    const ProfileFile ini = ProfileFile::LoadOrEmpty(directories.settings + std::string(keys::kSettingsFileName));
    return FindEnabledDatabases(ini, ReadCommonSettings(ini, Program::Collector, directories.logs));
}

// Two enabled databases never write one daily log.
std::vector<LogNameChoice> LogNames(const std::vector<MonitoredDatabase>& enabled) {
    // Callers index the result in step with `enabled` (logNames[i]), so the i-th choice must
    // belong to the i-th database.
    std::vector<LoggedDatabase> logged;
    for (const MonitoredDatabase& db : enabled)
        logged.push_back({DatabaseSectionName(db.sectionNumber), db.settings.ServerName, db.settings.DatabaseName});
    return DistinctLogNameStems(logged);
}

} // namespace

// Members are destroyed in reverse order, so `service` goes first, before the timer, runner and
// source it holds references to. Reordering these fields would destroy those parts while `service`
// still refers to them.
struct AllDatabasesService::Database {
    std::unique_ptr<CounterSource> source;
    std::unique_ptr<SamplingRunner> runner;
    std::unique_ptr<ServiceTimer> timer;
    std::unique_ptr<TMirkalSvc> service;
};

AllDatabasesService::AllDatabasesService(const Clock& clock, DatabasePartsFactory factory, ProgramDirectories directories,
                                         StampFormat& stampFormat, SamplingMetrics* metrics,
                                         std::optional<int32_t> intervalOverride)
    : clock_(clock), factory_(std::move(factory)), directories_(std::move(directories)), stampFormat_(stampFormat),
      metrics_(metrics), intervalOverride_(intervalOverride) {}

AllDatabasesService::~AllDatabasesService() {
    // A sampling left behind still uses its database's source and runner.
    if (leftBehind_)
        for (auto& db : databases_) static_cast<void>(db.release());
}

void AllDatabasesService::ServiceStart() {
    RequireProgramDirectories(directories_);
    leftBehind_ = false;
    const auto enabledDatabases = EnabledDatabases(directories_);
    const size_t enabledCount = enabledDatabases.size();
    const std::vector<LogNameChoice> logNames = LogNames(enabledDatabases);
    for (const MonitoredDatabase& enabled : enabledDatabases) {
        auto db = std::make_unique<Database>();
        db->source = factory_.source();
        db->runner = factory_.runner();
        // The raw pointer stays valid because the Database is on the heap: moving the unique_ptr
        // into databases_ does not change its address.
        db->timer = factory_.timer([d = db.get()] { d->service->TMTimer(); });
        db->service = std::make_unique<TMirkalSvc>(clock_, *db->timer, *db->source, *db->runner, directories_, stampFormat_);
        db->service->MonitorSection(enabled.sectionNumber);
        // databases_.size() is this database's index, because each one is pushed at the end of
        // this loop.
        db->service->SetLogName(logNames[databases_.size()]);
        db->service->SetIntervalOverride(intervalOverride_);
        db->service->SetMetrics(metrics_);
        db->service->SetJournal(journal_);
        // Spread over one interval: a hundred databases would otherwise
        // attach in the same second at every tick, on the servers and in memory.
        db->service->SetFirstTickSpread(static_cast<double>(databases_.size()) /
                                        static_cast<double>(enabledCount));
        databases_.push_back(std::move(db));
    }
    for (size_t i = 0; i < databases_.size(); ++i) {
        try {
            databases_[i]->service->ServiceStart();
        } catch (...) {
            // Keeps databases 0..i, including the one that threw, and drops those never started,
            // so ServiceStop only stops the started ones. The exception then goes on to the
            // caller.
            databases_.resize(i + 1);
            ServiceStop();
            throw;
        }
    }
}

void AllDatabasesService::ServiceStop() {
    // Every timer first, so that no database starts a sampling while
    // another one's stop waits.
    for (auto& db : databases_) db->service->ServicePause();
    // All databases share one deadline. With a 5 s grace where the first stop takes 3 s, the
    // second gets 2 s; once the deadline has passed, each gets zero.
    const auto deadline = std::chrono::steady_clock::now() + stopGrace_;
    for (auto& db : databases_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        db->service->StopWithin(std::max(left, std::chrono::milliseconds(0)));
        leftBehind_ = leftBehind_ || db->runner->Running();
    }
    // If any runner is still running, every database is kept; the destructor then releases them
    // instead of destroying them.
    if (!leftBehind_) databases_.clear();
}

void AllDatabasesService::ServicePause() {
    for (auto& db : databases_) db->service->ServicePause();
}

void AllDatabasesService::ServiceContinue() {
    for (auto& db : databases_) db->service->ServiceContinue();
}

EachOnceResult AllDatabasesService::SampleEachOnce(const Clock& clock, const DatabasePartsFactory& factory,
                                                   const ProgramDirectories& directories, StampFormat& stampFormat) {
    RequireProgramDirectories(directories);
    const std::vector<MonitoredDatabase> enabled = EnabledDatabases(directories);
    const std::vector<LogNameChoice> logNames = LogNames(enabled);
    EachOnceResult result;
    result.results.resize(enabled.size());
    result.databases.resize(enabled.size());
    std::vector<SettingFallbacks> fallbacks(enabled.size());
    // Uses char, not bool, because vector<bool> packs elements into shared words, and threads
    // writing their own elements would then touch the same memory.
    std::vector<char> leftBehind(enabled.size(), 0);
    // Each database on a thread of its own: one silent server delays no other line.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < enabled.size(); ++i) {
        // Each thread writes only slot i of vectors sized before any thread starts, so no
        // reallocation happens during the run. They are read only after the joins below.
        threads.emplace_back([&, i] {
            std::unique_ptr<CounterSource> source = factory.source();
            const std::unique_ptr<SamplingRunner> runner = factory.runner();
            InertTimer timer;
            TMirkalSvc service(clock, timer, *source, *runner, directories, stampFormat);
            service.MonitorSection(enabled[i].sectionNumber);
            service.SetLogName(logNames[i]);
            ConnectionSettings named;
            named.ServerName = enabled[i].settings.ServerName;
            named.DatabaseName = enabled[i].settings.DatabaseName;
            result.databases[i] = "[" + DatabaseSectionName(enabled[i].sectionNumber) + "] " + named.Title();
            try {
                service.ServiceStart();
                fallbacks[i] = service.Fallbacks();
                result.results[i] = service.SampleNow();
                service.ServiceStop();
            } catch (const std::exception& e) {
                // Only std::exception is caught here; the result then has no value and carries the
                // message.
                result.results[i] = {std::nullopt, e.what()};
            }
            leftBehind[i] = runner->Running();
            if (leftBehind[i]) {
                // The hanging sampling still uses them.
                static_cast<void>(source.release());
            }
        });
    }
    for (auto& t : threads) t.join();
    // Lists the deduplicated fallbacks first, then each non-empty log-name note.
    for (const SettingFallback& fallback : UniqueFallbacks(fallbacks)) result.notes.push_back(fallback.Message());
    for (const LogNameChoice& name : logNames)
        if (!name.note.empty()) result.notes.push_back(name.note);
    result.leftSamplingsBehind = std::any_of(leftBehind.begin(), leftBehind.end(), [](char c) { return c != 0; });
    return result;
}

SettingFallbacks AllDatabasesService::Fallbacks() const {
    std::vector<SettingFallbacks> each;
    for (const auto& db : databases_) each.push_back(db->service->Fallbacks());
    return UniqueFallbacks(each);
}

std::vector<std::string> AllDatabasesService::StartNotes() const {
    std::vector<std::string> notes;
    for (const auto& db : databases_)
        for (std::string& note : db->service->StartNotes()) notes.push_back(std::move(note));
    return notes;
}

} // namespace mirkal
