#pragma once
#include <chrono>

namespace mirkal {

// The service's message-loop timer. Setting the interval in force changes
// nothing; setting another one restarts the countdown from that moment.
class ServiceTimer {
public:
    virtual ~ServiceTimer() = default;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetInterval(std::chrono::milliseconds interval) = 0;
    virtual std::chrono::milliseconds Interval() const = 0;
};

} // namespace mirkal
