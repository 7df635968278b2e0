#pragma once

namespace mirkal {

// What the service manager's requests act on: one database's module, or all
// of them together.
class ControlledService {
public:
    virtual ~ControlledService() = default;
    virtual void ServiceStart() = 0;
    virtual void ServiceStop() = 0;
    virtual void ServicePause() = 0;
    virtual void ServiceContinue() = 0;
};

} // namespace mirkal
