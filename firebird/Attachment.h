#pragma once
#include <ibase.h>

#include "common/CounterSource.h"
#include "common/Outcome.h"

namespace mirkal::firebird {

class FbClientLibrary;

// The one attach of the collector's samplings and the connection check: the
// connection's string and credentials, and a connect time limit when above 0.
// Gives the status of the call, or why it could not be made (a value too long
// for its block).
Outcome<ISC_STATUS> AttachDatabase(const FbClientLibrary& fb, const ConnectionSettings& c, ISC_STATUS* status,
                                   isc_db_handle* database, int connectTimeoutSeconds = 0);

} // namespace mirkal::firebird
