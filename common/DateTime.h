#pragma once
#include <string>

namespace mirkal {

// A broken-down local date and time, as the clock reports it.
struct LocalDateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;

    bool SameDate(const LocalDateTime& other) const {
        return year == other.year && month == other.month && day == other.day;
    }
    bool operator==(const LocalDateTime&) const = default;
};

// Date-time values are day counts since 30 December 1899 with the time of
// day as the fraction, the form the settings and the viewer share.
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int millisecond = 0);
double ToDateTimeValue(const LocalDateTime& t);
LocalDateTime FromDateTimeValue(double value);
// Fraction of a day of the time part.
double TimeOfDay(const LocalDateTime& t);
// Whole part of t * 1440 over 1440: the value cut to its minute.
double TruncateToMinute(double value);
bool IsValidDate(int year, int month, int day);

std::string PadLeft(const std::string& text, char fill, std::size_t width);

} // namespace mirkal
