/*
 * Builds error-log stamps from strftime patterns, the locale's by default.
 */
#include "collector/StampFormat.h"

#include "common/LocaleDateTimeText.h"

namespace mirkal {

StampFormat::StampFormat() : StampFormat(ShortDatePattern(), LongTimePattern()) {}

StampFormat::StampFormat(std::string shortDatePattern, std::string longTimePattern)
    : shortDatePattern_(std::move(shortDatePattern)), longTimePattern_(std::move(longTimePattern)) {}

std::string StampFormat::Stamp(const LocalDateTime& t) const {
    // Once switched, the time part is always "%H:%M", whatever long time pattern was given.
    return FormatLocalDateTime(t, shortDatePattern_ + " " + (hoursAndMinutes_ ? "%H:%M" : longTimePattern_));
}

} // namespace mirkal
