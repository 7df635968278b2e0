#include "collector/Collector.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "collector/InertTimer.h"

namespace mirkal {

// Declared in the order they are made: the sampler uses the timer and the
// runner, and goes first.
struct Collector::Database {
    std::unique_ptr<SamplingRunner> runner;
    std::unique_ptr<ServiceTimer> timer;
    std::unique_ptr<DatabaseSampler> sampler;
};

Collector::Collector(const CollectorConfig& config, const Clock& clock, DatabasePartsFactory parts,
                     StampFormat& stampFormat, SamplingMetrics* metrics, Journal* journal)
    : config_(config), clock_(clock), parts_(std::move(parts)), stampFormat_(stampFormat), metrics_(metrics),
      journal_(journal) {}

Collector::~Collector() = default;

void Collector::Start() {
    leftBehind_ = false;
    const size_t count = config_.databases.size();
    for (const SampledDatabase& sampled : config_.databases) {
        auto db = std::make_unique<Database>();
        db->runner = parts_.runner();
        db->timer = parts_.timer([d = db.get()] { d->sampler->TMTimer(); });
        // Spread over one interval: a hundred databases would otherwise
        // attach in the same second at every tick, on the servers and in memory.
        const double spread = static_cast<double>(databases_.size()) / static_cast<double>(count);
        db->sampler = std::make_unique<DatabaseSampler>(config_, sampled, clock_, *db->timer, *db->runner,
                                                        parts_.source, stampFormat_, spread);
        db->sampler->SetMetrics(metrics_);
        db->sampler->SetJournal(journal_);
        databases_.push_back(std::move(db));
    }
    for (size_t i = 0; i < databases_.size(); ++i) {
        try {
            databases_[i]->sampler->Start();
        } catch (...) {
            databases_.resize(i + 1);
            Stop();
            throw;
        }
    }
}

void Collector::Stop() {
    // Every timer first, so that no database starts a sampling while
    // another one's stop waits.
    for (auto& db : databases_) db->sampler->Pause();
    const auto deadline = std::chrono::steady_clock::now() + stopGrace_;
    for (auto& db : databases_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        db->sampler->StopWithin(std::max(left, std::chrono::milliseconds(0)));
        leftBehind_ = leftBehind_ || db->sampler->LeftSamplingBehind();
    }
    // A sampling left behind owns what it uses: its parts may go.
    databases_.clear();
}

void Collector::Pause() {
    for (auto& db : databases_) db->sampler->Pause();
}

void Collector::Continue() {
    for (auto& db : databases_) db->sampler->Continue();
}

OnceResult SampleEachOnce(const CollectorConfig& config, const Clock& clock, const DatabasePartsFactory& parts,
                          StampFormat& stampFormat) {
    const std::vector<SampledDatabase>& databases = config.databases;
    OnceResult result;
    result.results.resize(databases.size());
    std::vector<char> leftBehind(databases.size(), 0);
    // Each database on a thread of its own: one silent server delays no other line.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < databases.size(); ++i) {
        threads.emplace_back([&, i] {
            const std::unique_ptr<SamplingRunner> runner = parts.runner();
            InertTimer timer;
            DatabaseSampler sampler(config, databases[i], clock, timer, *runner, parts.source, stampFormat);
            try {
                sampler.Start();
                result.results[i] = sampler.SampleNow();
                sampler.StopWithin(Collector::kStopGrace);
            } catch (const std::exception& e) {
                result.results[i] = Failed{e.what()};
            }
            leftBehind[i] = sampler.LeftSamplingBehind();
        });
    }
    for (auto& t : threads) t.join();
    result.leftSamplingsBehind = std::any_of(leftBehind.begin(), leftBehind.end(), [](char c) { return c != 0; });
    return result;
}

} // namespace mirkal
