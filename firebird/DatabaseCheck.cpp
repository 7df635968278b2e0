/*
 * Runs the configurator's connection check. It attaches through AttachDatabase with the caller's
 * time limit, asks isc_database_info for the dialect, the ODS version and the server version, and
 * decodes the reply into DatabaseCheckInfo. DatabaseHandle detaches on every return path. Failures
 * carry the client's own status text or the reason the attach could not be made.
 */
#include "firebird/DatabaseCheck.h"

#include <ibase.h>

#include "firebird/Attachment.h"
#include "firebird/FbClientLibrary.h"
#include "firebird/InfoReply.h"

namespace mirkal::firebird {

bool ParseCheckInfoReply(const unsigned char* reply, std::size_t size, DatabaseCheckInfo& info) {
    // Marks whether the item being visited is the first in the reply. The dialect is taken only
    // from that position.
    bool first = true;
    return WalkInfoReply(reply, size, [&](unsigned char item, const unsigned char* value, size_t length) {
        switch (item) {
        case isc_info_db_sql_dialect:
            // Older servers answer something else first: dialect 1.
            if (first) info.dialect = static_cast<int>(ReadInfoInteger(value, length));
            break;
        case isc_info_ods_version: info.odsMajor = static_cast<int>(ReadInfoInteger(value, length)); break;
        case isc_info_ods_minor_version: info.odsMinor = static_cast<int>(ReadInfoInteger(value, length)); break;
        case isc_info_version:
            // A count, then counted strings; the first one is the version.
            if (length >= 2 && value[0] >= 1 && 2u + value[1] <= length)
                info.version.assign(reinterpret_cast<const char*>(value + 2), value[1]);
            break;
        // An item the server does not know comes back as an error cluster
        // naming it; older servers answer the dialect item so.
        default: break;
        }
        // Cleared after every item, so a dialect item found later in the reply is ignored.
        first = false;
    });
}

Outcome<DatabaseCheckInfo> ReadDatabaseCheckInfo(const ConnectionSettings& c, int connectTimeoutSeconds) {
    const FbClientLibrary& fb = FbClientLibrary::Instance();
    // Without a client library there is no attach: the load error is the answer.
    if (!fb.IsLoaded()) return Failed{fb.LoadError()};
    ISC_STATUS_ARRAY status{};
    DatabaseHandle db(fb);
    const Outcome<ISC_STATUS> attached = AttachDatabase(fb, c, status, db.Get(), connectTimeoutSeconds);
    if (!attached.Ok()) return Failed{attached.Why()};
    // A non-zero status from the attach is a refusal by the client or the server, reported in the
    // client's text.
    if (attached.Value() != 0) return Failed{fb.StatusText(status)};
    const char items[] = {isc_info_db_sql_dialect, isc_info_ods_version, isc_info_ods_minor_version, isc_info_version,
                          isc_info_end};
    // Zero-filled, and the whole 1024 bytes are handed to the walk, which reports failure for a
    // reply that is cut short.
    unsigned char reply[1024] = {};
    DatabaseCheckInfo info;
    if (fb.database_info(status, db.Get(), sizeof items, items, sizeof reply, reinterpret_cast<char*>(reply)))
        return Failed{fb.StatusText(status)};
    if (!ParseCheckInfoReply(reply, sizeof reply, info))
        return Failed{"The server's information reply could not be read"};
    // The handle detaches as it leaves scope, and any detach failure is not reported.
    return info;
}

} // namespace mirkal::firebird
