#pragma once
#include <ctime>

#include "common/Clock.h"

namespace mirkal::config::test {

class FakeClock : public Clock {
public:
    LocalDateTime now;
    LocalDateTime Now() const override { return now; }
    // The local time of a Unix time, as the file system stamps it.
    static LocalDateTime FromUnix(std::time_t seconds) {
        std::tm tm{};
        ::localtime_r(&seconds, &tm);
        return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
    }
};

} // namespace mirkal::config::test
