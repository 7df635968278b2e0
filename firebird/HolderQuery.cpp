#include "HolderQuery.h"

#include <array>
#include <vector>

#include "FbClientLibrary.h"
#include "FirebirdError.h"
#include "ParameterBlocks.h"

namespace mirkal::firebird {
namespace {

constexpr unsigned short kSqlDialect = 3;
constexpr int kColumns = 10;
// Text columns of the monitoring tables are at most a few hundred bytes;
// numbers and stamps are read as text through the engine's own conversion.
constexpr short kMinimumTextLength = 64;

struct TransactionExistenceBlock {
    isc_db_handle* database;
    long parameterLength;
    const char* parameters;
};

// One result column read as text; empty for NULL.
struct TextColumn {
    std::vector<char> buffer;
    short null = 0;
    std::string Text() const {
        if (null < 0)
            return {};
        const auto length = static_cast<unsigned short>(static_cast<unsigned char>(buffer[0]) |
                                                        static_cast<unsigned char>(buffer[1]) << 8);
        return std::string(buffer.data() + 2, length);
    }
};

// The statement and transaction of one look-up, released on every path.
class LookupStatement {
public:
    LookupStatement(const FbClientLibrary& fb, isc_db_handle* database) : fb_(fb), database_(database) {}
    ~LookupStatement() {
        ISC_STATUS_ARRAY status{};
        if (statement_)
            fb_.dsql_free_statement(status, &statement_, DSQL_drop);
        if (transaction_)
            fb_.rollback_transaction(status, &transaction_);
    }
    LookupStatement(const LookupStatement&) = delete;
    LookupStatement& operator=(const LookupStatement&) = delete;

    HolderLookupResult Run(int64_t transaction) {
        ISC_STATUS_ARRAY status{};
        TransactionExistenceBlock teb{database_, static_cast<long>(kTempTablesTransactionBlock.size()),
                                      kTempTablesTransactionBlock.data()};
        Check(fb_.start_multiple(status, &transaction_, 1, &teb), status);
        // Firebird 4's session time limit; older servers refuse the statement
        // as a syntax error, which only means no limit.
        const std::string limit =
            "set statement timeout " + std::to_string(kHolderQueryTimeLimitSeconds) + " second";
        fb_.dsql_execute_immediate(status, database_, &transaction_, 0, limit.c_str(), kSqlDialect, nullptr);
        Check(fb_.dsql_allocate_statement(status, database_, &statement_), status);

        std::vector<char> outputMemory(XSQLDA_LENGTH(kColumns));
        auto* output = reinterpret_cast<XSQLDA*>(outputMemory.data());
        output->version = SQLDA_VERSION1;
        output->sqln = kColumns;
        // Servers before Firebird 3 lack the client version column.
        if (fb_.dsql_prepare(status, &transaction_, &statement_, 0, HolderStatement(true).c_str(), kSqlDialect,
                             output) != 0)
            Check(fb_.dsql_prepare(status, &transaction_, &statement_, 0, HolderStatement(false).c_str(), kSqlDialect,
                                   output),
                  status);
        if (output->sqld != kColumns)
            throw FirebirdError("The holder look-up returns " + std::to_string(output->sqld) + " columns");

        std::array<TextColumn, kColumns> columns;
        for (int i = 0; i < kColumns; ++i) {
            XSQLVAR& var = output->sqlvar[i];
            const short length = var.sqllen > kMinimumTextLength ? var.sqllen : kMinimumTextLength;
            columns[i].buffer.assign(static_cast<size_t>(length) + 2, 0);
            var.sqltype = SQL_VARYING | 1;
            var.sqlsubtype = 0;
            var.sqlscale = 0;
            var.sqllen = length;
            var.sqldata = columns[i].buffer.data();
            var.sqlind = &columns[i].null;
        }

        std::vector<char> inputMemory(XSQLDA_LENGTH(1));
        auto* input = reinterpret_cast<XSQLDA*>(inputMemory.data());
        input->version = SQLDA_VERSION1;
        input->sqln = input->sqld = 1;
        ISC_INT64 number = transaction;
        short notNull = 0;
        input->sqlvar[0].sqltype = SQL_INT64 | 1;
        input->sqlvar[0].sqlscale = 0;
        input->sqlvar[0].sqllen = sizeof number;
        input->sqlvar[0].sqldata = reinterpret_cast<ISC_SCHAR*>(&number);
        input->sqlvar[0].sqlind = &notNull;

        Check(fb_.dsql_execute(status, &transaction_, &statement_, SQLDA_VERSION1, input), status);
        const ISC_STATUS fetched = fb_.dsql_fetch(status, &statement_, SQLDA_VERSION1, output);
        if (fetched == 100)
            throw FirebirdError("The monitoring tables returned no row");
        Check(fetched, status);
        return Interpret(transaction, columns);
    }

private:
    void Check(ISC_STATUS result, const ISC_STATUS* status) const {
        if (result != 0)
            throw FirebirdError(fb_.StatusText(status));
    }

    static HolderLookupResult Interpret(int64_t transaction, const std::array<TextColumn, kColumns>& c) {
        using Outcome = HolderLookupResult::Outcome;
        HolderLookupResult result;
        result.Transaction = transaction;
        if (c[2].null >= 0) {
            result.outcome = Outcome::Found;
            result.Holder = {c[2].Text(), c[3].Text(), c[4].Text(), c[5].Text(),
                             c[6].Text(), c[7].Text(), c[8].Text(), c[9].Text()};
            return result;
        }
        // Not in the snapshot: either the oldest active has moved on, or the
        // user sees only its own attachments, or nobody holds it.
        const std::string oldestActive = c[0].Text();
        if (oldestActive.empty() || std::stoll(oldestActive) > transaction)
            result.outcome = Outcome::Ended;
        else
            result.outcome = c[1].Text() == "1" ? Outcome::NoAttachment : Outcome::NotVisible;
        return result;
    }

    const FbClientLibrary& fb_;
    isc_db_handle* database_;
    isc_tr_handle transaction_ = 0;
    isc_stmt_handle statement_ = 0;
};

} // namespace

std::string HolderStatement(bool withClientVersion) {
    // Columns: the oldest active of the same snapshot and whether this user
    // may see every attachment (SYSDBA, the owner, RDB$ADMIN), then the
    // holder. The owner's name is a padded CHAR, which '=' ignores.
    return std::string("select d.mon$oldest_active,\n"
                       "  iif(current_user = 'SYSDBA' or current_role = 'RDB$ADMIN' or current_user =\n"
                       "      (select r.rdb$owner_name from rdb$relations r where r.rdb$relation_name = 'RDB$DATABASE'),\n"
                       "      1, 0),\n"
                       "  a.mon$attachment_id, a.mon$user, a.mon$role, a.mon$remote_address,\n"
                       "  a.mon$remote_process, a.mon$remote_pid, ") +
           (withClientVersion ? "a.mon$client_version" : "cast(null as varchar(1))") +
           ",\n"
           "  cast(t.mon$timestamp as varchar(24))\n"
           "from mon$database d\n"
           "left join mon$transactions t on t.mon$transaction_id = ?\n"
           "left join mon$attachments a on a.mon$attachment_id = t.mon$attachment_id";
}

HolderLookupResult LookUpHolder(const FbClientLibrary& fb, isc_db_handle* database, int64_t transaction) {
    HolderLookupResult result;
    result.Transaction = transaction;
    try {
        LookupStatement statement(fb, database);
        return statement.Run(transaction);
    } catch (const std::exception& error) {
        result.Failure = error.what();
    }
    return result;
}

} // namespace mirkal::firebird
