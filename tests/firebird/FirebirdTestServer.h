#pragma once
// Fixtures against the private Firebird server that scripts/test.sh starts:
// its address and password from the environment, databases created and
// dropped through the client API, transactions held open on purpose.
#include <ibase.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/CounterSource.h"

namespace mirkal::testing {

// The servers a test program runs against: ctest registers each program
// once per server, with MIRKAL_TEST_SERVER naming it ("fb3" when unset).
// Firebird 3's address is in MIRKAL_TEST_FB_PORT / _PASSWORD / _ROOT,
// Firebird 4's in MIRKAL_TEST_FB4_*; MIRKAL_TEST_FB4_ERROR says why
// scripts/test.sh could not start it.
struct FirebirdTestServer {
    int major = 3; // the server's major version
    int port = 0;
    std::string password;
    std::string root;

    // The server this run is for; empty when its variables are not set.
    static std::optional<FirebirdTestServer> FromEnvironment();
    // Why the server this run is for could not be had; empty when nothing
    // says so, and the tests then skip.
    static std::string Unavailable();
    std::string ServerName() const { return "localhost/" + std::to_string(port); }
    // A fresh path under the server's data directory.
    std::string NewDatabasePath(const std::string& stem) const;
    ConnectionSettings Connection(const std::string& databasePath) const;
};

// In a fixture's SetUp or a test body: the server of this run into
// `server` (a std::optional); fails the test when the run could not start
// that server, skips it when no server was started at all.
#define MIRKAL_REQUIRE_TEST_SERVER(server)                                                             \
    do {                                                                                               \
        server = ::mirkal::testing::FirebirdTestServer::FromEnvironment();                             \
        if (!server) {                                                                                 \
            if (const std::string why = ::mirkal::testing::FirebirdTestServer::Unavailable(); !why.empty()) \
                FAIL() << why;                                                                         \
            GTEST_SKIP() << "No private Firebird server; scripts/test.sh starts one";                  \
        }                                                                                              \
    } while (false)

// One attachment of the test itself, detached (after rolling back whatever it
// holds) when it goes.
class TestAttachment {
public:
    TestAttachment(const std::string& connectionString, const std::string& user, const std::string& password);
    ~TestAttachment();
    TestAttachment(const TestAttachment&) = delete;
    TestAttachment& operator=(const TestAttachment&) = delete;

    // Runs DDL or DML in a transaction of its own and commits.
    void Execute(const std::string& sql);
    // Starts a transaction and keeps it open until the attachment goes.
    void HoldTransaction();
    // The first row of a query of integer columns (NULL reads 0), read in a
    // fresh read-committed transaction that is committed again, or in the
    // last held transaction.
    std::vector<int64_t> QueryRow(const std::string& sql, bool inHeldTransaction = false);
    // Other user attachments of the same database, now.
    int64_t OtherAttachments();
    // Drops the database and ends the attachment.
    void DropDatabase();

private:
    isc_db_handle database_ = 0;
    std::vector<isc_tr_handle> held_;
};

// Creates a database (page size 8192) and returns nothing; throws on failure.
void CreateDatabase(const std::string& connectionString, const std::string& user, const std::string& password);

// Text of the status vector; throws std::runtime_error with it when it holds an error.
void ThrowOnError(const ISC_STATUS* status, const std::string& what);

// Open file descriptors of this process.
int OpenFileDescriptors();

} // namespace mirkal::testing
