#pragma once
#include <ibase.h>

#include <cstdint>
#include <string>

#include "HolderLookup.h"

namespace mirkal::firebird {

class FbClientLibrary;

// Firebird 4 and later stop the look-up after this long; older servers
// refuse the setting and run it without a limit.
inline constexpr int kHolderQueryTimeLimitSeconds = 10;

// Who holds `transaction`, in one read-only transaction and one statement on
// an attachment that is already open; the transaction number goes in as a
// bound parameter. Never throws: a failure comes back as Outcome::Failed.
HolderLookupResult LookUpHolder(const FbClientLibrary& fb, isc_db_handle* database, int64_t transaction);

// The statement, with or without MON$CLIENT_VERSION (Firebird 3 and later).
std::string HolderStatement(bool withClientVersion);

} // namespace mirkal::firebird
