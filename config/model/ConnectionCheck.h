#pragma once
#include <optional>
#include <string>

#include "common/CounterSource.h"
#include "firebird/DatabaseCheck.h"

namespace mirkal::config {

using DatabaseInfo = firebird::DatabaseCheckInfo;

// Attaches, reads the four items and detaches again. Called off the window's
// thread, one call at a time per reader.
class DatabaseInfoReader {
public:
    virtual ~DatabaseInfoReader() = default;
    // The attachment the collector makes: an empty server name attaches
    // locally by path. Gives nothing and the server's message in error when
    // anything fails.
    virtual std::optional<DatabaseInfo> Read(const ConnectionSettings& connection, int connectTimeoutSeconds,
                                             std::string& error) = 0;
};

struct ConnectionReport {
    std::string text;     // the report box's text
    int accessMethod = 0; // the most specific method offered
};

// Firebird of any ODS gets the database information call; the temporary
// system tables are offered for InterBase 7.x/2007 (ODS 11, "V7"/"V8").
ConnectionReport BuildConnectionReport(const DatabaseInfo& info);

inline constexpr const char* kMissingCredentialsMessage = "Please, specify UserName and Password for selected database";

} // namespace mirkal::config
