#pragma once
#include <string>

#include "common/DateTime.h"

namespace mirkal {

// t formatted with a strftime pattern.
std::string FormatLocalDateTime(const LocalDateTime& t, const std::string& pattern);

// The locale's short date and long time patterns. The plain C/POSIX locale
// writes two-digit years; there the unambiguous ISO forms are used instead.
std::string ShortDatePattern();
std::string LongTimePattern();

} // namespace mirkal
