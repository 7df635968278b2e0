#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Clock.h"
#include "ControlledService.h"
#include "CounterSource.h"
#include "Journal.h"
#include "SamplingMetrics.h"
#include "SamplingRunner.h"
#include "ServiceTimer.h"
#include "StampFormat.h"
#include "TMirkalSvc.h"

namespace mirkal {

// How the collector builds the parts of each sampled database.
struct DatabasePartsFactory {
    // A timer of the service's loop whose ticks call onTick.
    std::function<std::unique_ptr<ServiceTimer>(std::function<void()> onTick)> timer;
    // A runner that hands outcomes back on the service's loop (or, for a
    // one-off run, only through Finish).
    std::function<std::unique_ptr<SamplingRunner>()> runner;
    std::function<std::unique_ptr<CounterSource>()> source;
};

// What --once of every enabled database gives: one result each, in section
// order.
struct EachOnceResult {
    std::vector<SampleNowResult> results;
    // "[DB3] server, database" of each result.
    std::vector<std::string> databases;
    // The settings that fell back and the daily logs named otherwise, each once.
    std::vector<std::string> notes;
    // A sampling still hangs: end the process without running destructors
    // under it.
    bool leftSamplingsBehind = false;
};

// Samples every enabled database, each with its own service module, timer
// and sampling runner on the one service loop: a sampling that hangs holds
// only its own database. Start, stop, pause and continue act on all of them.
class AllDatabasesService : public ControlledService {
public:
    AllDatabasesService(const Clock& clock, DatabasePartsFactory factory, ProgramDirectories directories,
                        StampFormat& stampFormat, SamplingMetrics* metrics, std::optional<int32_t> intervalOverride);
    ~AllDatabasesService() override;

    // Throws what the first failing database's start throws; the others are
    // stopped again then.
    void ServiceStart() override;
    // One grace for all: a hundred hung servers hold the stop no longer than one.
    void ServiceStop() override;
    void ServicePause() override;
    void ServiceContinue() override;

    size_t DatabaseCount() const { return databases_.size(); }
    // True when a stop left a sampling hanging: end the process without
    // running destructors under it.
    bool LeftSamplingsBehind() const { return leftBehind_; }
    void SetStopGrace(std::chrono::milliseconds grace) { stopGrace_ = grace; }
    // Where the databases' holder entries go besides mirkal.log; applied by ServiceStart.
    void SetJournal(Journal* journal) { journal_ = journal; }
    // The settings that fell back, each once, after ServiceStart.
    SettingFallbacks Fallbacks() const;
    // The daily logs named otherwise, after ServiceStart.
    std::vector<std::string> StartNotes() const;

    // One sampling of each enabled database, all at once.
    static EachOnceResult SampleEachOnce(const Clock& clock, const DatabasePartsFactory& factory,
                                         const ProgramDirectories& directories, StampFormat& stampFormat);

private:
    struct Database;

    const Clock& clock_;
    DatabasePartsFactory factory_;
    ProgramDirectories directories_;
    StampFormat& stampFormat_;
    SamplingMetrics* metrics_;
    Journal* journal_ = nullptr;
    std::optional<int32_t> intervalOverride_;
    std::chrono::milliseconds stopGrace_ = TMirkalSvc::kStopGrace;
    std::vector<std::unique_ptr<Database>> databases_;
    bool leftBehind_ = false;
};

} // namespace mirkal
