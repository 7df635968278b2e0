#include "TimeTicks.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "DateTime.h"
#include "LocalZone.h"
#include "LocaleDateTimeText.h"

namespace mirkal::viewer {

namespace {

constexpr std::int64_t kMinutesPerDay = 1440;
// 1 January 1900, day 2 of the date-time values, was a Monday.
constexpr std::int64_t kFirstMonday = 2;

enum class Unit { Minute, Month };
struct Step {
    Unit unit;
    std::int64_t count; // minutes or months
};

// Steps that divide a day, then a day, a week, months and years.
constexpr Step kSteps[] = {
    {Unit::Minute, 1},          {Unit::Minute, 2},          {Unit::Minute, 5},           {Unit::Minute, 10},
    {Unit::Minute, 15},         {Unit::Minute, 30},         {Unit::Minute, 60},          {Unit::Minute, 120},
    {Unit::Minute, 180},        {Unit::Minute, 360},        {Unit::Minute, 720},         {Unit::Minute, kMinutesPerDay},
    {Unit::Minute, 2 * kMinutesPerDay}, {Unit::Minute, 7 * kMinutesPerDay}, {Unit::Month, 1}, {Unit::Month, 2},
    {Unit::Month, 3},           {Unit::Month, 6},           {Unit::Month, 12},           {Unit::Month, 24},
    {Unit::Month, 60},          {Unit::Month, 120},         {Unit::Month, 600},
};

double ApproximateMinutes(const Step& step) {
    return step.unit == Unit::Minute ? double(step.count) : double(step.count) * 30.44 * kMinutesPerDay;
}

std::string DateText(const LocalDateTime& t) {
    LocalDateTime date = t;
    date.hour = date.minute = date.second = date.millisecond = 0;
    return FormatLocalDateTime(date, ShortDatePattern());
}

std::string TimeText(int minuteOfDay) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", minuteOfDay / 60, minuteOfDay % 60);
    return text;
}

// Whole minutes since the epoch of the date-time values; the rounding keeps
// 09:00 from reading as 08:59.99.
std::int64_t ToMinutes(double value) {
    return static_cast<std::int64_t>(std::llround(value * kMinutesPerDay));
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

std::vector<TimeTick> TimeTicks(double lower, double upper, int capacity) {
    std::vector<TimeTick> ticks;
    if (!(upper > lower) || capacity < 1 || !std::isfinite(lower) || !std::isfinite(upper)) return ticks;
    // Far outside the calendar there is nothing sensible to label.
    if (lower < -693593 || upper > 2958466) return ticks;
    const double span = (upper - lower) * kMinutesPerDay;
    const Step* step = &kSteps[std::size(kSteps) - 1];
    for (const Step& candidate : kSteps)
        if (span / ApproximateMinutes(candidate) <= capacity) {
            step = &candidate;
            break;
        }

    // Round local times, in pieces of one offset each: on the night the
    // clocks go back the repeated hour gets its ticks twice, on the night
    // they go forward the skipped one none.
    const auto localMinutes = [step](double localLower, double localUpper) {
        std::vector<std::int64_t> minutes;
        if (step->unit == Unit::Minute) {
            const std::int64_t first = ToMinutes(localLower), last = ToMinutes(localUpper);
            // Weeks start on Mondays, shorter steps at midnight.
            const std::int64_t origin = step->count == 7 * kMinutesPerDay ? kFirstMonday * kMinutesPerDay : 0;
            std::int64_t m = origin + FloorDiv(first - origin + step->count - 1, step->count) * step->count;
            for (; m <= last; m += step->count) minutes.push_back(m);
            return minutes;
        }
        const LocalDateTime start = FromDateTimeValue(localLower);
        // The first month boundary at or after the start whose index is a multiple of the step.
        std::int64_t month = std::int64_t(start.year) * 12 + (start.month - 1);
        if (start.day != 1 || start.hour || start.minute || start.second || start.millisecond) ++month;
        month = FloorDiv(month + step->count - 1, step->count) * step->count;
        for (;; month += step->count) {
            const int year = int(FloorDiv(month, 12)), monthOfYear = int(month - std::int64_t(year) * 12) + 1;
            if (year > 9999) break;
            const double at = EncodeDate(year, monthOfYear, 1);
            if (at > localUpper) break;
            minutes.push_back(ToMinutes(at));
        }
        return minutes;
    };
    struct Tick {
        double at;
        std::int64_t minute; // local
    };
    std::vector<Tick> placed;
    const LocalZone& zone = ViewerZone();
    double from = lower;
    std::vector<LocalZone::Change> changes = zone.ChangesBetween(PositionSeconds(lower) + 1, PositionSeconds(upper));
    for (std::size_t piece = 0; piece <= changes.size(); ++piece) {
        const bool last = piece == changes.size();
        const double to = last ? upper : double(changes[piece].at) / 86400.0;
        const double offset = double(zone.OffsetAt(PositionSeconds(from))) / 86400.0;
        for (std::int64_t m : localMinutes(from + offset, to + offset)) {
            const double at = offset == 0 ? double(m) / kMinutesPerDay : double(m) / kMinutesPerDay - offset;
            if ((piece == 0 || at >= from) && (last || at < to)) placed.push_back({at, m});
        }
        from = to;
    }
    std::vector<std::int64_t> minutes;
    for (const Tick& tick : placed) minutes.push_back(tick.minute);

    std::int64_t previousDay = 0;
    for (std::size_t i = 0; i < minutes.size(); ++i) {
        const std::int64_t day = FloorDiv(minutes[i], kMinutesPerDay);
        const int minuteOfDay = int(minutes[i] - day * kMinutesPerDay);
        const double at = placed[i].at;
        std::string label;
        if (i == 0 || day != previousDay) {
            label = DateText(FromDateTimeValue(double(day)));
            if (step->unit == Unit::Minute && step->count < kMinutesPerDay) label += " " + TimeText(minuteOfDay);
        } else {
            label = TimeText(minuteOfDay);
        }
        previousDay = day;
        ticks.push_back({at, std::move(label)});
    }
    return ticks;
}

} // namespace mirkal::viewer
