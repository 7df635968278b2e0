/*
 * Converts between broken-down dates and day-count values whose zero is 1899-12-30 and whose
 * fraction is the time of day. Dates are turned into days since 1970 by civil-calendar arithmetic,
 * then shifted by kEpochOffset. FromDateTimeValue splits a value into whole days and rounded
 * milliseconds.
 */
#include "common/DateTime.h"

#include <cmath>

namespace mirkal {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // January and February count as months of the previous year, so the leap day falls at the end
    // of the counted year.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Gives the day of the year counted from March 1. For m=3, d=1 it gives (153*0+2)/5+0 = 0, and
    // for m=1 the +9 gives month index 10.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr long long kEpochOffset = 25569; // 1970-01-01 as a day count since 1899-12-30

} // namespace

bool IsValidDate(int year, int month, int day) {
    // Years outside 1..9999 are refused whatever the month. February has 29 days only in a
    // Gregorian leap year, so 1900-02-29 is false and 2000-02-29 is true.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= last;
}

double EncodeDate(int year, int month, int day) {
    return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                               kEpochOffset);
}

double EncodeTime(int hour, int minute, int second, int millisecond) {
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / 86400000.0;
}

double ToDateTimeValue(const LocalDateTime& t) {
    return EncodeDate(t.year, t.month, t.day) + EncodeTime(t.hour, t.minute, t.second, t.millisecond);
}

LocalDateTime FromDateTimeValue(double value) {
    LocalDateTime t;
    const double days = std::floor(value);
    CivilFromDays(static_cast<long long>(days) - kEpochOffset, t.year, t.month, t.day);
    // A fraction just below a whole day can round to 86400000 ms. It is held at 23:59:59.999
    // rather than carried into the next date, which days has already fixed.
    long long ms = std::llround((value - days) * 86400000.0);
    if (ms >= 86400000) ms = 86399999;
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.millisecond = static_cast<int>(ms % 1000);
    return t;
}

double TimeOfDay(const LocalDateTime& t) { return EncodeTime(t.hour, t.minute, t.second, t.millisecond); }

double TruncateToMinute(double value) {
    // A small epsilon keeps 09:05:00 from landing on 09:04 through rounding.
    return std::floor(value * 1440.0 + 1e-7) / 1440.0;
}

std::string PadLeft(const std::string& text, char fill, std::size_t width) {
    if (text.size() >= width) return text;
    return std::string(width - text.size(), fill) + text;
}

} // namespace mirkal
