#pragma once
#include "common/DateTime.h"

namespace mirkal {

// Source of the local time, swapped in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime Now() const = 0;
};

} // namespace mirkal
