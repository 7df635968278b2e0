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
#include "DatabaseLoop.h"
#include "SamplingMetrics.h"
#include "StampFormat.h"

namespace mirkal {

// How the collector builds the parts of each sampled database.
struct DatabasePartsFactory {
    std::function<std::unique_ptr<DatabaseLoop>()> loop;
    std::function<std::unique_ptr<CounterSource>()> source;
};

// Samples every enabled database, each with its own service module on its
// own thread and loop, so that a sampling that hangs delays no other
// database. Start, stop, pause and continue act on all of them.
class AllDatabasesService : public ControlledService {
public:
    AllDatabasesService(const Clock& clock, DatabasePartsFactory factory, std::string homeDirectory,
                        StampFormat& stampFormat, SamplingMetrics* metrics, std::optional<int32_t> intervalOverride,
                        std::function<void(const char*)> onTickFailure);
    ~AllDatabasesService() override;

    // Throws the first failure of a database's start; none is left running then.
    void ServiceStart() override;
    // Waits up to the stop grace for each database's thread; one still
    // sampling then is left behind (see LeftSamplingsBehind).
    void ServiceStop() override;
    void ServicePause() override;
    void ServiceContinue() override;

    size_t DatabaseCount() const { return databases_.size(); }
    // True when a stop left a sampling hanging: end the process without
    // running destructors under it.
    bool LeftSamplingsBehind() const { return leftBehind_; }
    void SetStopGrace(std::chrono::milliseconds grace) { stopGrace_ = grace; }

    // One sampling of each enabled database, all at once, as --once takes
    // it: the written lines in section order, nothing for a database that
    // wrote none.
    static std::vector<std::optional<std::string>> SampleEachOnce(const Clock& clock, DatabasePartsFactory factory,
                                                                  const std::string& homeDirectory,
                                                                  StampFormat& stampFormat);

private:
    struct Database;
    void PostToAll(void (ControlledService::*handler)());

    const Clock& clock_;
    DatabasePartsFactory factory_;
    std::string home_;
    StampFormat& stampFormat_;
    SamplingMetrics* metrics_;
    std::optional<int32_t> intervalOverride_;
    std::function<void(const char*)> onTickFailure_;
    std::chrono::milliseconds stopGrace_{2000};
    std::vector<std::unique_ptr<Database>> databases_;
    bool leftBehind_ = false;
};

} // namespace mirkal
