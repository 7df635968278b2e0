#pragma once
#include "collector/ServiceController.h"

namespace mirkal {

// Reports to systemd through $NOTIFY_SOCKET; a no-op when started by hand.
class SdNotifyReporter : public ServiceStatusReporter {
public:
    void Started() override;
    void Paused() override;
    void Continued() override;
    void Stopping() override;
};

} // namespace mirkal
