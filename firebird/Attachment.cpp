/*
 * Makes the one database attach that samplings and the connection check share, and a handle owner
 * that detaches on every path. AttachDatabase builds the parameter block and checks lengths before
 * the client call. DatabaseHandle detaches from its destructor unless Detach already ran.
 */
#include "firebird/Attachment.h"

#include "firebird/FbClientLibrary.h"
#include "firebird/ParameterBlocks.h"

namespace mirkal::firebird {

Outcome<ISC_STATUS> AttachDatabase(const FbClientLibrary& fb, const ConnectionSettings& c, ISC_STATUS* status,
                                   isc_db_handle* database, int connectTimeoutSeconds) {
    const Outcome<std::string> parameters = DatabaseParameterBlock(c.UserName, c.Password, connectTimeoutSeconds);
    if (!parameters.Ok()) return Failed{parameters.Why()};
    const std::string connection = c.ConnectionString();
    // The length goes to the client as a short, and 32767 is the largest value a short holds.
    if (connection.size() > 32767) return Failed{"Connection string is longer than 32767 bytes"};
    return fb.attach_database(status, static_cast<short>(connection.size()), connection.c_str(), database,
                              static_cast<short>(parameters.Value().size()), parameters.Value().data());
}

DatabaseHandle::~DatabaseHandle() {
    ISC_STATUS_ARRAY ignored{};
    // The handle is non-zero only while attached and not yet detached. The destructor cannot
    // report anything, so the status is discarded.
    if (handle_) Detach(ignored);
}

ISC_STATUS DatabaseHandle::Detach(ISC_STATUS* status) {
    const ISC_STATUS detached = fb_.detach_database(status, &handle_);
    // Zeroed whatever the result, so the destructor never detaches the same handle a second time.
    handle_ = 0;
    return detached;
}

} // namespace mirkal::firebird
