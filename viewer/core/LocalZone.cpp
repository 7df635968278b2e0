/*
 * Keeps one process-wide zone, a sorted list of offset changes after a starting offset, and uses
 * it to turn UTC positions into local wall-clock time and local times back into UTC. OffsetAt is
 * the base query that ToLocalTime, Occurrences and DayHasChange build on; each relies on the
 * constructor's sort for its binary searches. SetViewerZone replaces the shared zone, so values
 * read earlier through ViewerZone do not follow the change.
 */
#include "LocalZone.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mirkal::viewer {

namespace {

// A function-local static holds the default zone (offset 0, no changes) until SetViewerZone
// assigns over it.
LocalZone& CurrentZone() {
    static LocalZone zone;
    return zone;
}

} // namespace

LocalZone::LocalZone(int firstOffset, std::vector<Change> changes)
    : firstOffset_(firstOffset), changes_(std::move(changes)) {
    // The binary searches below need the changes ordered by time; the constructor is their only
    // writer.
    std::sort(changes_.begin(), changes_.end(), [](const Change& a, const Change& b) { return a.at < b.at; });
}

int LocalZone::OffsetAt(std::int64_t utcSeconds) const {
    const auto after = std::upper_bound(changes_.begin(), changes_.end(), utcSeconds,
                                        [](std::int64_t t, const Change& c) { return t < c.at; });
    // upper_bound finds the first change strictly after the time, so a change applies from its own
    // second on; before the first change, firstOffset_ holds.
    return after == changes_.begin() ? firstOffset_ : std::prev(after)->offset;
}

std::vector<LocalZone::Change> LocalZone::ChangesBetween(std::int64_t fromUtc, std::int64_t toUtc) const {
    const auto first = std::lower_bound(changes_.begin(), changes_.end(), fromUtc,
                                        [](const Change& c, std::int64_t t) { return c.at < t; });
    std::vector<Change> found;
    for (auto c = first; c != changes_.end() && c->at < toUtc; ++c) found.push_back(*c);
    return found;
}

// The window runs from a day before the local day's start to two days after, in UTC, which covers
// every offset within a day of UTC. Each change's local time uses the offset before it, so a
// change at 00:30 UTC from +01:00 counts on the local day it reads 01:30 in.
bool LocalZone::DayHasChange(std::int64_t day) const {
    if (changes_.empty()) return false;
    // Offsets stay within a day of UTC: look a day either side, then keep
    // the changes whose local time (by the offset before them) is that day.
    // Asked for every row of an export: no list is built.
    const std::int64_t start = day * kSecondsPerDay;
    auto c = std::lower_bound(changes_.begin(), changes_.end(), start - kSecondsPerDay,
                              [](const Change& change, std::int64_t t) { return change.at < t; });
    for (; c != changes_.end() && c->at < start + 2 * kSecondsPerDay; ++c) {
        const std::int64_t local = c->at + (c == changes_.begin() ? firstOffset_ : std::prev(c)->offset);
        if (local >= start && local < start + kSecondsPerDay) return true;
    }
    return false;
}

std::vector<std::int64_t> LocalZone::Occurrences(std::int64_t localSeconds) const {
    std::vector<std::int64_t> found;
    if (changes_.empty()) {
        found.push_back(localSeconds - firstOffset_);
        return found;
    }
    // Every offset in force within a day of the time is a candidate; it
    // counts when the zone has that offset at the instant it gives.
    std::vector<int> offsets{OffsetAt(localSeconds - kSecondsPerDay)};
    for (const Change& c : ChangesBetween(localSeconds - kSecondsPerDay, localSeconds + kSecondsPerDay))
        offsets.push_back(c.offset);
    for (int offset : offsets) {
        const std::int64_t utc = localSeconds - offset;
        // The find keeps two offsets that give the same UTC second from counting it twice.
        if (OffsetAt(utc) == offset && std::find(found.begin(), found.end(), utc) == found.end()) found.push_back(utc);
    }
    std::sort(found.begin(), found.end());
    return found;
}

const LocalZone& ViewerZone() {
    return CurrentZone();
}

void SetViewerZone(LocalZone zone) {
    CurrentZone() = std::move(zone);
}

std::int64_t PositionSeconds(double position) {
    return static_cast<std::int64_t>(std::llround(position * kSecondsPerDay));
}

LocalTime ToLocalTime(double position) {
    const LocalZone& zone = ViewerZone();
    LocalTime local;
    // A zone of UTC without changes needs no offset: the position is already the local time and
    // changeDay stays false.
    if (!zone.HasChanges() && zone.OffsetAt(0) == 0) {
        local.time = FromDateTimeValue(position);
        return local;
    }
    local.offset = zone.OffsetAt(PositionSeconds(position));
    local.time = FromDateTimeValue(position + double(local.offset) / kSecondsPerDay);
    local.changeDay = zone.DayHasChange(std::int64_t(std::floor(EncodeDate(local.time.year, local.time.month, local.time.day))));
    return local;
}

std::string OffsetText(int offset) {
    // Seconds below a minute are dropped; -5400 gives "-01:30".
    const int minutes = std::abs(offset) / 60;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

std::string IsoDateTime(double position) {
    const LocalTime local = ToLocalTime(position);
    const LocalDateTime& t = local.time;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    // The offset is appended with no space, after the minutes.
    return local.changeDay ? text + OffsetText(local.offset) : text;
}

} // namespace mirkal::viewer
