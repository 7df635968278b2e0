/*
 * Declares the Windows clock that reports local time.
 */
#pragma once
#include "common/Clock.h"

namespace mirkal {

class WindowsClock : public Clock {
public:
    LocalDateTime Now() const override;
};

} // namespace mirkal
