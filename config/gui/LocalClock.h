#pragma once
#include <QDateTime>

#include "common/Clock.h"

namespace mirkal::config {

// The local wall-clock time of the desktop session.
class LocalClock : public Clock {
public:
    LocalDateTime Now() const override {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate d = now.date();
        const QTime t = now.time();
        return LocalDateTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
    }
};

} // namespace mirkal::config
