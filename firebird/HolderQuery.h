#pragma once
#include <ibase.h>

#include <cstdint>
#include <string>

#include "common/HolderLookup.h"
#include "common/Outcome.h"

namespace mirkal::firebird {

class FbClientLibrary;

// Firebird 4 and later stop the look-up after this long; older servers
// refuse the setting and run it without a limit.
inline constexpr int kHolderQueryTimeLimitSeconds = 10;

// Who holds `transaction`, in one read-only transaction and one statement on
// an attachment that is already open; the transaction number goes in as a
// bound parameter. A failure comes back as HolderLookupResult::Outcome::Failed.
HolderLookupResult LookUpHolder(const FbClientLibrary& fb, isc_db_handle* database, int64_t transaction);

// The statement: with MON$CLIENT_VERSION (Firebird 3 and later) or without,
// and with the session's time zone as its last column (Firebird 4 and later)
// or a NULL there.
std::string HolderStatement(bool withClientVersion, bool withTimeZone);

// "YYYY-MM-DD HH:MM:SS.ffff", as the engine itself writes a timestamp.
std::string TimestampText(const ISC_TIMESTAMP& stamp);

// One fetched column as text, read by the type and length the server
// described: text byte for byte (CHAR without its padding), integers in
// decimal, timestamps as TimestampText. Empty for NULL; a failure for a type
// the look-up does not read.
Outcome<std::string> ColumnText(const XSQLVAR& column);

} // namespace mirkal::firebird
