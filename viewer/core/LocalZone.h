#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/DateTime.h"

namespace mirkal::viewer {

// The local time's offset from UTC over time. The logs hold local "hh:mm",
// which repeats an hour when the clocks go back and skips one when they go
// forward; the chart places samples by true elapsed time instead (date-time
// values in UTC, "positions") and shows them in local time.
class LocalZone {
public:
    struct Change {
        std::int64_t at = 0; // UTC seconds since 30 December 1899
        int offset = 0;      // seconds east of UTC from then on
    };

    // UTC with no changes: positions are the local times as written.
    LocalZone() = default;
    LocalZone(int firstOffset, std::vector<Change> changes);

    bool HasChanges() const { return !changes_.empty(); }
    // Seconds east of UTC at a position given in UTC seconds.
    int OffsetAt(std::int64_t utcSeconds) const;
    // Whether an offset change falls on the local calendar day `day` (a
    // whole date-time value).
    bool DayHasChange(std::int64_t day) const;
    // The UTC seconds at which local wall-clock `localSeconds` occurs: none
    // in a gap, two in a repeated hour; earliest first.
    std::vector<std::int64_t> Occurrences(std::int64_t localSeconds) const;
    // Changes in [fromUtc, toUtc).
    std::vector<Change> ChangesBetween(std::int64_t fromUtc, std::int64_t toUtc) const;

private:
    int firstOffset_ = 0;
    std::vector<Change> changes_; // by time
};

// The zone that positions and read-outs use: the system's in the program
// (set at start), UTC without changes until then.
const LocalZone& ViewerZone();
void SetViewerZone(LocalZone zone);

constexpr std::int64_t kSecondsPerDay = 86400;

// A position in whole seconds, rounded so 09:05 does not read as 09:04:59.
std::int64_t PositionSeconds(double position);

// A position as the local clock shows it.
struct LocalTime {
    LocalDateTime time;
    int offset = 0;            // seconds east of UTC
    bool changeDay = false;    // the zone's offset changed on this local day
};
LocalTime ToLocalTime(double position);
// "+02:00" of an offset.
std::string OffsetText(int offset);
// "YYYY-MM-DD hh:mm" as the log wrote it; on a day the clocks change, with
// the offset, which tells the two passes of a repeated hour apart.
std::string IsoDateTime(double position);

} // namespace mirkal::viewer
