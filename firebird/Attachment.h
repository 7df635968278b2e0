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

// A database handle detached when it goes, so that every path of a sampling
// or a check lets go of its attachment.
class DatabaseHandle {
public:
    explicit DatabaseHandle(const FbClientLibrary& fb) : fb_(fb) {}
    ~DatabaseHandle();
    DatabaseHandle(const DatabaseHandle&) = delete;
    DatabaseHandle& operator=(const DatabaseHandle&) = delete;

    isc_db_handle* Get() { return &handle_; }
    // Detaches now, for the server's answer; the handle is let go either way.
    ISC_STATUS Detach(ISC_STATUS* status);

private:
    const FbClientLibrary& fb_;
    isc_db_handle handle_ = 0;
};

} // namespace mirkal::firebird
