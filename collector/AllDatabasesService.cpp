#include "AllDatabasesService.h"

#include <exception>
#include <future>
#include <thread>

#include "InertTimer.h"
#include "ProfileFile.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TMirkalSvc.h"

namespace mirkal {

namespace {

std::vector<MonitoredDatabase> EnabledDatabases(const std::string& home) {
    const ProfileFile ini = ProfileFile::LoadOrEmpty(home + std::string(keys::kSettingsFileName));
    return FindEnabledDatabases(ini, ReadCommonSettings(ini, Program::Collector, home));
}

// Runs work and hands its failure, if any, to the promise.
void Settle(std::promise<void>& promise, const std::function<void()>& work) {
    try {
        work();
        promise.set_value();
    } catch (...) {
        promise.set_exception(std::current_exception());
    }
}

} // namespace

struct AllDatabasesService::Database {
    std::unique_ptr<DatabaseLoop> loop;
    std::unique_ptr<CounterSource> source;
    std::unique_ptr<TMirkalSvc> service;
    std::thread thread;
    std::promise<void> loopEnded;
};

AllDatabasesService::AllDatabasesService(const Clock& clock, DatabasePartsFactory factory, std::string homeDirectory,
                                         StampFormat& stampFormat, SamplingMetrics* metrics,
                                         std::optional<int32_t> intervalOverride,
                                         std::function<void(const char*)> onTickFailure)
    : clock_(clock), factory_(std::move(factory)), home_(std::move(homeDirectory)), stampFormat_(stampFormat),
      metrics_(metrics), intervalOverride_(intervalOverride), onTickFailure_(std::move(onTickFailure)) {}

AllDatabasesService::~AllDatabasesService() {
    if (!databases_.empty()) ServiceStop();
}

void AllDatabasesService::ServiceStart() {
    RequireHomeDirectory(home_);
    for (const MonitoredDatabase& enabled : EnabledDatabases(home_)) {
        auto db = std::make_unique<Database>();
        db->loop = factory_.loop();
        db->source = factory_.source();
        db->service = std::make_unique<TMirkalSvc>(clock_, *db->loop, *db->source, home_, stampFormat_);
        db->service->MonitorSection(enabled.sectionNumber);
        db->service->SetIntervalOverride(intervalOverride_);
        db->service->SetMetrics(metrics_);
        databases_.push_back(std::move(db));
    }
    // Each module starts on its own thread, as it will tick there.
    std::vector<std::future<void>> started;
    for (auto& db : databases_) {
        auto promise = std::make_shared<std::promise<void>>();
        started.push_back(promise->get_future());
        db->loop->Post([service = db->service.get(), promise] { Settle(*promise, [&] { service->ServiceStart(); }); });
        // A thread left behind by a stop outlives this object: it keeps its own copy.
        db->thread = std::thread([d = db.get(), onFailure = onTickFailure_] {
            d->loop->Run([d] { d->service->TMTimer(); }, onFailure);
            d->loopEnded.set_value();
        });
    }
    try {
        for (auto& s : started) s.get();
    } catch (...) {
        ServiceStop();
        throw;
    }
}

void AllDatabasesService::ServiceStop() {
    for (auto& db : databases_) {
        db->loop->Post([service = db->service.get()] { service->ServiceStop(); });
        db->loop->Quit();
    }
    const auto deadline = std::chrono::steady_clock::now() + stopGrace_;
    for (auto& db : databases_) {
        if (!db->thread.joinable()) continue;
        if (db->loopEnded.get_future().wait_until(deadline) == std::future_status::ready) {
            db->thread.join();
            continue;
        }
        // Still inside a sampling that does not return: its thread keeps the
        // parts it uses, and the process ends without waiting for it.
        db->thread.detach();
        static_cast<void>(db.release());
        leftBehind_ = true;
    }
    databases_.clear();
}

void AllDatabasesService::PostToAll(void (ControlledService::*handler)()) {
    for (auto& db : databases_) db->loop->Post([service = db->service.get(), handler] { (service->*handler)(); });
}

void AllDatabasesService::ServicePause() { PostToAll(&ControlledService::ServicePause); }
void AllDatabasesService::ServiceContinue() { PostToAll(&ControlledService::ServiceContinue); }

std::vector<std::optional<std::string>> AllDatabasesService::SampleEachOnce(const Clock& clock,
                                                                           DatabasePartsFactory factory,
                                                                           const std::string& homeDirectory,
                                                                           StampFormat& stampFormat) {
    const std::vector<MonitoredDatabase> enabled = EnabledDatabases(homeDirectory);
    std::vector<std::optional<std::string>> lines(enabled.size());
    std::vector<std::promise<void>> done(enabled.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < enabled.size(); ++i) {
        threads.emplace_back([&, i] {
            Settle(done[i], [&] {
                InertTimer timer;
                const std::unique_ptr<CounterSource> source = factory.source();
                TMirkalSvc service(clock, timer, *source, homeDirectory, stampFormat);
                service.MonitorSection(enabled[i].sectionNumber);
                service.ServiceStart();
                lines[i] = service.SampleNow();
                service.ServiceStop();
            });
        });
    }
    for (auto& t : threads) t.join();
    for (auto& d : done) d.get_future().get();
    return lines;
}

} // namespace mirkal
