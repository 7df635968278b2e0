#pragma once
#include <atomic>
#include <string>

#include "common/DateTime.h"

namespace mirkal {

// The error-log stamp: short date, a blank, long time. The long time format
// is the locale's until the first transaction-log line of the run, then
// "hh:mm" for the rest of the run.
class StampFormat {
public:
    // strftime patterns; the locale's by default.
    StampFormat();
    StampFormat(std::string shortDatePattern, std::string longTimePattern);

    std::string Stamp(const LocalDateTime& t) const;
    // Shared by the threads of all sampled databases: the switch is one flag.
    void SwitchToHoursAndMinutes() { hoursAndMinutes_ = true; }

private:
    std::string shortDatePattern_;
    std::string longTimePattern_;
    std::atomic<bool> hoursAndMinutes_ = false;
};

} // namespace mirkal
