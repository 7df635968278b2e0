/*
 * Declares a Clock for Linux that overrides Now.
 */
#pragma once
#include "common/Clock.h"

namespace mirkal {

class LinuxClock : public Clock {
public:
    LocalDateTime Now() const override;
};

} // namespace mirkal
