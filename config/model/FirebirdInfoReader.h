#pragma once
#include "ConnectionCheck.h"

namespace mirkal::config {

// The check through the Firebird client library that the collector loads at
// run time.
class FirebirdInfoReader : public DatabaseInfoReader {
public:
    std::optional<DatabaseInfo> Read(const ConnectionSettings& connection, int connectTimeoutSeconds,
                                     std::string& error) override {
        Outcome<firebird::DatabaseCheckInfo> read = firebird::ReadDatabaseCheckInfo(connection, connectTimeoutSeconds);
        if (read.Ok()) return std::move(read).Value();
        error = read.Why();
        return std::nullopt;
    }
};

} // namespace mirkal::config
