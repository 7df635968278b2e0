#pragma once
#include <cstddef>
#include <string>

#include "common/CounterSource.h"
#include "common/Outcome.h"

namespace mirkal::firebird {

// What the configurator's connection check reads from an attached database.
struct DatabaseCheckInfo {
    int dialect = 1;  // servers that do not know the item use dialect 1
    int odsMajor = 0;
    int odsMinor = 0;
    std::string version;  // first string of the version reply
};

// Decodes the check's isc_database_info reply; the dialect stays 1 when the
// reply does not start with the dialect item. False for a reply cut short.
bool ParseCheckInfoReply(const unsigned char* reply, std::size_t size, DatabaseCheckInfo& info);

// Attaches as the collector does, reads the four items and detaches again.
// The client's message when anything fails.
Outcome<DatabaseCheckInfo> ReadDatabaseCheckInfo(const ConnectionSettings& c, int connectTimeoutSeconds);

} // namespace mirkal::firebird
