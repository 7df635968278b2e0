/*
 * Finds which attachment holds a given transaction by querying the monitoring tables over an
 * attachment the caller has already opened. LookUpHolder creates a LookupStatement. Its Run starts
 * a read-only transaction, adjusts the session for newer servers, prepares HolderStatement with a
 * fallback for older ones, binds a buffer for each output column and the transaction number as the
 * single input, then fetches one row. Interpret decides the outcome from that row, and ColumnText,
 * helped by ReadInteger and TimestampText, turns each column into text by the type the server
 * described. LookupStatement owns the statement and transaction handles and releases them when it
 * goes out of scope, on success and on failure.
 */
#include "firebird/HolderQuery.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "firebird/FbClientLibrary.h"
#include "firebird/ParameterBlocks.h"

namespace mirkal::firebird {
namespace {

constexpr unsigned short kSqlDialect = 3;
// Must equal the number of columns HolderStatement selects in either form, or Run rejects the
// prepared statement.
constexpr int kColumns = 11;

// One database and its transaction parameter block, handed to start_multiple with a count of 1.
struct TransactionExistenceBlock {
    isc_db_handle* database;
    long parameterLength;
    const char* parameters;
};

// Room for one result column as the server described it.
struct ColumnBuffer {
    std::vector<char> data;
    // The server sets this indicator below zero when the column is NULL.
    short null = 0;
};

// Reads 2 or 4 bytes as a signed value and any other size as 8 bytes, which matches the lengths of
// SQL_SHORT, SQL_LONG and SQL_INT64. memcpy avoids depending on the buffer's alignment.
int64_t ReadInteger(const char* data, size_t size) {
    int64_t value = 0;
    if (size == 2) {
        int16_t v;
        std::memcpy(&v, data, sizeof v);
        value = v;
    } else if (size == 4) {
        int32_t v;
        std::memcpy(&v, data, sizeof v);
        value = v;
    } else {
        std::memcpy(&value, data, sizeof value);
    }
    return value;
}

// The statement and transaction of one look-up, released on every path.
class LookupStatement {
public:
    LookupStatement(const FbClientLibrary& fb, isc_db_handle* database) : fb_(fb), database_(database) {}
    ~LookupStatement() {
        ISC_STATUS_ARRAY status{};
        // The statement is dropped before its transaction is rolled back. Only handles that were
        // set are released, and their status goes unchecked because a destructor has nowhere to
        // report it.
        if (statement_)
            fb_.dsql_free_statement(status, &statement_, DSQL_drop);
        if (transaction_)
            fb_.rollback_transaction(status, &transaction_);
    }
    LookupStatement(const LookupStatement&) = delete;
    LookupStatement& operator=(const LookupStatement&) = delete;

    // Who holds `transaction`, or why the look-up failed.
    Outcome<HolderLookupResult> Run(int64_t transaction) {
        ISC_STATUS_ARRAY status{};
        const auto failed = [&] { return Failed{fb_.StatusText(status)}; };
        TransactionExistenceBlock teb{database_, static_cast<long>(kTempTablesTransactionBlock.size()),
                                      kTempTablesTransactionBlock.data()};
        // The transaction uses the same read-only, read-committed, no-wait parameters as the
        // temp-tables sampling.
        if (fb_.start_multiple(status, &transaction_, 1, &teb) != 0) return failed();
        // Firebird 4's session time limit; older servers refuse the statement
        // as a syntax error, which only means no limit.
        const std::string limit =
            "set statement timeout " + std::to_string(kHolderQueryTimeLimitSeconds) + " second";
        // Its result is not checked, and the next call overwrites the status array.
        fb_.dsql_execute_immediate(status, database_, &transaction_, 0, limit.c_str(), kSqlDialect, nullptr);
        // Firebird 4 describes its monitoring stamps WITH TIME ZONE, a type
        // the Firebird 3 client cannot take: they come as plain timestamps in
        // the session's zone, named in a column of their own. Older servers
        // refuse the setting and have no zones.
        const bool zoned = fb_.dsql_execute_immediate(status, database_, &transaction_, 0,
                                                      "set bind of time zone to legacy", kSqlDialect, nullptr) == 0;
        // `zoned` decides whether the statement asks for the session's zone. On a server that
        // refused the setting, that column stays NULL.
        if (fb_.dsql_allocate_statement(status, database_, &statement_) != 0) return failed();

        // The output descriptor is sized for kColumns variables, and sqln tells prepare how many
        // it may describe.
        std::vector<char> outputMemory(XSQLDA_LENGTH(kColumns));
        auto* output = reinterpret_cast<XSQLDA*>(outputMemory.data());
        output->version = SQLDA_VERSION1;
        output->sqln = kColumns;
        // Servers before Firebird 3 lack the client version column.
        if (fb_.dsql_prepare(status, &transaction_, &statement_, 0, HolderStatement(true, zoned).c_str(),
                             kSqlDialect, output) != 0 &&
            fb_.dsql_prepare(status, &transaction_, &statement_, 0, HolderStatement(false, false).c_str(),
                             kSqlDialect, output) != 0)
            return failed();
        // Both forms of the statement select kColumns columns, with the optional ones as NULL
        // placeholders. The fallback form also leaves out the time zone, even when `zoned` is
        // true. Any other count would leave buffers that do not match the row.
        if (output->sqld != kColumns)
            return Failed{"The holder look-up returns " + std::to_string(output->sqld) + " columns"};

        std::array<ColumnBuffer, kColumns> columns;
        for (int i = 0; i < kColumns; ++i) {
            XSQLVAR& var = output->sqlvar[i];
            // A VARCHAR buffer needs 2 bytes beyond sqllen for the length that comes before the
            // text.
            const size_t varying = (var.sqltype & ~1) == SQL_VARYING ? 2 : 0;
            columns[i].data.assign(static_cast<size_t>(var.sqllen) + varying, 0);
            var.sqltype |= 1; // every column reports its NULL
            // The buffers live in `columns` until Run returns, so these pointers stay valid
            // through execute and fetch.
            var.sqldata = columns[i].data.data();
            var.sqlind = &columns[i].null;
        }

        std::vector<char> inputMemory(XSQLDA_LENGTH(1));
        auto* input = reinterpret_cast<XSQLDA*>(inputMemory.data());
        input->version = SQLDA_VERSION1;
        input->sqln = input->sqld = 1;
        // The parameter is a non-NULL 64-bit integer with scale 0. `number` and `notNull` must
        // outlive the execute call that reads them.
        ISC_INT64 number = transaction;
        short notNull = 0;
        input->sqlvar[0].sqltype = SQL_INT64 | 1;
        input->sqlvar[0].sqlscale = 0;
        input->sqlvar[0].sqllen = sizeof number;
        input->sqlvar[0].sqldata = reinterpret_cast<ISC_SCHAR*>(&number);
        input->sqlvar[0].sqlind = &notNull;

        if (fb_.dsql_execute(status, &transaction_, &statement_, SQLDA_VERSION1, input) != 0) return failed();
        // Only one row is fetched, and the cursor is not read any further.
        const ISC_STATUS fetched = fb_.dsql_fetch(status, &statement_, SQLDA_VERSION1, output);
        if (fetched == 100)
            return Failed{"The monitoring tables returned no row"};
        if (fetched != 0) return failed();
        std::array<std::string, kColumns> text;
        for (int i = 0; i < kColumns; ++i) {
            // Every column is converted before interpreting, so one unreadable type fails the
            // whole look-up.
            Outcome<std::string> column = ColumnText(output->sqlvar[i]);
            if (!column.Ok()) return Failed{column.Why()};
            text[i] = std::move(column).Value();
        }
        // Column 2 is the attachment id. It is NULL when the left joins found no transaction with
        // that number, or no attachment for it.
        return Interpret(transaction, text, columns[2].null < 0);
    }

private:
    static HolderLookupResult Interpret(int64_t transaction, const std::array<std::string, kColumns>& c,
                                        bool noHolder) {
        using Outcome = HolderLookupResult::Outcome;
        HolderLookupResult result;
        result.Transaction = transaction;
        // Without a holder, columns 0 and 1 decide the outcome. Take transaction 500: with oldest
        // active 520 it is Ended. With oldest active 480 it is NoAttachment when column 1 is "1"
        // and NotVisible when it is "0". An empty column 0 also counts as Ended.
        if (!noHolder) {
            result.outcome = Outcome::Found;
            // When the time zone column is filled, the start stamp gets a space and the zone name
            // appended. Otherwise the stamp stands alone.
            std::string started = c[9];
            if (!started.empty() && !c[10].empty())
                started += " " + c[10];
            result.Holder = {c[2], c[3], c[4], c[5], c[6], c[7], c[8], started};
            return result;
        }
        // Not in the snapshot: either the oldest active has moved on, or the
        // user sees only its own attachments, or nobody holds it.
        if (c[0].empty() || std::stoll(c[0]) > transaction)
            result.outcome = Outcome::Ended;
        else
            result.outcome = c[1] == "1" ? Outcome::NoAttachment : Outcome::NotVisible;
        return result;
    }

    const FbClientLibrary& fb_;
    isc_db_handle* database_;
    isc_tr_handle transaction_ = 0;
    isc_stmt_handle statement_ = 0;
};

} // namespace

// The single `?` is the transaction number that Run binds. The two NULL placeholders keep the row
// at 11 columns on servers that lack the client version column or session zones.
std::string HolderStatement(bool withClientVersion, bool withTimeZone) {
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
           "  t.mon$timestamp, " +
           (withTimeZone ? "rdb$get_context('SYSTEM', 'SESSION_TIMEZONE')" : "cast(null as varchar(1))") +
           "\n"
           "from mon$database d\n"
           "left join mon$transactions t on t.mon$transaction_id = ?\n"
           "left join mon$attachments a on a.mon$attachment_id = t.mon$attachment_id";
}

std::string TimestampText(const ISC_TIMESTAMP& stamp) {
    // Days since 17 November 1858, then the civil date by the usual
    // proleptic Gregorian arithmetic (days from 1 March 0000).
    const int64_t days = static_cast<int64_t>(stamp.timestamp_date) + 678881;
    // An era is 400 years, or 146097 days, and the shift for negative days keeps the division
    // rounding down. Traced for timestamp_date 0: days 678881, era 4, dayOfEra 94493, yearOfEra
    // 258, dayOfYear 261, monthIndex 8, which gives 1858-11-17.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Month index 0 is March, so indexes 10 and 11 are January and February of the next year,
    // which the year line adds back.
    const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    const uint32_t time = stamp.timestamp_time; // 1/10000 s since midnight
    char text[40];
    // The time splits into hours, minutes, seconds and ten-thousandths, so 450000000 prints as
    // 12:30:00.0000.
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02u:%02u:%02u.%04u", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), time / 36000000u,
                  time / 600000u % 60u, time / 10000u % 60u, time % 10000u);
    return text;
}

Outcome<std::string> ColumnText(const XSQLVAR& column) {
    // A NULL is recognised only when the column asked for an indicator (type bit 1), and Run sets
    // that bit on every output column.
    if ((column.sqltype & 1) && column.sqlind && *column.sqlind < 0)
        return std::string();
    const char* data = column.sqldata;
    const auto length = static_cast<size_t>(column.sqllen);
    switch (column.sqltype & ~1) {
    case SQL_TEXT: {
        size_t used = length;
        // CHAR values arrive padded with blanks to sqllen, so trailing blanks are cut, including
        // any that belonged to the value.
        while (used > 0 && data[used - 1] == ' ')
            --used;
        return std::string(data, used);
    }
    case SQL_VARYING: {
        // The 2-byte little-endian length that comes before the text is clamped to sqllen, so the
        // bytes 05 00 followed by "hello" give "hello".
        const size_t used = static_cast<unsigned char>(data[0]) | static_cast<unsigned char>(data[1]) << 8;
        return std::string(data + 2, used < length ? used : length);
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // Scaled integers (NUMERIC or DECIMAL) fall through to the failure below instead of
        // printing without their decimal point.
        if (column.sqlscale != 0)
            break;
        return std::to_string(ReadInteger(data, length));
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP stamp;
        std::memcpy(&stamp, data, sizeof stamp);
        return TimestampText(stamp);
    }
    }
    // Every type not handled above ends here.
    return Failed{"The holder look-up cannot read column " +
                  std::string(column.sqlname, static_cast<size_t>(column.sqlname_length)) + " of type " +
                  std::to_string(column.sqltype & ~1)};
}

HolderLookupResult LookUpHolder(const FbClientLibrary& fb, isc_db_handle* database, int64_t transaction) {
    // The statement object releases its transaction and statement when this function returns,
    // after the result has been moved out.
    LookupStatement statement(fb, database);
    Outcome<HolderLookupResult> found = statement.Run(transaction);
    if (found.Ok()) return std::move(found).Value();
    // A failed look-up still reports the transaction number, with the reason in Failure.
    HolderLookupResult result;
    result.Transaction = transaction;
    result.Failure = found.Why();
    return result;
}

} // namespace mirkal::firebird
