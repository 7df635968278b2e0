#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/CounterSample.h"
#include "common/Outcome.h"

namespace mirkal::firebird {

// The 2-byte little-endian length after an item of a reply.
size_t ReadLength16(const unsigned char* at);

// A little-endian signed integer of 1 to 8 bytes, as the engine writes the
// values of information items (4 bytes up to 2^31, more above). 0 for any
// other length.
int64_t ReadInfoInteger(const unsigned char* value, size_t length);

// Walks the clusters of an isc_database_info reply (item, 2-byte length,
// value) up to isc_info_end or the end of the buffer. False when the reply is
// cut short: isc_info_truncated, or a cluster that would run past the buffer.
bool WalkInfoReply(const unsigned char* reply, size_t size,
                   const std::function<void(unsigned char item, const unsigned char* value, size_t length)>& visit);

// Walks an isc_database_info reply: item, 2-byte length, value. Items 104,
// 106, 105, 107 set the four transaction numbers; each 109 cluster is one
// active transaction; item 31 is the sweep interval. Stops at isc_info_end, isc_info_truncated, the end of
// the buffer or a cluster that would run past it. A reply that begins with
// isc_info_error sets nothing.
void ApplyDatabaseInfoReply(const unsigned char* reply, size_t size, TCounterSample& sample);

// One reply of isc_service_query for isc_info_svc_line.
struct ServiceLineReply {
    enum class Kind { Line, EndOfOutput, NotReady };
    Kind kind = Kind::EndOfOutput;
    std::string text;
};
// Fails for a reply it cannot read (a truncated line, an item it did not ask
// for).
Outcome<ServiceLineReply> ReadServiceLineReply(const unsigned char* reply, size_t size);

} // namespace mirkal::firebird
