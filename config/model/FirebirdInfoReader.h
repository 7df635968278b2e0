#pragma once
#include "ConnectionCheck.h"

namespace mirkal::config {

// Reads the check's items through the client library that the collector
// loads at run time.
class FirebirdInfoReader : public DatabaseInfoReader {
public:
    std::optional<DatabaseInfo> Read(const std::string& connection, const std::string& user,
                                     const std::string& password, std::string& error) override;
};

// Decodes an isc_database_info reply to dialect, ODS and version items; the
// dialect stays 1 when the reply does not start with the dialect item.
bool ParseCheckInfoReply(const unsigned char* reply, std::size_t size, DatabaseInfo& info);

} // namespace mirkal::config
