#pragma once
#include <string>

#include "collector/Collector.h"
#include "collector/ControlledService.h"

namespace mirkal {

// The collector's service at the program's edge: the service manager's
// requests, settled by ServiceController, act on the collector here.
class TMirkalSvc : public ControlledService {
public:
    explicit TMirkalSvc(Collector& collector) : collector_(&collector) {}
    // A service whose settings could not be read: its start fails with why.
    explicit TMirkalSvc(std::string startFailure) : startFailure_(std::move(startFailure)) {}

    void ServiceStart() override;
    void ServiceStop() override;
    void ServicePause() override;
    void ServiceContinue() override;

    // True when the stop left a sampling hanging in the client library.
    bool LeftSamplingsBehind() const { return collector_ && collector_->LeftSamplingsBehind(); }

private:
    Collector* collector_ = nullptr;
    std::string startFailure_;
};

} // namespace mirkal
