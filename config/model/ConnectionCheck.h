#pragma once
#include <optional>
#include <string>

namespace mirkal::config {

// What the check reads from an attached database.
struct DatabaseInfo {
    int dialect = 1;  // servers that do not know the item use dialect 1
    int odsMajor = 0;
    int odsMinor = 0;
    std::string version;  // first string of the version reply
};

// Attaches, reads the four items and detaches again.
class DatabaseInfoReader {
public:
    virtual ~DatabaseInfoReader() = default;
    // connection: "server:database", or the path alone for a local
    // attachment. Gives nothing and the server's message in error when
    // anything fails.
    virtual std::optional<DatabaseInfo> Read(const std::string& connection, const std::string& user,
                                             const std::string& password, std::string& error) = 0;
};

struct ConnectionReport {
    std::string text;     // the report box's text
    int accessMethod = 0; // the most specific method offered
};

// The attachment the check makes: the one the collector makes, so an empty
// server name attaches locally by path there too.
std::string CheckConnectionString(const std::string& serverName, const std::string& databaseName);

// Firebird of any ODS gets the database information call; the temporary
// system tables are offered for InterBase 7.x/2007 (ODS 11, "V7"/"V8").
ConnectionReport BuildConnectionReport(const DatabaseInfo& info);

inline constexpr const char* kMissingCredentialsMessage = "Please, specify UserName and Password for selected database";

} // namespace mirkal::config
