/*
 * Implements the Firebird test fixtures on the C client API. It reads the target server from
 * environment variables, makes unique database paths, creates and drops databases, and provides
 * TestAttachment, which runs SQL and holds transactions open. Every client call's status vector
 * goes through ThrowOnError, which turns an error into std::runtime_error carrying the interpreted
 * text. Transactions come from Start. Held ones live in held_ until the destructor or DropDatabase
 * rolls them back.
 */
#include "tests/firebird/FirebirdTestServer.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace mirkal::testing {
namespace {

// fb_interpret writes one message into buffer per call and advances cursor through the vector. The
// messages are joined with "; ", so the result is empty if the first call yields nothing.
std::string StatusText(const ISC_STATUS* status) {
    std::string text;
    char buffer[1024];
    const ISC_STATUS* cursor = status;
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0) {
        if (!text.empty())
            text += "; ";
        text += buffer;
    }
    return text;
}

// Describes one entry of the array that isc_start_multiple reads: the database handle, then the
// length and address of its transaction parameter block, in that order.
struct Teb {
    isc_db_handle* database;
    long length;
    const char* parameters;
};

// The initializer list is copied into a vector so that the parameter block has an address that
// stays valid for the whole isc_start_multiple call. Starts one transaction on one database and
// throws if that fails.
isc_tr_handle Start(isc_db_handle* database, std::initializer_list<char> tpb) {
    ISC_STATUS_ARRAY status{};
    isc_tr_handle transaction = 0;
    std::vector<char> block(tpb);
    Teb teb{database, static_cast<long>(block.size()), block.data()};
    isc_start_multiple(status, &transaction, 1, &teb);
    ThrowOnError(status, "start transaction");
    return transaction;
}

// Each item is a tag byte, a length byte and the bytes themselves. For example, user "SYSDBA" adds
// isc_dpb_user_name, 6, then "SYSDBA".
std::string Dpb(const std::string& user, const std::string& password) {
    std::string dpb(1, isc_dpb_version1);
    dpb += static_cast<char>(isc_dpb_user_name);
    dpb += static_cast<char>(user.size());
    dpb += user;
    dpb += static_cast<char>(isc_dpb_password);
    dpb += static_cast<char>(password.size());
    dpb += password;
    return dpb;
}

} // namespace

// status[0] == 1 marks a status vector, and a nonzero status[1] is an error code. A
// zero-initialised vector therefore passes.
void ThrowOnError(const ISC_STATUS* status, const std::string& what) {
    if (status[0] == 1 && status[1] != 0)
        throw std::runtime_error(what + ": " + StatusText(status));
}

namespace {

struct ServerVariables {
    int major;
    std::string prefix;
};

// "fb4" selects major 4 with prefix MIRKAL_TEST_FB4_. Unset, empty or "fb3" selects major 3 with
// MIRKAL_TEST_FB_. Any other value throws, quoting at most 20 characters of it.
ServerVariables VariablesOfThisRun() {
    const char* name = std::getenv("MIRKAL_TEST_SERVER");
    if (name && std::string(name) == "fb4")
        return {4, "MIRKAL_TEST_FB4_"};
    if (name && *name && std::string(name) != "fb3")
        throw std::runtime_error("MIRKAL_TEST_SERVER names no test server: " + std::string(name).substr(0, 20));
    return {3, "MIRKAL_TEST_FB_"};
}

// An unset variable reads as empty, so a variable set to an empty string counts as missing.
std::string Variable(const ServerVariables& server, const char* name) {
    const char* value = std::getenv((server.prefix + name).c_str());
    return value ? value : "";
}

} // namespace

std::optional<FirebirdTestServer> FirebirdTestServer::FromEnvironment() {
    const ServerVariables server = VariablesOfThisRun();
    const std::string port = Variable(server, "PORT");
    const std::string password = Variable(server, "PASSWORD");
    const std::string root = Variable(server, "ROOT");
    // All three variables are needed. Without one, the caller gets nullopt and the macro skips or
    // fails the test. A port that is not a number reaches atoi and becomes 0.
    if (port.empty() || password.empty() || root.empty())
        return std::nullopt;
    return FirebirdTestServer{server.major, std::atoi(port.c_str()), password, root};
}

std::string FirebirdTestServer::Unavailable() {
    const ServerVariables server = VariablesOfThisRun();
    const std::string error = Variable(server, "ERROR");
    return error.empty() ? "" : "No Firebird " + std::to_string(server.major) + " test server: " + error;
}

std::string FirebirdTestServer::NewDatabasePath(const std::string& stem) const {
    // The counter is shared by all instances, and together with the pid it keeps names apart
    // within and across processes. With stem "followed" and pid 1234, the first call gives
    // root/data/followed-1234-1.fdb. Any file already at that path is removed.
    static int counter = 0;
    const std::filesystem::path data = std::filesystem::path(root) / "data";
    std::filesystem::create_directories(data);
    const auto path = data / (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".fdb");
    std::filesystem::remove(path);
    return path.string();
}

ConnectionSettings FirebirdTestServer::Connection(const std::string& databasePath) const {
    return ConnectionSettings{ServerName(), databasePath, "SYSDBA", password};
}

void CreateDatabase(const std::string& connectionString, const std::string& user, const std::string& password) {
    ISC_STATUS_ARRAY status{};
    isc_db_handle database = 0;
    isc_tr_handle transaction = 0;
    const std::string sql = "create database '" + connectionString + "' user '" + user + "' password '" + password +
                            "' page_size 8192";
    // A CREATE DATABASE statement run through execute_immediate with zero handles leaves the new
    // attachment in database, which is then detached.
    isc_dsql_execute_immediate(status, &database, &transaction, 0, sql.c_str(), SQL_DIALECT_V6, nullptr);
    ThrowOnError(status, "create database " + connectionString);
    isc_detach_database(status, &database);
    ThrowOnError(status, "detach");
    // Firebird 4 still shows the creating transaction as active for a moment
    // after the detach: tests start once the new database is still.
    const std::string dpb = Dpb(user, password);
    // Up to 400 attempts spaced 25 ms apart, so about ten seconds of sleeping in all. Each attempt
    // attaches, asks for active transactions and detaches again. A reply starting with
    // isc_info_end lists none, and the wait ends.
    for (int attempt = 0; attempt < 400; ++attempt) {
        isc_attach_database(status, 0, connectionString.c_str(), &database, static_cast<short>(dpb.size()),
                            dpb.data());
        ThrowOnError(status, "attach " + connectionString);
        const char items[] = {isc_info_active_transactions, isc_info_end};
        char reply[256] = {};
        isc_database_info(status, &database, sizeof items, items, sizeof reply, reply);
        isc_detach_database(status, &database);
        if (reply[0] == isc_info_end)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    throw std::runtime_error("a transaction stays active in the new database " + connectionString);
}

TestAttachment::TestAttachment(const std::string& connectionString, const std::string& user,
                               const std::string& password) {
    ISC_STATUS_ARRAY status{};
    const std::string dpb = Dpb(user, password);
    isc_attach_database(status, 0, connectionString.c_str(), &database_, static_cast<short>(dpb.size()), dpb.data());
    ThrowOnError(status, "attach " + connectionString);
}

// Status is never checked here, so the destructor does not throw. database_ is zero after
// DropDatabase, and the detach is then skipped.
TestAttachment::~TestAttachment() {
    ISC_STATUS_ARRAY status{};
    for (isc_tr_handle& transaction : held_)
        isc_rollback_transaction(status, &transaction);
    if (database_)
        isc_detach_database(status, &database_);
}

void TestAttachment::Execute(const std::string& sql) {
    ISC_STATUS_ARRAY status{};
    isc_tr_handle transaction = Start(&database_, {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait});
    isc_dsql_execute_immediate(status, &database_, &transaction, 0, sql.c_str(), SQL_DIALECT_V6, nullptr);
    // The rollback writes to its own status array, so the original error is what ThrowOnError
    // reports.
    if (status[0] == 1 && status[1] != 0) {
        ISC_STATUS_ARRAY ignored{};
        isc_rollback_transaction(ignored, &transaction);
        ThrowOnError(status, sql);
    }
    isc_commit_transaction(status, &transaction);
    ThrowOnError(status, "commit");
}

void TestAttachment::HoldTransaction() {
    // Same write, concurrency, wait parameter block as Execute. The handle stays in held_ and
    // QueryRow can read in the last one.
    held_.push_back(Start(&database_, {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait}));
}

std::vector<int64_t> TestAttachment::QueryRow(const std::string& sql, bool inHeldTransaction) {
    ISC_STATUS_ARRAY status{};
    if (inHeldTransaction && held_.empty())
        throw std::logic_error("no held transaction");
    isc_tr_handle transaction =
        inHeldTransaction
            ? held_.back()
            : Start(&database_, {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait});
    isc_stmt_handle statement = 0;
    constexpr int kMaxColumns = 16;
    // The XSQLDA has room for 16 columns, and prepare fills in their count in sqld. Each column is
    // then rebound as nullable INT64 with scale 0 into values, so the server converts every result
    // to a 64-bit integer and sets nulls[i] negative for NULL.
    std::vector<char> memory(XSQLDA_LENGTH(kMaxColumns));
    auto* columns = reinterpret_cast<XSQLDA*>(memory.data());
    columns->version = SQLDA_VERSION1;
    columns->sqln = kMaxColumns;
    isc_dsql_allocate_statement(status, &database_, &statement);
    ThrowOnError(status, "allocate");
    isc_dsql_prepare(status, &transaction, &statement, 0, sql.c_str(), SQL_DIALECT_V6, columns);
    ThrowOnError(status, sql);
    std::vector<int64_t> values(columns->sqld);
    std::vector<short> nulls(columns->sqld);
    for (int i = 0; i < columns->sqld; ++i) {
        columns->sqlvar[i].sqltype = SQL_INT64 | 1;
        columns->sqlvar[i].sqlscale = 0;
        columns->sqlvar[i].sqllen = 8;
        columns->sqlvar[i].sqldata = reinterpret_cast<char*>(&values[i]);
        columns->sqlvar[i].sqlind = &nulls[i];
    }
    isc_dsql_execute(status, &transaction, &statement, SQLDA_VERSION1, nullptr);
    ThrowOnError(status, sql);
    // Only the first row is fetched. Any nonzero result, whether end of data (100) or an error,
    // throws.
    const ISC_STATUS fetched = isc_dsql_fetch(status, &statement, SQLDA_VERSION1, columns);
    if (fetched != 0)
        throw std::runtime_error("no row from " + sql);
    for (size_t i = 0; i < values.size(); ++i)
        if (nulls[i] < 0)
            values[i] = 0;
    isc_dsql_free_statement(status, &statement, DSQL_drop);
    // Only a transaction started here is committed. A held one stays open.
    if (!inHeldTransaction) {
        isc_commit_transaction(status, &transaction);
        ThrowOnError(status, "commit");
    }
    return values;
}

int64_t TestAttachment::OtherAttachments() {
    // The query has one column, the count, at index 0.
    return QueryRow("select count(*) from mon$attachments "
                    "where mon$attachment_id <> current_connection and mon$system_flag = 0")[0];
}

void TestAttachment::DropDatabase() {
    ISC_STATUS_ARRAY status{};
    // Held transactions are rolled back and forgotten first, so the drop is not blocked by them
    // and the destructor does not touch them again. database_ becomes zero after the drop.
    for (isc_tr_handle& transaction : held_)
        isc_rollback_transaction(status, &transaction);
    held_.clear();
    isc_drop_database(status, &database_);
    ThrowOnError(status, "drop database");
    database_ = 0;
}

int OpenFileDescriptors() {
    // Counts the entries of /proc/self/fd, which is Linux-specific. The iterator's own open
    // descriptor is among those counted.
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace mirkal::testing
