#include "StampFormat.h"

#include <ctime>

namespace mirkal {

StampFormat::StampFormat(std::string shortDatePattern, std::string longTimePattern)
    : shortDatePattern_(std::move(shortDatePattern)), longTimePattern_(std::move(longTimePattern)) {}

std::string StampFormat::Stamp(const LocalDateTime& t) const {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    const std::string pattern = shortDatePattern_ + " " + longTimePattern_;
    char buffer[256];
    const std::size_t n = std::strftime(buffer, sizeof buffer, pattern.c_str(), &tm);
    return std::string(buffer, n);
}

} // namespace mirkal
