#include "TimeTicks.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/DateTime.h"
#include "LocalZone.h"
#include "common/LocaleDateTimeText.h"

namespace mirkal::viewer {

namespace {

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kDay = kSecondsPerDay;
// 1 January 1900, day 2 of the date-time values, was a Monday.
constexpr std::int64_t kFirstMonday = 2;

enum class Unit { Second, Month };
struct Step {
    Unit unit;
    std::int64_t count; // seconds or months
};

// Steps that divide a minute and a day, then a day, a week, months and years.
constexpr Step kSteps[] = {
    {Unit::Second, 1},           {Unit::Second, 2},           {Unit::Second, 5},            {Unit::Second, 10},
    {Unit::Second, 15},          {Unit::Second, 30},          {Unit::Second, kMinute},      {Unit::Second, 2 * kMinute},
    {Unit::Second, 5 * kMinute}, {Unit::Second, 10 * kMinute}, {Unit::Second, 15 * kMinute}, {Unit::Second, 30 * kMinute},
    {Unit::Second, 60 * kMinute}, {Unit::Second, 120 * kMinute}, {Unit::Second, 180 * kMinute},
    {Unit::Second, 360 * kMinute}, {Unit::Second, 720 * kMinute}, {Unit::Second, kDay}, {Unit::Second, 2 * kDay},
    {Unit::Second, 7 * kDay},    {Unit::Month, 1},            {Unit::Month, 2},             {Unit::Month, 3},
    {Unit::Month, 6},            {Unit::Month, 12},           {Unit::Month, 24},            {Unit::Month, 60},
    {Unit::Month, 120},          {Unit::Month, 600},
};

double ApproximateSeconds(const Step& step) {
    return step.unit == Unit::Second ? double(step.count) : double(step.count) * 30.44 * kSecondsPerDay;
}

std::string DateText(const LocalDateTime& t) {
    LocalDateTime date = t;
    date.hour = date.minute = date.second = date.millisecond = 0;
    return FormatLocalDateTime(date, ShortDatePattern());
}

std::string TimeText(int secondOfDay, bool withSeconds) {
    char text[24];
    if (withSeconds)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
    else
        std::snprintf(text, sizeof text, "%02d:%02d", secondOfDay / 3600, secondOfDay / 60 % 60);
    return text;
}

// Whole seconds since the epoch of the date-time values; the rounding keeps
// 09:00 from reading as 08:59:59.99.
std::int64_t ToSeconds(double value) {
    return static_cast<std::int64_t>(std::llround(value * kSecondsPerDay));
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
    const double span = (upper - lower) * kSecondsPerDay;
    const Step* step = &kSteps[std::size(kSteps) - 1];
    for (const Step& candidate : kSteps)
        if (span / ApproximateSeconds(candidate) <= capacity) {
            step = &candidate;
            break;
        }

    // Round local times, in pieces of one offset each: on the night the
    // clocks go back the repeated hour gets its ticks twice, on the night
    // they go forward the skipped one none.
    const auto localSeconds = [step](double localLower, double localUpper) {
        std::vector<std::int64_t> seconds;
        if (step->unit == Unit::Second) {
            const std::int64_t first = ToSeconds(localLower), last = ToSeconds(localUpper);
            // Weeks start on Mondays, shorter steps at midnight.
            const std::int64_t origin = step->count == 7 * kDay ? kFirstMonday * kDay : 0;
            std::int64_t m = origin + FloorDiv(first - origin + step->count - 1, step->count) * step->count;
            for (; m <= last; m += step->count) seconds.push_back(m);
            return seconds;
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
            seconds.push_back(ToSeconds(at));
        }
        return seconds;
    };
    struct Tick {
        double at;
        std::int64_t second; // local
    };
    std::vector<Tick> placed;
    const LocalZone& zone = ViewerZone();
    double from = lower;
    std::vector<LocalZone::Change> changes = zone.ChangesBetween(PositionSeconds(lower) + 1, PositionSeconds(upper));
    for (std::size_t piece = 0; piece <= changes.size(); ++piece) {
        const bool last = piece == changes.size();
        const double to = last ? upper : double(changes[piece].at) / kSecondsPerDay;
        const double offset = double(zone.OffsetAt(PositionSeconds(from))) / kSecondsPerDay;
        for (std::int64_t s : localSeconds(from + offset, to + offset)) {
            const double at = offset == 0 ? double(s) / kSecondsPerDay : double(s) / kSecondsPerDay - offset;
            if ((piece == 0 || at >= from) && (last || at < to)) placed.push_back({at, s});
        }
        from = to;
    }

    std::int64_t previousDay = 0;
    const bool withSeconds = step->unit == Unit::Second && step->count < kMinute;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const std::int64_t day = FloorDiv(placed[i].second, kSecondsPerDay);
        const int secondOfDay = int(placed[i].second - day * kSecondsPerDay);
        std::string label;
        if (i == 0 || day != previousDay) {
            label = DateText(FromDateTimeValue(double(day)));
            if (step->unit == Unit::Second && step->count < kDay) label += " " + TimeText(secondOfDay, withSeconds);
        } else {
            label = TimeText(secondOfDay, withSeconds);
        }
        previousDay = day;
        ticks.push_back({placed[i].at, std::move(label)});
    }
    return ticks;
}

} // namespace mirkal::viewer
