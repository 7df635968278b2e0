#include "FirebirdCounterSource.h"

#include <chrono>
#include <vector>

#include "Attachment.h"
#include "FbClientLibrary.h"
#include "FirebirdError.h"
#include "HeaderReport.h"
#include "HolderQuery.h"
#include "InfoReply.h"
#include "ParameterBlocks.h"

namespace mirkal::firebird {
namespace {

constexpr unsigned short kSqlDialect = 3;
constexpr int kTempTablesCounters = 5;
constexpr int kTempTablesColumns = kTempTablesCounters + 1; // and the sweep interval
constexpr size_t kServiceReplySize = 16384;

unsigned short CheckedLength(const std::string& text, const char* what) {
    if (text.size() > 32767)
        throw FirebirdError(std::string(what) + " is longer than 32767 bytes");
    return static_cast<unsigned short>(text.size());
}

void Check(const FbClientLibrary& fb, ISC_STATUS result, const ISC_STATUS* status) {
    if (result != 0)
        throw FirebirdError(fb.StatusText(status));
}

// The client library reports a server that took the connection and never
// answered as a rejected connection; a failure that came at the connect
// limit says so.
class ConnectWatch {
public:
    explicit ConnectWatch(const ConnectionSettings& c) : limit_(c.ConnectTimeout) {}
    std::string Note(ISC_STATUS result) const {
        const auto waited = std::chrono::steady_clock::now() - started_;
        if (result == 0 || waited < std::chrono::seconds(limit_) - std::chrono::milliseconds(500)) return "";
        return "\r\nNo answer from the server within the connect time limit of " + std::to_string(limit_) +
               " seconds (ConnectTimeout)";
    }

private:
    int32_t limit_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// Attaches within the connection's connect limit; the status of the call,
// since method 1 reports it as a number and method 2 as text, and the note
// of a connect limit reached.
ISC_STATUS AttachWithinLimit(const FbClientLibrary& fb, const ConnectionSettings& c, ISC_STATUS* status,
                             isc_db_handle* database, std::string& note) {
    const ConnectWatch watch(c);
    const ISC_STATUS result = AttachDatabase(fb, c, status, database, c.ConnectTimeout);
    note = watch.Note(result);
    return result;
}

// The transaction existence block of isc_start_multiple, which <ibase.h>
// does not declare.
struct TransactionExistenceBlock {
    isc_db_handle* database;
    long parameterLength;
    const char* parameters;
};

// Runs each sampling body, turning whatever escapes it into one error entry.
template <typename Body, typename Cleanup>
void Guarded(const ConnectionSettings& c, SamplingErrorSink& errors, Body body, Cleanup cleanup) {
    std::string failure;
    try {
        body();
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "Unknown failure";
    }
    cleanup();
    errors.SamplingFailed(SamplingFailureMessage(c, failure));
}

// Asks the hook whether this sampling starts an episode and, only then,
// runs the look-up and hands over what it found.
template <typename LookUp>
void AskHolder(HolderLookupHook* holder, const TCounterSample& s, LookUp lookUp) {
    if (!holder)
        return;
    if (const auto transaction = holder->HolderToLookUp(s))
        holder->HolderLookedUp(lookUp(*transaction));
}

} // namespace

FirebirdCounterSource::FirebirdCounterSource(const FbClientLibrary* library) : library_(library) {}

const FbClientLibrary& FirebirdCounterSource::Library() const {
    // Not cached in a member: samplings may run on more than one thread.
    const FbClientLibrary& library = library_ ? *library_ : FbClientLibrary::Instance();
    if (!library.IsLoaded())
        throw FirebirdError(library.LoadError());
    return library;
}

void FirebirdCounterSource::SampleByServicesApi(const ConnectionSettings& c, TCounterSample& s,
                                                SamplingErrorSink& e, HolderLookupHook* holder) {
    s = {};
    isc_svc_handle service = 0;
    const FbClientLibrary* fb = nullptr;
    Guarded(
        c, e,
        [&] {
            fb = &Library();
            ISC_STATUS_ARRAY status{};
            const std::string name = ServiceManagerName(c.ServerName);
            const std::string attach = ServiceAttachBlock(c.UserName, c.Password, c.ConnectTimeout);
            const ConnectWatch watch(c);
            const ISC_STATUS attached =
                fb->service_attach(status, CheckedLength(name, "Server name"), name.c_str(), &service,
                                   static_cast<unsigned short>(attach.size()), attach.data());
            if (attached != 0)
                throw FirebirdError(fb->StatusText(status) + watch.Note(attached));
            const std::string start = HeaderStatisticsStartBlock(c.DatabaseName);
            Check(*fb, fb->service_start(status, &service, nullptr, CheckedLength(start, "Database name"), start.data()),
                  status);

            const char request[] = {isc_info_svc_line};
            ReadHeaderReport(
                [&](unsigned char* reply, size_t size) {
                    Check(*fb,
                          fb->service_query(status, &service, nullptr, 0, nullptr, sizeof request, request,
                                            static_cast<unsigned short>(size), reinterpret_cast<char*>(reply)),
                          status);
                },
                kServiceReplySize, s);
            const ISC_STATUS detached = fb->service_detach(status, &service);
            service = 0;
            Check(*fb, detached, status);
            // The service manager has no SQL: a database attachment of its
            // own, made only when an episode starts.
            AskHolder(holder, s, [&](int64_t transaction) {
                isc_db_handle database = 0;
                ISC_STATUS_ARRAY attachStatus{};
                HolderLookupResult result;
                result.Transaction = transaction;
                if (AttachDatabase(*fb, c, attachStatus, &database, c.ConnectTimeout) != 0) {
                    result.Failure = fb->StatusText(attachStatus);
                    return result;
                }
                result = LookUpHolder(*fb, &database, transaction);
                fb->detach_database(attachStatus, &database);
                return result;
            });
        },
        [&] {
            if (service && fb) {
                ISC_STATUS_ARRAY status{};
                fb->service_detach(status, &service);
            }
        });
}

void FirebirdCounterSource::SampleByDatabaseInfo(const ConnectionSettings& c, TCounterSample& s,
                                                 SamplingErrorSink& e, HolderLookupHook* holder) {
    // Per call, not per source: samplings may run on more than one thread.
    std::vector<unsigned char> reply(kInfoReplySize, 0);
    s = {};
    isc_db_handle database = 0;
    const FbClientLibrary* fb = nullptr;
    Guarded(
        c, e,
        [&] {
            fb = &Library();
            ISC_STATUS_ARRAY status{};
            std::string note;
            const ISC_STATUS opened = AttachWithinLimit(*fb, c, status, &database, note);
            if (opened != 0) {
                // The attach's own code, as DBAs look it up, then the server's
                // text: which file and what was denied. No handle to detach.
                database = 0;
                std::string message = c.Title() + ", Database open error: " + std::to_string(opened) + note;
                if (const std::string text = fb->StatusText(status); !text.empty()) message += "\r\n" + text;
                e.SamplingFailed(message);
                return;
            }
            // A failed call leaves the reply zero-filled and the walk finds nothing.
            fb->database_info(status, &database, static_cast<short>(kDatabaseInfoItems.size()), kDatabaseInfoItems.data(),
                              static_cast<short>(reply.size()), reinterpret_cast<char*>(reply.data()));
            ApplyDatabaseInfoReply(reply.data(), reply.size(), s);
            AskHolder(holder, s, [&](int64_t transaction) { return LookUpHolder(*fb, &database, transaction); });
            fb->detach_database(status, &database);
            database = 0;
        },
        [&] {
            if (database && fb) {
                ISC_STATUS_ARRAY status{};
                fb->detach_database(status, &database);
            }
        });
}

void FirebirdCounterSource::SampleByTempTables(const ConnectionSettings& c, TCounterSample& s, SamplingErrorSink& e,
                                               HolderLookupHook*) {
    s = {};
    isc_db_handle database = 0;
    isc_tr_handle transaction = 0;
    isc_stmt_handle statement = 0;
    const FbClientLibrary* fb = nullptr;
    Guarded(
        c, e,
        [&] {
            fb = &Library();
            ISC_STATUS_ARRAY status{};
            std::string note;
            if (AttachWithinLimit(*fb, c, status, &database, note) != 0)
                throw FirebirdError(fb->StatusText(status) + note);

            TransactionExistenceBlock teb{&database, static_cast<long>(kTempTablesTransactionBlock.size()),
                        kTempTablesTransactionBlock.data()};
            Check(*fb, fb->start_multiple(status, &transaction, 1, &teb), status);
            Check(*fb, fb->dsql_allocate_statement(status, &database, &statement), status);

            std::vector<char> sqldaMemory(XSQLDA_LENGTH(kTempTablesColumns));
            auto* columns = reinterpret_cast<XSQLDA*>(sqldaMemory.data());
            columns->version = SQLDA_VERSION1;
            columns->sqln = kTempTablesColumns;
            // Tables without the sweep interval give the counters alone.
            if (fb->dsql_prepare(status, &transaction, &statement, 0, kTempTablesSweepStatement, kSqlDialect,
                                 columns) != 0)
                Check(*fb,
                      fb->dsql_prepare(status, &transaction, &statement, 0, kTempTablesStatement, kSqlDialect, columns),
                      status);
            if (columns->sqld != kTempTablesColumns && columns->sqld != kTempTablesCounters)
                throw FirebirdError("The statement returns " + std::to_string(columns->sqld) + " columns, not " +
                                    std::to_string(kTempTablesCounters));

            // Every column is read as a 64-bit integer; the engine converts.
            ISC_INT64 values[kTempTablesColumns] = {};
            short nulls[kTempTablesColumns] = {};
            for (int i = 0; i < columns->sqld; ++i) {
                XSQLVAR& column = columns->sqlvar[i];
                column.sqltype = SQL_INT64 | 1;
                column.sqlscale = 0;
                column.sqllen = sizeof(ISC_INT64);
                column.sqldata = reinterpret_cast<ISC_SCHAR*>(&values[i]);
                column.sqlind = &nulls[i];
            }
            Check(*fb, fb->dsql_execute(status, &transaction, &statement, SQLDA_VERSION1, nullptr), status);
            const ISC_STATUS fetched = fb->dsql_fetch(status, &statement, SQLDA_VERSION1, columns);
            if (fetched != 0 && fetched != 100)
                throw FirebirdError(fb->StatusText(status));
            if (fetched == 0) {
                int64_t* counters[kTempTablesColumns] = {&s.OldestInteresting, &s.OldestSnapshot, &s.OldestActive,
                                                         &s.NextTransaction,    &s.ActiveCount,    &s.SweepInterval};
                for (int i = 0; i < columns->sqld; ++i)
                    *counters[i] = nulls[i] < 0 ? 0 : values[i];
            }

            Check(*fb, fb->dsql_free_statement(status, &statement, DSQL_drop), status);
            statement = 0;
            Check(*fb, fb->commit_transaction(status, &transaction), status);
            transaction = 0;
            const ISC_STATUS detached = fb->detach_database(status, &database);
            database = 0;
            Check(*fb, detached, status);
        },
        [&] {
            if (!fb)
                return;
            ISC_STATUS_ARRAY status{};
            if (statement)
                fb->dsql_free_statement(status, &statement, DSQL_drop);
            if (transaction)
                fb->rollback_transaction(status, &transaction);
            if (database)
                fb->detach_database(status, &database);
        });
}

} // namespace mirkal::firebird
