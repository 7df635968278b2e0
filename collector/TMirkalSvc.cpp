/*
 * Forwards start, stop, pause and continue to the collector; without one, start throws the stored
 * failure text and the others do nothing.
 */
#include "collector/TMirkalSvc.h"

#include <stdexcept>

namespace mirkal {

void TMirkalSvc::ServiceStart() {
    if (!collector_) throw std::runtime_error(startFailure_);
    collector_->Start();
}

void TMirkalSvc::ServiceStop() {
    if (collector_) collector_->Stop();
}

void TMirkalSvc::ServicePause() {
    if (collector_) collector_->Pause();
}

void TMirkalSvc::ServiceContinue() {
    if (collector_) collector_->Continue();
}

} // namespace mirkal
