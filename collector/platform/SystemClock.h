/*
 * A Clock whose Now override returns a LocalDateTime.
 */
#pragma once
#include "Clock.h"

namespace mirkal {

class SystemClock : public Clock {
public:
    LocalDateTime Now() const override;
};

} // namespace mirkal
