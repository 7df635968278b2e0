/*
 * Converts a Qt time zone into a LocalZone holding its offset at the start of 1970 and every
 * transition up to 2100, each transition's UTC instant moved from Unix seconds onto the 1899-based
 * seconds scale; UseSystemZone installs the system zone built this way as the viewer's zone.
 */
#include "SystemZone.h"

#include <QDateTime>

namespace mirkal::viewer {

namespace {

// Seconds from 30 December 1899 to 1 January 1970, both UTC.
constexpr std::int64_t kUnixEpoch = std::int64_t(25569) * kSecondsPerDay;

} // namespace

LocalZone LocalZoneOf(const QTimeZone& zone) {
    const QDateTime from(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC);
    std::vector<LocalZone::Change> changes;
    for (const QTimeZone::OffsetData& change : zone.transitions(from, to))
        changes.push_back({change.atUtc.toSecsSinceEpoch() + kUnixEpoch, change.offsetFromUtc});
    return LocalZone(zone.offsetFromUtc(from), std::move(changes));
}

void UseSystemZone() {
    SetViewerZone(LocalZoneOf(QTimeZone::systemTimeZone()));
}

} // namespace mirkal::viewer
