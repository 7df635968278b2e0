#pragma once
// One database's sampler as the collector makes it, from a home's
// mirkal.ini read afresh at each start, as a new process would read it.
#include <memory>
#include <optional>
#include <stdexcept>

#include "collector/Collector.h"
#include "collector/CollectorConfig.h"
#include "collector/DatabaseSampler.h"
#include "common/ProfileFile.h"
#include "common/SettingsKeys.h"

namespace mirkal::testing {

class SamplerHarness {
public:
    // The source stays the test's; the samplings run inline or are held by
    // the test's runner, never past the test.
    SamplerHarness(const Clock& clock, ServiceTimer& timer, CounterSource& source, SamplingRunner& runner,
                   ProgramDirectories directories, StampFormat& stamps)
        : clock_(clock), timer_(timer), source_(&source, [](CounterSource*) {}), runner_(runner),
          directories_(std::move(directories)), stamps_(stamps) {}

    void SetIntervalOverride(std::optional<int32_t> seconds) { intervalOverride_ = seconds; }
    void SetFirstTickSpread(double share) { spread_ = share; }
    // This section instead of the first enabled one.
    void MonitorSection(int number) { section_ = number; }
    void SetMetrics(SamplingMetrics* metrics) { metrics_ = metrics; }
    void SetJournal(Journal* journal) { journal_ = journal; }

    // Reads the settings and starts the sampler of the database, when one is enabled.
    void ServiceStart() {
        sampler_.reset();
        config_ = ReadCollectorConfig(directories_, intervalOverride_);
        if (section_) {
            const ProfileFile ini = ProfileFile::LoadOrEmpty(config_.SettingsFileName());
            config_.databases = {MakeSampledDatabase(ReadMonitoredDatabase(ini, *section_, config_.common),
                                                     config_.common, intervalOverride_)};
        }
        if (config_.databases.empty()) return;
        sampler_ = std::make_unique<DatabaseSampler>(config_, config_.databases.front(), clock_, timer_, runner_,
                                                     source_, stamps_, spread_);
        sampler_->SetMetrics(metrics_);
        sampler_->SetJournal(journal_);
        sampler_->Start();
    }
    void ServiceStop() {
        if (sampler_) sampler_->StopWithin(Collector::kStopGrace);
    }

    bool Sampling() const { return sampler_ != nullptr; }
    const CollectorConfig& Config() const { return config_; }
    DatabaseSampler* operator->() {
        if (!sampler_) throw std::logic_error("no database is enabled");
        return sampler_.get();
    }

private:
    const Clock& clock_;
    ServiceTimer& timer_;
    std::shared_ptr<CounterSource> source_;
    SamplingRunner& runner_;
    ProgramDirectories directories_;
    StampFormat& stamps_;
    std::optional<int32_t> intervalOverride_;
    double spread_ = 0.0;
    std::optional<int> section_;
    SamplingMetrics* metrics_ = nullptr;
    Journal* journal_ = nullptr;
    CollectorConfig config_;
    std::unique_ptr<DatabaseSampler> sampler_;
};

} // namespace mirkal::testing
