#pragma once
#include <QTimeZone>

#include "LocalZone.h"

namespace mirkal::viewer {

// The offsets and changes of `zone` from 1970 to 2100, the years logs can have.
LocalZone LocalZoneOf(const QTimeZone& zone);

// Makes the system's zone (TZ, or the machine's) the viewer's.
void UseSystemZone();

} // namespace mirkal::viewer
