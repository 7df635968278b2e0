/*
 * Samples a database's transaction counters in three ways. The first reads the header statistics
 * through the services API, the second reads isc_database_info items, and the third runs an SQL
 * statement in a read transaction. Each sampling gets the client library through Library(),
 * attaches, fills a TCounterSample and releases every handle on every return path through
 * DatabaseHandle or OnReturn. Failures go through SamplingFailure, so the message names the
 * database, and they carry whatever counters were already read. The services and info samplings
 * may ask a HolderLookupHook whether to look up the transaction holder; the look-up runs only when
 * the hook names a transaction.
 */
#include "firebird/FirebirdCounterSource.h"

#include <chrono>
#include <vector>

#include "firebird/Attachment.h"
#include "firebird/FbClientLibrary.h"
#include "firebird/HeaderReport.h"
#include "firebird/HolderQuery.h"
#include "firebird/InfoReply.h"
#include "firebird/ParameterBlocks.h"

namespace mirkal::firebird {
namespace {

// The SQL dialect passed to each dsql_prepare.
constexpr unsigned short kSqlDialect = 3;
constexpr int kTempTablesCounters = 5;
// The statement returns five counters, or six when it also gives the sweep interval.
constexpr int kTempTablesColumns = kTempTablesCounters + 1; // and the sweep interval
// The buffer size handed to each service query.
constexpr size_t kServiceReplySize = 16384;

// A failed sampling's reading: its entry names the database first.
CounterReading SamplingFailure(const ConnectionSettings& c, const std::string& failure, TCounterSample read = {}) {
    // The optional read lets a failure after counters were read, such as a failed detach, still
    // carry them.
    return {Failed{SamplingFailureMessage(c, failure)}, read};
}

// Lengths go to the client as short or unsigned short, so each string is held to 32767 bytes.
std::string TooLong(const char* what) { return std::string(what) + " is longer than 32767 bytes"; }

// The client library reports a server that took the connection and never
// answered as a rejected connection; a failure that came at the connect
// limit says so.
class ConnectWatch {
public:
    explicit ConnectWatch(const ConnectionSettings& c) : limit_(c.ConnectTimeout) {}
    std::string Note(ISC_STATUS result) const {
        const auto waited = std::chrono::steady_clock::now() - started_;
        // A success, or a failure more than half a second before the limit, gets no note. With a
        // limit of 10 seconds, a failure after 9.6 s gets the note, and one after 3 s does not.
        if (result == 0 || waited < std::chrono::seconds(limit_) - std::chrono::milliseconds(500)) return "";
        return "\r\nNo answer from the server within the connect time limit of " + std::to_string(limit_) +
               " seconds (ConnectTimeout)";
    }

private:
    int32_t limit_;
    // The clock starts at construction, so the watch must be built just before the attach it
    // times.
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// Runs `release` when the sampling returns, on every path: each handle it
// releases is zero once the sampling has released it itself.
template <typename Release>
class OnReturn {
public:
    explicit OnReturn(Release release) : release_(std::move(release)) {}
    // Runs on every return path. Handles the sampling already released are zero by then and are
    // skipped.
    ~OnReturn() { release_(); }
    OnReturn(const OnReturn&) = delete;
    OnReturn& operator=(const OnReturn&) = delete;

private:
    Release release_;
};

// The transaction existence block of isc_start_multiple, which <ibase.h>
// does not declare.
struct TransactionExistenceBlock {
    isc_db_handle* database;
    long parameterLength;
    const char* parameters;
};

// Asks the hook whether this sampling starts an episode and, only then,
// runs the look-up and hands over what it found.
template <typename LookUp>
void AskHolder(HolderLookupHook* holder, const TCounterSample& s, LookUp lookUp) {
    if (!holder)
        return;
    // The hook returns a transaction only when this sample starts an episode. Otherwise no look-up
    // runs.
    if (const auto transaction = holder->HolderToLookUp(s))
        holder->HolderLookedUp(lookUp(*transaction));
}

} // namespace

FirebirdCounterSource::FirebirdCounterSource(const FbClientLibrary* library) : library_(library) {}

Outcome<const FbClientLibrary*> FirebirdCounterSource::Library() const {
    // Not cached in a member: samplings may run on more than one thread.
    const FbClientLibrary& library = library_ ? *library_ : FbClientLibrary::Instance();
    if (!library.IsLoaded())
        return Failed{library.LoadError()};
    return &library;
}

CounterReading FirebirdCounterSource::SampleByServicesApi(const ConnectionSettings& c, HolderLookupHook* holder) {
    const Outcome<const FbClientLibrary*> loaded = Library();
    if (!loaded.Ok())
        return SamplingFailure(c, loaded.Why());
    const FbClientLibrary& fb = *loaded.Value();
    const std::string name = ServiceManagerName(c.ServerName);
    const Outcome<std::string> attach = ServiceAttachBlock(c.UserName, c.Password, c.ConnectTimeout);
    if (!attach.Ok())
        return SamplingFailure(c, attach.Why());
    // The name's length goes to service_attach as an unsigned short.
    if (name.size() > 32767)
        return SamplingFailure(c, TooLong("Server name"));

    ISC_STATUS_ARRAY status{};
    isc_svc_handle service = 0;
    // Detaches only while still attached. The normal path zeroes service after its own detach.
    const OnReturn detach([&] {
        ISC_STATUS_ARRAY ignored{};
        if (service)
            fb.service_detach(ignored, &service);
    });
    // Built just before the attach so the note measures only that call.
    const ConnectWatch watch(c);
    const ISC_STATUS attached =
        fb.service_attach(status, static_cast<unsigned short>(name.size()), name.c_str(), &service,
                          static_cast<unsigned short>(attach.Value().size()), attach.Value().data());
    if (attached != 0)
        return SamplingFailure(c, fb.StatusText(status) + watch.Note(attached));
    const Outcome<std::string> start = HeaderStatisticsStartBlock(c.DatabaseName);
    if (!start.Ok())
        return SamplingFailure(c, start.Why());
    if (start.Value().size() > 32767)
        return SamplingFailure(c, TooLong("Database name"));
    // Starts the header statistics request whose text lines are read below.
    if (fb.service_start(status, &service, nullptr, static_cast<unsigned short>(start.Value().size()),
                         start.Value().data()) != 0)
        return SamplingFailure(c, fb.StatusText(status));

    const char request[] = {isc_info_svc_line};
    const CounterReading read = ReadHeaderReport(
        [&](unsigned char* reply, size_t size) -> Status {
            if (fb.service_query(status, &service, nullptr, 0, nullptr, sizeof request, request,
                                 static_cast<unsigned short>(size), reinterpret_cast<char*>(reply)) != 0)
                return Failed{fb.StatusText(status)};
            return {};
        },
        kServiceReplySize);
    if (!read.Ok())
        return SamplingFailure(c, read.Why(), read.Value());
    // Detached here rather than by OnReturn, so that the detach status can be reported. Zeroing
    // service keeps OnReturn from detaching again.
    const ISC_STATUS detached = fb.service_detach(status, &service);
    service = 0;
    if (detached != 0)
        return SamplingFailure(c, fb.StatusText(status), read.Value());
    // The service manager has no SQL: a database attachment of its own,
    // made only when an episode starts.
    AskHolder(holder, read.Value(), [&](int64_t transaction) {
        DatabaseHandle database(fb);
        ISC_STATUS_ARRAY attachStatus{};
        HolderLookupResult result;
        result.Transaction = transaction;
        const Outcome<ISC_STATUS> opened = AttachDatabase(fb, c, attachStatus, database.Get(), c.ConnectTimeout);
        // An Outcome that failed gives its reason; a non-zero status gives the client's text. The
        // handle detaches when the lambda returns.
        if (!opened.Ok() || opened.Value() != 0) {
            result.Failure = opened.Ok() ? fb.StatusText(attachStatus) : opened.Why();
            return result;
        }
        return LookUpHolder(fb, database.Get(), transaction);
    });
    return read;
}

CounterReading FirebirdCounterSource::SampleByDatabaseInfo(const ConnectionSettings& c, HolderLookupHook* holder) {
    const Outcome<const FbClientLibrary*> loaded = Library();
    if (!loaded.Ok())
        return SamplingFailure(c, loaded.Why());
    const FbClientLibrary& fb = *loaded.Value();
    ISC_STATUS_ARRAY status{};
    DatabaseHandle database(fb);
    const ConnectWatch watch(c);
    const Outcome<ISC_STATUS> opened = AttachDatabase(fb, c, status, database.Get(), c.ConnectTimeout);
    if (!opened.Ok())
        return SamplingFailure(c, opened.Why());
    if (opened.Value() != 0) {
        // The attach's own code, as DBAs look it up, then the server's
        // text: which file and what was denied.
        std::string message = c.Title() + ", Database open error: " + std::to_string(opened.Value()) +
                              watch.Note(opened.Value());
        // The server's text goes on its own line, and only when the client gave any.
        if (const std::string text = fb.StatusText(status); !text.empty()) message += "\r\n" + text;
        return Failed{message};
    }
    // Per call, not per source: samplings may run on more than one thread.
    // A failed call leaves the reply zero-filled and the walk finds nothing.
    std::vector<unsigned char> reply(kInfoReplySize, 0);
    fb.database_info(status, database.Get(), static_cast<short>(kDatabaseInfoItems.size()), kDatabaseInfoItems.data(),
                     static_cast<short>(reply.size()), reinterpret_cast<char*>(reply.data()));
    TCounterSample s;
    // Fills the sample from the reply. A reply that is all zeros leaves the sample at its
    // defaults.
    ApplyDatabaseInfoReply(reply.data(), reply.size(), s);
    // The look-up uses this same attachment, before the handle detaches at return.
    AskHolder(holder, s, [&](int64_t transaction) { return LookUpHolder(fb, database.Get(), transaction); });
    // The handle detaches in its destructor, and a detach failure is not reported here.
    return s;
}

CounterReading FirebirdCounterSource::SampleByTempTables(const ConnectionSettings& c, HolderLookupHook*) {
    const Outcome<const FbClientLibrary*> loaded = Library();
    if (!loaded.Ok())
        return SamplingFailure(c, loaded.Why());
    const FbClientLibrary& fb = *loaded.Value();
    ISC_STATUS_ARRAY status{};
    DatabaseHandle database(fb);
    isc_tr_handle transaction = 0;
    isc_stmt_handle statement = 0;
    // Before the database lets go: the statement, then the transaction.
    const OnReturn release([&] {
        ISC_STATUS_ARRAY ignored{};
        if (statement)
            fb.dsql_free_statement(ignored, &statement, DSQL_drop);
        if (transaction)
            fb.rollback_transaction(ignored, &transaction);
    });
    // Reports the current status text, with any counters already read.
    const auto failed = [&](TCounterSample read = {}) { return SamplingFailure(c, fb.StatusText(status), read); };

    const ConnectWatch watch(c);
    const Outcome<ISC_STATUS> opened = AttachDatabase(fb, c, status, database.Get(), c.ConnectTimeout);
    if (!opened.Ok())
        return SamplingFailure(c, opened.Why());
    if (opened.Value() != 0)
        return SamplingFailure(c, fb.StatusText(status) + watch.Note(opened.Value()));

    // One database with the transaction parameter block from kTempTablesTransactionBlock.
    TransactionExistenceBlock teb{database.Get(), static_cast<long>(kTempTablesTransactionBlock.size()),
                                  kTempTablesTransactionBlock.data()};
    // The transaction starts first, then the statement is allocated. On failure, OnReturn releases
    // whichever handle was set.
    if (fb.start_multiple(status, &transaction, 1, &teb) != 0 ||
        fb.dsql_allocate_statement(status, database.Get(), &statement) != 0)
        return failed();

    // Storage for an XSQLDA with six columns. sqln tells the prepare how many columns it may
    // describe.
    std::vector<char> sqldaMemory(XSQLDA_LENGTH(kTempTablesColumns));
    auto* columns = reinterpret_cast<XSQLDA*>(sqldaMemory.data());
    columns->version = SQLDA_VERSION1;
    columns->sqln = kTempTablesColumns;
    // Tables without the sweep interval give the counters alone.
    if (fb.dsql_prepare(status, &transaction, &statement, 0, kTempTablesSweepStatement, kSqlDialect, columns) != 0 &&
        fb.dsql_prepare(status, &transaction, &statement, 0, kTempTablesStatement, kSqlDialect, columns) != 0)
        return failed();
    // The prepare sets sqld to the statement's column count. Only 5 or 6 columns are accepted.
    if (columns->sqld != kTempTablesColumns && columns->sqld != kTempTablesCounters)
        return SamplingFailure(c, "The statement returns " + std::to_string(columns->sqld) + " columns, not " +
                                      std::to_string(kTempTablesCounters));

    // Every column is read as a 64-bit integer; the engine converts.
    ISC_INT64 values[kTempTablesColumns] = {};
    short nulls[kTempTablesColumns] = {};
    for (int i = 0; i < columns->sqld; ++i) {
        XSQLVAR& column = columns->sqlvar[i];
        // The low bit marks the column as nullable, so the engine sets sqlind for NULL values.
        column.sqltype = SQL_INT64 | 1;
        column.sqlscale = 0;
        column.sqllen = sizeof(ISC_INT64);
        column.sqldata = reinterpret_cast<ISC_SCHAR*>(&values[i]);
        column.sqlind = &nulls[i];
    }
    if (fb.dsql_execute(status, &transaction, &statement, SQLDA_VERSION1, nullptr) != 0)
        return failed();
    const ISC_STATUS fetched = fb.dsql_fetch(status, &statement, SQLDA_VERSION1, columns);
    // 100 means no row: the sample keeps its zero defaults.
    if (fetched != 0 && fetched != 100)
        return failed();
    TCounterSample s;
    if (fetched == 0) {
        // The column order maps onto these fields. With five columns SweepInterval is never
        // written.
        int64_t* counters[kTempTablesColumns] = {&s.OldestInteresting, &s.OldestSnapshot, &s.OldestActive,
                                                 &s.NextTransaction,    &s.ActiveCount,    &s.SweepInterval};
        for (int i = 0; i < columns->sqld; ++i)
            *counters[i] = nulls[i] < 0 ? 0 : values[i];
    }

    // Released in order with their status checked, each handle zeroed so OnReturn skips it.
    // Failures from here on still carry the counters.
    if (fb.dsql_free_statement(status, &statement, DSQL_drop) != 0)
        return failed(s);
    statement = 0;
    if (fb.commit_transaction(status, &transaction) != 0)
        return failed(s);
    transaction = 0;
    // Detach zeroes the handle whatever the result, so the destructor does not try again.
    if (database.Detach(status) != 0)
        return failed(s);
    return s;
}

} // namespace mirkal::firebird
