#pragma once
#include <functional>

#include "ServiceTimer.h"

namespace mirkal {

// The loop of one sampled database, on a thread of its own: its timer, and
// the work that other threads hand it. The timer is used only on the loop's
// thread; Post and Quit from any thread.
class DatabaseLoop : public ServiceTimer {
public:
    // Runs work on the loop's thread, in order, between ticks.
    virtual void Post(std::function<void()> work) = 0;
    // Ends Run once the work posted before it has run.
    virtual void Quit() = 0;
    // Runs until Quit; onTick for each timer event. A failure escaping onTick
    // or posted work goes to onFailure and the loop goes on.
    virtual void Run(const std::function<void()>& onTick, const std::function<void(const char*)>& onFailure) = 0;
};

} // namespace mirkal
