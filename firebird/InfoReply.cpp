/*
 * Decodes the replies of isc_database_info and isc_service_query, both made of clusters that hold
 * an item byte, a 2-byte little-endian length and the value. WalkInfoReply steps through the
 * clusters of a database-info reply and hands each to a visitor. ApplyDatabaseInfoReply uses that
 * walk to fill a counter sample. ReadServiceLineReply sorts one service reply into a line, the end
 * of output or a not-ready answer.
 */
#include "firebird/InfoReply.h"

#include <ibase.h>


namespace mirkal::firebird {

size_t ReadLength16(const unsigned char* at) { return static_cast<size_t>(at[0]) | static_cast<size_t>(at[1]) << 8; }

int64_t ReadInfoInteger(const unsigned char* value, size_t length) {
    // A length outside 1 to 8 yields 0 rather than reading past the value.
    if (length < 1 || length > 8)
        return 0;
    // Bytes are put together lowest first: 2C 01 gives 300, and FF FF gives 0xFFFF, which the sign
    // extension below turns into -1. An 8-byte value needs no extension.
    uint64_t bits = 0;
    for (size_t i = 0; i < length; ++i)
        bits |= static_cast<uint64_t>(value[i]) << (8 * i);
    // Sign-extend from the top bit of the last byte.
    if (length < 8 && (value[length - 1] & 0x80))
        bits |= ~uint64_t{0} << (8 * length);
    return static_cast<int64_t>(bits);
}

bool WalkInfoReply(const unsigned char* reply, size_t size,
                   const std::function<void(unsigned char item, const unsigned char* value, size_t length)>& visit) {
    size_t position = 0;
    while (position < size && reply[position] != isc_info_end) {
        const unsigned char item = reply[position];
        // Each cluster needs three header bytes before its length can be read.
        if (item == isc_info_truncated || position + 3 > size)
            return false;
        const size_t length = ReadLength16(reply + position + 1);
        if (position + 3 + length > size)
            return false;
        // The visitor gets a pointer into the reply, which stays valid only as long as the reply
        // buffer does.
        visit(item, reply + position + 3, length);
        position += 3 + length;
    }
    return true;
}

void ApplyDatabaseInfoReply(const unsigned char* reply, size_t size, TCounterSample& sample) {
    if (size == 0 || reply[0] == isc_info_error)
        return;
    // A reply cut short keeps the counters read before the cut.
    WalkInfoReply(reply, size, [&sample](unsigned char item, const unsigned char* value, size_t length) {
        switch (item) {
        case isc_info_oldest_transaction: sample.OldestInteresting = ReadInfoInteger(value, length); break;
        case isc_info_oldest_snapshot: sample.OldestSnapshot = ReadInfoInteger(value, length); break;
        case isc_info_oldest_active: sample.OldestActive = ReadInfoInteger(value, length); break;
        case isc_info_next_transaction: sample.NextTransaction = ReadInfoInteger(value, length); break;
        // Each cluster of this item is one active transaction, so it adds to whatever count the
        // sample already holds instead of setting it.
        case isc_info_active_transactions: ++sample.ActiveCount; break;
        case isc_info_sweep_interval: sample.SweepInterval = ReadInfoInteger(value, length); break;
        default: break;
        }
    });
}

Outcome<ServiceLineReply> ReadServiceLineReply(const unsigned char* reply, size_t size) {
    size_t position = 0;
    // If the buffer runs out without isc_info_end, a line or a failure, this result comes back as
    // it stands: end of output when nothing was seen, NotReady when only not-ready items were.
    ServiceLineReply result{ServiceLineReply::Kind::EndOfOutput, {}};
    while (position < size) {
        const unsigned char item = reply[position];
        switch (item) {
        case isc_info_end: return result;
        case isc_info_svc_line: {
            if (position + 3 > size)
                return Failed{"Service output line truncated"};
            const size_t length = ReadLength16(reply + position + 1);
            if (position + 3 + length > size)
                return Failed{"Service output line truncated"};
            // An empty line marks the end of the report.
            if (length == 0)
                return ServiceLineReply{ServiceLineReply::Kind::EndOfOutput, {}};
            return ServiceLineReply{ServiceLineReply::Kind::Line,
                                    std::string(reinterpret_cast<const char*>(reply + position + 3), length)};
        }
        case isc_info_data_not_ready:
        // These items are single bytes with no length, so one byte is skipped and the walk goes
        // on.
        case isc_info_svc_timeout: result.kind = ServiceLineReply::Kind::NotReady; ++position; break;
        case isc_info_truncated: return Failed{"Service output line truncated"};
        default: return Failed{"Unexpected item " + std::to_string(item) + " in the service output"};
        }
    }
    return result;
}

} // namespace mirkal::firebird
