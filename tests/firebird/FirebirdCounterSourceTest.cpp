/*
 * Runs FirebirdCounterSource against a private Firebird test server and compares each access
 * method with a separate source: fbsvcmgr's header page output, the mon$ monitoring tables, or
 * hand-made tmp$ tables. Each test gets a fresh database, named after the test, with a
 * TestAttachment on an activity table. Every sample passes through RecordedFailures so the error
 * entries can be checked. Each test ends by checking that the source left no other attachment
 * behind, and one test drives the real service module for many ticks to look for leaks.
 */
#include <gtest/gtest.h>
#include <ibase.h>
#include <iberror.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>

#include "common/TransactionLog.h"
#include "firebird/FirebirdCounterSource.h"
#include "tests/collector/CollectorFakes.h"
#include "tests/collector/SamplerHarness.h"
#include "tests/firebird/FirebirdTestServer.h"
#include "tests/firebird/RecordedFailures.h"

using namespace mirkal;
using namespace mirkal::testing;
using mirkal::firebird::FirebirdCounterSource;

namespace {

// Each test gets a fresh database on the private server and drops it at the
// end, which also fails while any attachment to it is left open.
class FirebirdServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::optional<FirebirdTestServer> found;
        MIRKAL_REQUIRE_TEST_SERVER(found);
        server = *found;
        path = server.NewDatabasePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        connection = server.Connection(path);
        CreateDatabase(connection.ConnectionString(), "SYSDBA", server.password);
        fixture = std::make_unique<TestAttachment>(connection.ConnectionString(), "SYSDBA", server.password);
        fixture->Execute("create table activity (id integer)");
        // The five inserts move the transaction counters past their starting values.
        for (int i = 0; i < 5; ++i)
            fixture->Execute("insert into activity values (" + std::to_string(i) + ")");
    }
    void TearDown() override {
        // fixture is set only once the database exists, so a setup that ended early drops nothing.
        if (fixture) {
            EXPECT_NO_THROW(fixture->DropDatabase());
        }
    }

    // A method outside the three constants leaves s untouched.
    void Sample(int method, const ConnectionSettings& c, TCounterSample& s) {
        switch (method) {
        case kAccessServicesApi: s = errors.Keep(source.SampleByServicesApi(c)); break;
        case kAccessDatabaseInfo: s = errors.Keep(source.SampleByDatabaseInfo(c)); break;
        case kAccessTempTables: s = errors.Keep(source.SampleByTempTables(c)); break;
        }
    }

    // The four counters of the header page as fbsvcmgr prints them.
    std::map<std::string, int64_t> FbsvcmgrHeader() {
        const std::string command = "fbsvcmgr " + server.ServerName() + ":service_mgr user SYSDBA password " +
                                    server.password + " action_db_stats dbname " + path + " sts_hdr_pages";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        std::map<std::string, int64_t> values;
        // Picks the four header labels and the first number that follows each one.
        const std::regex counter(R"(^\s*(Oldest transaction|Oldest active|Oldest snapshot|Next transaction)\s+(\d+))");
        char line[512];
        // If popen fails the map stays empty, which the size check of 4 then catches.
        while (pipe && fgets(line, sizeof line, pipe.get())) {
            std::cmatch m;
            if (std::regex_search(line, m, counter))
                values[m[1]] = std::stoll(m[2]);
        }
        return values;
    }

    FirebirdTestServer server;
    std::string path;
    ConnectionSettings connection;
    std::unique_ptr<TestAttachment> fixture;
    FirebirdCounterSource source;
    RecordedFailures errors;
};

TEST_F(FirebirdServerTest, ServicesApiReadsTheHeaderPageAsFbsvcmgrDoes) {
    fixture->HoldTransaction(); // keeps the oldest active behind the next
    fixture->Execute("insert into activity values (99)");
    TCounterSample sample;
    sample = errors.Keep(source.SampleByServicesApi(connection));
    const auto header = FbsvcmgrHeader();

    // Comparing with an empty vector prints any entries if the check fails.
    ASSERT_EQ(errors.entries, std::vector<std::string>{});
    ASSERT_EQ(header.size(), 4u);
    EXPECT_GT(sample.OldestInteresting, 0);
    EXPECT_EQ(sample.OldestInteresting, header.at("Oldest transaction"));
    EXPECT_EQ(sample.OldestSnapshot, header.at("Oldest snapshot"));
    EXPECT_EQ(sample.OldestActive, header.at("Oldest active"));
    EXPECT_EQ(sample.NextTransaction, header.at("Next transaction"));
    EXPECT_LT(sample.OldestActive, sample.NextTransaction);
    // This method reports no count of open transactions, even while one is held.
    EXPECT_EQ(sample.ActiveCount, 0);
    EXPECT_EQ(fixture->OtherAttachments(), 0);
}

TEST_F(FirebirdServerTest, DatabaseInfoMatchesMonitoringAndCountsOpenTransactions) {
    TCounterSample idle;
    idle = errors.Keep(source.SampleByDatabaseInfo(connection));
    EXPECT_GT(idle.OldestInteresting, 0);
    EXPECT_EQ(idle.ActiveCount, 0);

    // Three open transactions on one attachment give the expected ActiveCount of 3.
    for (int i = 0; i < 3; ++i)
        fixture->HoldTransaction();
    // The monitoring snapshot is taken in the last held transaction; nothing
    // starts a transaction between it and the sample.
    const auto monitored = fixture->QueryRow(
        "select mon$oldest_transaction, mon$oldest_snapshot, mon$oldest_active, mon$next_transaction, "
        "(select count(*) from mon$transactions where mon$attachment_id = current_connection), mon$sweep_interval "
        "from mon$database",
        true);
    TCounterSample busy;
    busy = errors.Keep(source.SampleByDatabaseInfo(connection));

    EXPECT_EQ(errors.entries, std::vector<std::string>{});
    // The sixth field is the sweep interval that monitoring reports.
    EXPECT_EQ(busy, (TCounterSample{monitored[0], monitored[1], monitored[2], monitored[3], 3, monitored[5]}));
    EXPECT_EQ(monitored[4], 3);
    EXPECT_GT(busy.NextTransaction, idle.NextTransaction);
    EXPECT_EQ(fixture->OtherAttachments(), 0);
}

TEST_F(FirebirdServerTest, TempTablesReadWhatTheTablesHold) {
    // Only the columns the source reads are created. The next transaction is a bigint so that it
    // can hold 5000000000, which does not fit 32 bits.
    fixture->Execute("create table tmp$database (tmp$oldest_interesting integer, tmp$oldest_snapshot integer, "
                     "tmp$oldest_active integer, tmp$next_transaction bigint)");
    fixture->Execute("create table tmp$transactions (tmp$transaction_id bigint, tmp$state varchar(16))");
    fixture->Execute("insert into tmp$database values (1234, 1240, 1238, 5000000000)");
    for (const char* state : {"ACTIVE", "COMMITTED", "ACTIVE", "LIMBO", "ACTIVE"})
        fixture->Execute("insert into tmp$transactions values (1, '" + std::string(state) + "')");

    TCounterSample sample;
    sample = errors.Keep(source.SampleByTempTables(connection));

    EXPECT_EQ(errors.entries, std::vector<std::string>{});
    // Only the three ACTIVE rows of the five are counted. The sweep interval keeps its default
    // when the column is missing.
    EXPECT_EQ(sample, (TCounterSample{1234, 1240, 1238, 5000000000, 3}));

    // Tables that have the sweep interval give it too.
    fixture->Execute("alter table tmp$database add tmp$sweep_interval integer");
    fixture->Execute("update tmp$database set tmp$sweep_interval = 7000");
    sample = errors.Keep(source.SampleByTempTables(connection));
    EXPECT_EQ(errors.entries, std::vector<std::string>{});
    EXPECT_EQ(sample, (TCounterSample{1234, 1240, 1238, 5000000000, 3, 7000}));
    EXPECT_EQ(fixture->OtherAttachments(), 0);
}

TEST_F(FirebirdServerTest, ServicesApiAndDatabaseInfoReadTheDatabasesOwnSweepInterval) {
    // Never set (the report then has no line for it), set, and off.
    for (const int64_t interval : {int64_t{-1}, int64_t{5000}, int64_t{0}}) {
        SCOPED_TRACE("interval " + std::to_string(interval));
        // gfix -h sets the sweep interval. -1 leaves it as the database was created.
        if (interval >= 0) {
            const std::string gfix = "gfix -user SYSDBA -password " + server.password + " -h " +
                                     std::to_string(interval) + " " + connection.ConnectionString();
            ASSERT_EQ(std::system(gfix.c_str()), 0) << gfix;
        }
        // With the interval never set, both methods must report kDefaultSweepInterval.
        const int64_t expected = interval < 0 ? kDefaultSweepInterval : interval;
        for (int method : {kAccessServicesApi, kAccessDatabaseInfo}) {
            SCOPED_TRACE("AccessMethod " + std::to_string(method));
            TCounterSample sample;
            Sample(method, connection, sample);
            EXPECT_EQ(errors.entries, std::vector<std::string>{});
            EXPECT_GT(sample.NextTransaction, 0);
            EXPECT_EQ(sample.SweepInterval, expected);
        }
    }
}

// A loopback port that refuses connections: bound, never listening.
class RefusingPort {
public:
    RefusingPort() {
        // Binding to port 0 on loopback makes the system pick a free port, which getsockname then
        // reads back. With no listen call, connections to it are refused until the destructor
        // closes the socket.
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(socket_); }
    int Port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

struct FailureCase {
    const char* name;
    int method;
    std::function<void(ConnectionSettings&, int refusingPort)> breakConnection;
    // For the database information call the attach's code; otherwise a
    // piece of the server's message.
    ISC_STATUS openErrorCode;
    const char* messagePart;
};

const char* kWrongPassword = "Wrong-Pw7";
void WrongPassword(ConnectionSettings& c, int) { c.Password = kWrongPassword; }
// The server name takes the host/port form to reach the refusing port.
void ClosedPort(ConnectionSettings& c, int port) { c.ServerName = "localhost/" + std::to_string(port); }
void MissingDatabase(ConnectionSettings& c, int) { c.DatabaseName += ".missing"; }
void Unchanged(ConnectionSettings&, int) {}

// TempTablesMissing keeps the connection as it is. The fixture's database has no tmp$ tables, so
// the query fails on TMP$DATABASE.
const FailureCase kFailures[] = {
    {"WrongPasswordServicesApi", kAccessServicesApi, WrongPassword, 0, "user name and password are not defined"},
    {"WrongPasswordDatabaseInfo", kAccessDatabaseInfo, WrongPassword, isc_login, nullptr},
    {"WrongPasswordTempTables", kAccessTempTables, WrongPassword, 0, "user name and password are not defined"},
    {"ServerUnreachableServicesApi", kAccessServicesApi, ClosedPort, 0, "Unable to complete network request"},
    {"ServerUnreachableDatabaseInfo", kAccessDatabaseInfo, ClosedPort, isc_network_error, nullptr},
    {"ServerUnreachableTempTables", kAccessTempTables, ClosedPort, 0, "Unable to complete network request"},
    {"DatabaseMissingServicesApi", kAccessServicesApi, MissingDatabase, 0, ".missing"},
    {"DatabaseMissingDatabaseInfo", kAccessDatabaseInfo, MissingDatabase, isc_io_error, nullptr},
    {"DatabaseMissingTempTables", kAccessTempTables, MissingDatabase, 0, ".missing"},
    {"TempTablesMissing", kAccessTempTables, Unchanged, 0, "TMP$DATABASE"},
};

TEST_F(FirebirdServerTest, EachFailureGivesOneEntryAndLeavesNothingAttached) {
    RefusingPort refusing;
    for (const FailureCase& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        errors.entries.clear();
        ConnectionSettings broken = connection;
        failure.breakConnection(broken, refusing.Port());

        // The sample starts non-zero so the reset on failure shows.
        TCounterSample sample{1, 2, 3, 4, 5};
        Sample(failure.method, broken, sample);

        ASSERT_EQ(errors.entries.size(), 1u);
        const std::string& entry = errors.entries[0];
        if (failure.messagePart) {
            // The entry must begin with the connection's title line.
            EXPECT_EQ(entry.rfind(broken.Title() + "\r\n", 0), 0u) << entry;
            EXPECT_NE(entry.find(failure.messagePart), std::string::npos) << entry;
        } else {
            // The code on the first line, the server's reason on the next ones.
            const std::string first = broken.Title() + ", Database open error: " + std::to_string(failure.openErrorCode);
            EXPECT_EQ(entry.rfind(first + "\r\n", 0), 0u) << entry;
            // The extra 2 covers the \r\n, so some reason text must follow the first line.
            EXPECT_GT(entry.size(), first.size() + 2) << entry;
        }
        // Neither the real password nor the wrong one may appear in an entry.
        EXPECT_EQ(entry.find(server.password), std::string::npos) << entry;
        EXPECT_EQ(entry.find(kWrongPassword), std::string::npos) << entry;
        EXPECT_EQ(sample, TCounterSample{});
        EXPECT_EQ(fixture->OtherAttachments(), 0);
    }
}

// The real service module over the real source, ticking on a fast test
// clock: every tick attaches and detaches, and nothing piles up.
TEST_F(FirebirdServerTest, ManyTicksLeakNeitherDescriptorsNorAttachments) {
    for (int method : {kAccessServicesApi, kAccessDatabaseInfo, kAccessTempTables}) {
        SCOPED_TRACE("AccessMethod " + std::to_string(method));
        TempHome home;
        // MaxErrors is set high enough that the failing temp table run is not cut short at its 151
        // entries.
        home.WriteIni("[Common]\r\nDataPath=" + home.Dir() + "\r\nMaxErrors=1000\r\n[DB1]\r\nEnabled=1\r\nServerName=" +
                      connection.ServerName + "\r\nDatabaseName=" + connection.DatabaseName +
                      "\r\nAccessMethod=" + std::to_string(method) + "\r\nUserName=SYSDBA\r\nPassword=" + server.password +
                      "\r\nLogInterval=60\r\n");
        FakeClock clock;
        FakeTimer timer;
        StampFormat stamps{"%d.%m.%Y", "%H:%M:%S"};
        InlineSamplingRunner runner;
        SamplerHarness service(clock, timer, source, runner, home.Dir(), stamps);
        service.ServiceStart();
        clock.At(0, 0);
        service->TMTimer(); // the client library opens its own files once
        const int descriptors = OpenFileDescriptors();

        constexpr int kTicks = 150;
        for (int tick = 1; tick <= kTicks; ++tick) {
            // Tick 61, for example, sets At(1, 1). Each TMTimer call samples once.
            clock.At(tick / 60, tick % 60);
            service->TMTimer();
        }
        // The descriptor count after 150 further ticks must equal the count after the first tick.
        EXPECT_EQ(OpenFileDescriptors(), descriptors);
        service.ServiceStop();

        EXPECT_EQ(fixture->OtherAttachments(), 0);
        if (method == kAccessTempTables) {
            // No tmp$ tables here: the failing path, one entry per tick.
            EXPECT_EQ(service->ErrorCount(), kTicks + 1);
        } else {
            EXPECT_EQ(service->ErrorCount(), 0) << home.Read("mirkal.log");
            const std::string log =
                home.Read(TransactionLogFileName("", connection.ServerName, connection.DatabaseName, 2012, 3, 1, "tmd"));
            // One line per sample, the first tick included, in the log for this server and
            // database.
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), kTicks + 1);
        }
    }
}

} // namespace
