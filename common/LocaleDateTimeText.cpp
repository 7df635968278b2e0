/*
 * Formats a LocalDateTime with strftime, and picks date and time patterns by whether the LC_TIME
 * locale is the plain C or POSIX one.
 */
#include "common/LocaleDateTimeText.h"

#include <clocale>
#include <cstring>
#include <ctime>

namespace mirkal {
namespace {

bool PlainLocale() {
    const char* locale = std::setlocale(LC_TIME, nullptr);
    // The "C." prefix makes names such as "C.UTF-8" count as plain too.
    return !locale || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0 ||
           std::strncmp(locale, "C.", 2) == 0;
}

} // namespace

std::string FormatLocalDateTime(const LocalDateTime& t, const std::string& pattern) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    char text[256];
    // The text fits in 255 characters plus the terminator. strftime returns 0 when it would not
    // fit, which gives an empty string.
    const std::size_t length = std::strftime(text, sizeof text, pattern.c_str(), &tm);
    return std::string(text, length);
}

std::string ShortDatePattern() { return PlainLocale() ? "%Y-%m-%d" : "%x"; }

std::string LongTimePattern() { return PlainLocale() ? "%H:%M:%S" : "%X"; }

} // namespace mirkal
