#include "Attachment.h"

#include "FbClientLibrary.h"
#include "FirebirdError.h"
#include "ParameterBlocks.h"

namespace mirkal::firebird {

ISC_STATUS AttachDatabase(const FbClientLibrary& fb, const ConnectionSettings& c, ISC_STATUS* status,
                          isc_db_handle* database, int connectTimeoutSeconds) {
    const std::string parameters = DatabaseParameterBlock(c.UserName, c.Password, connectTimeoutSeconds);
    const std::string connection = c.ConnectionString();
    if (connection.size() > 32767)
        throw FirebirdError("Connection string is longer than 32767 bytes");
    return fb.attach_database(status, static_cast<short>(connection.size()), connection.c_str(), database,
                              static_cast<short>(parameters.size()), parameters.data());
}

} // namespace mirkal::firebird
