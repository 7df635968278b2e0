/*
 * Reads the four items a connection check reports through the Firebird client library. Read
 * attaches with the user's credentials, asks for dialect, ODS major and minor version and the
 * version string in one information call, then parses the reply and detaches. ParseCheckInfoReply
 * walks clusters of item byte, two-byte length and value, refusing truncated or overrunning data.
 * A library that failed to load, a parameter block error or a server status ends up as error text,
 * and nothing is returned.
 */
#include "FirebirdInfoReader.h"

#include <ibase.h>

#include "FbClientLibrary.h"
#include "FirebirdError.h"
#include "InfoReply.h"
#include "ParameterBlocks.h"

namespace mirkal::config {

using firebird::FbClientLibrary;

bool ParseCheckInfoReply(const unsigned char* reply, std::size_t size, DatabaseInfo& info) {
    std::size_t at = 0;
    bool first = true;
    while (at < size && reply[at] != isc_info_end) {
        const unsigned char item = reply[at];
        // A truncated reply, or fewer than three bytes left for item and length, makes the whole
        // reply unreadable.
        if (item == isc_info_truncated || at + 3 > size) return false;
        const std::size_t length = firebird::ReadLength16(reply + at + 1);
        const unsigned char* value = reply + at + 3;
        if (at + 3 + length > size) return false;
        switch (item) {
        case isc_info_db_sql_dialect:
            // Older servers answer something else first: dialect 1.
            if (first) info.dialect = static_cast<int>(firebird::ReadInfoInteger(value, length));
            break;
        case isc_info_ods_version: info.odsMajor = static_cast<int>(firebird::ReadInfoInteger(value, length)); break;
        case isc_info_ods_minor_version:
            info.odsMinor = static_cast<int>(firebird::ReadInfoInteger(value, length));
            break;
        case isc_info_version:
            // A count, then counted strings; the first one is the version.
            if (length >= 2 && value[0] >= 1 && 2u + value[1] <= length)
                info.version.assign(reinterpret_cast<const char*>(value + 2), value[1]);
            break;
        // An item the server does not know comes back as an error cluster
        // naming it; older servers answer the dialect item so.
        case isc_info_error:
        default: break;
        }
        first = false;
        // Each cluster is 3 header bytes plus its value, so the next item starts right after the
        // value.
        at += 3 + length;
    }
    return true;
}

std::optional<DatabaseInfo> FirebirdInfoReader::Read(const std::string& connection, const std::string& user,
                                                     const std::string& password, std::string& error) {
    const FbClientLibrary& fb = FbClientLibrary::Instance();
    if (!fb.IsLoaded()) {
        error = fb.LoadError();
        return std::nullopt;
    }
    std::string dpb;
    try {
        dpb = firebird::DatabaseParameterBlock(user, password);
    } catch (const firebird::FirebirdError& e) {
        error = e.what();
        return std::nullopt;
    }
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    // A nonzero return means failure, with the message in the status vector.
    if (fb.attach_database(status, 0, connection.c_str(), &db, static_cast<short>(dpb.size()), dpb.data())) {
        error = fb.StatusText(status);
        return std::nullopt;
    }
    const char items[] = {isc_info_db_sql_dialect, isc_info_ods_version, isc_info_ods_minor_version, isc_info_version,
                          isc_info_end};
    // Zeroed, and parsed as a whole: the walk stops at isc_info_end rather than at the reply's
    // real length.
    unsigned char reply[1024] = {};
    DatabaseInfo info;
    std::optional<DatabaseInfo> result;
    if (fb.database_info(status, &db, sizeof items, items, sizeof reply, reinterpret_cast<char*>(reply))) {
        error = fb.StatusText(status);
    } else if (!ParseCheckInfoReply(reply, sizeof reply, info)) {
        error = "The server's information reply could not be read";
    } else {
        result = info;
    }
    // Closed on every path, so the next check can attach elsewhere.
    ISC_STATUS_ARRAY detachStatus{};
    fb.detach_database(detachStatus, &db);
    return result;
}

} // namespace mirkal::config
