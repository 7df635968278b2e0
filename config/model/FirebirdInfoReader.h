#pragma once
#include "ConnectionCheck.h"

namespace mirkal::config {

// The check through the Firebird client library that the collector loads at
// run time.
class FirebirdInfoReader : public DatabaseInfoReader {
public:
    std::optional<DatabaseInfo> Read(const ConnectionSettings& connection, int connectTimeoutSeconds,
                                     std::string& error) override {
        return firebird::ReadDatabaseCheckInfo(connection, connectTimeoutSeconds, error);
    }
};

} // namespace mirkal::config
