// Who holds the oldest active transaction, against the private server: an
// isql-fb child of the test holds it while other attachments commit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "collector/HolderWatch.h"
#include "firebird/FbClientLibrary.h"
#include "firebird/FirebirdCounterSource.h"
#include "tests/collector/CollectorFakes.h"
#include "tests/collector/SamplerHarness.h"
#include "tests/firebird/FirebirdTestServer.h"
#include "tests/firebird/RecordedFailures.h"

using namespace mirkal;
using namespace mirkal::testing;
using mirkal::firebird::FbClientLibrary;
using mirkal::firebird::FirebirdCounterSource;

namespace {

// isql-fb attached to a database, reading statements from a pipe; it goes
// with its stdin closed, and is killed if it does not end within seconds.
class IsqlProcess {
public:
    // Forks a child wired with two pipes. fds feeds statements to isql-fb's stdin and errors
    // carries its stderr back, while stdout goes to /dev/null. The credentials travel in ISC_USER
    // and ISC_PASSWORD in the child's environment only. If execlp fails the child exits with 127,
    // which Run sees as end of file.
    IsqlProcess(const std::string& connectionString, const std::string& user, const std::string& password) {
        int fds[2];
        int errors[2];
        if (::pipe(fds) != 0 || ::pipe(errors) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[0], STDIN_FILENO);
            // Its query output is of no interest; its errors tell how far it got.
            if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) ::dup2(null, STDOUT_FILENO);
            ::dup2(errors[1], STDERR_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::close(errors[0]);
            ::close(errors[1]);
            ::setenv("ISC_USER", user.c_str(), 1);
            ::setenv("ISC_PASSWORD", password.c_str(), 1);
            ::execlp("isql-fb", "isql-fb", "-q", connectionString.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[0]);
        ::close(errors[1]);
        // The parent keeps only the write end of stdin and the read end of stderr. Closing the
        // other ends lets each side see end of file when the other goes.
        input_ = fds[1];
        errors_ = errors[0];
    }
    // Closing the input ends isql-fb's script so it can quit by itself. The parent polls up to 100
    // times at 50 ms, about five seconds, before SIGKILL and a blocking waitpid, so no zombie is
    // left.
    ~IsqlProcess() {
        ::close(input_);
        ::close(errors_);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would close the same descriptors and reap the same child twice.
    IsqlProcess(const IsqlProcess&) = delete;
    IsqlProcess& operator=(const IsqlProcess&) = delete;

    void Send(const std::string& statements) {
        // A short write counts as failure; there is no retry.
        if (::write(input_, statements.data(), statements.size()) != static_cast<ssize_t>(statements.size()))
            throw std::runtime_error("isql-fb does not read");
    }
    // Sends the statements, then one that fails on an unknown table named
    // by the marker, and waits until isql-fb reports that failure on its
    // unbuffered stderr: everything before it has run by then.
    void Run(const std::string& statements, const std::string& marker) {
        Send(statements + "select * from " + marker + ";\n");
        std::string said;
        char buffer[512];
        // The output is matched on an uppercased copy, so the case the error message gives the
        // table name does not matter. Callers pass uppercase markers. EINTR retries; end of file
        // or an error throws with what was read so far.
        while (said.find(marker) == std::string::npos) {
            const ssize_t n = ::read(errors_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error("isql-fb ended before " + marker + ": " + said);
            for (ssize_t i = 0; i < n; ++i) said += static_cast<char>(std::toupper(static_cast<unsigned char>(buffer[i])));
        }
    }
    // HeldBy matches this against mon$remote_pid.
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int errors_ = -1;
};

class HolderLookupTest : public ::testing::Test {
protected:
    // The macro may end the test early when no private server is found. Each test gets its own
    // database named after the test, created and then attached as SYSDBA, with the activity table
    // the inserts use.
    void SetUp() override {
        std::optional<FirebirdTestServer> found;
        MIRKAL_REQUIRE_TEST_SERVER(found);
        server = *found;
        path = server.NewDatabasePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        connection = server.Connection(path);
        CreateDatabase(connection.ConnectionString(), "SYSDBA", server.password);
        fixture = std::make_unique<TestAttachment>(connection.ConnectionString(), "SYSDBA", server.password);
        fixture->Execute("create table activity (id integer)");
    }
    void TearDown() override {
        // Only drops the database when SetUp got as far as attaching.
        if (fixture) {
            EXPECT_NO_THROW(fixture->DropDatabase());
        }
    }

    // The transaction in which the process has inserted, as SYSDBA sees it;
    // 0 while there is none yet.
    int64_t HeldBy(pid_t pid) {
        // Takes the newest transaction that has inserted rows, among attachments whose remote pid
        // is the process. A transaction that has only started is therefore not counted.
        return fixture->QueryRow("select max(t.mon$transaction_id) from mon$transactions t join mon$attachments a "
                                 "on a.mon$attachment_id = t.mon$attachment_id join mon$record_stats r "
                                 "on r.mon$stat_id = t.mon$stat_id where r.mon$record_inserts > 0 and "
                                 "a.mon$remote_pid = " + std::to_string(pid))[0];
    }
    int64_t TransactionOf(pid_t pid) {
        const int64_t held = HeldBy(pid);
        // Stops the test instead of watching transaction 0.
        if (held == 0) throw std::runtime_error("isql-fb holds no transaction");
        return held;
    }
    // One insert through the fixture's attachment, the activity BusyTicks pairs with each sample.
    void Commit() { fixture->Execute("insert into activity values (1)"); }

    void StartService(SamplerHarness& service, int method, const std::string& user, const std::string& password,
                      int lookupAfter) {
        // CRLF INI lines. DataPath points at the temporary home so mirkal.log lands where the
        // tests read it. HolderLookupAfter is passed through as given.
        home.WriteIni("[Common]\r\nDataPath=" + home.Dir() + "\r\n[DB1]\r\nEnabled=1\r\nServerName=" +
                      connection.ServerName + "\r\nDatabaseName=" + path + "\r\nAccessMethod=" +
                      std::to_string(method) + "\r\nUserName=" + user + "\r\nPassword=" + password +
                      "\r\nHolderLookupAfter=" + std::to_string(lookupAfter) + "\r\n");
        service.ServiceStart();
    }
    // Commits and samples, as a busy database under the collector.
    void BusyTicks(SamplerHarness& service, int ticks) {
        for (int i = 0; i < ticks; ++i) {
            Commit();
            service->TMTimer();
        }
    }
    // How long ago the entry's transaction start was: its wall time read in
    // the zone it names, or in this process's zone when it names none (as
    // Firebird 3 does, whose server runs in the same zone). Empty when the
    // entry has no stamp, or Firebird 4's has no zone.
    std::optional<long> StartedSecondsAgo(const std::string& log) {
        std::smatch m;
        const std::regex stamp(
            R"(Transaction started: (\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.\d{4}( ([^ \r]+))?\r\n)");
        // Group 8 is the zone name. The stamp is rejected when its zone is present on a pre-4
        // server, or absent on a Firebird 4 or later server.
        if (!std::regex_search(log, m, stamp) || m[8].matched != (server.major >= 4)) return std::nullopt;
        std::tm wall{};
        wall.tm_year = std::stoi(m[1]) - 1900;
        wall.tm_mon = std::stoi(m[2]) - 1;
        wall.tm_mday = std::stoi(m[3]);
        wall.tm_hour = std::stoi(m[4]);
        wall.tm_min = std::stoi(m[5]);
        wall.tm_sec = std::stoi(m[6]);
        // -1 lets mktime work out daylight saving for that date in the chosen zone.
        wall.tm_isdst = -1;
        // TZ is saved, switched to the stamp's zone for mktime, then restored or unset. tzset is
        // called after each change so the rest of the process keeps its own zone.
        const char* own = std::getenv("TZ");
        const std::string ownZone = own ? own : "";
        if (m[8].matched) ::setenv("TZ", m[8].str().c_str(), 1);
        ::tzset();
        const std::time_t at = std::mktime(&wall);
        if (own) ::setenv("TZ", ownZone.c_str(), 1); else ::unsetenv("TZ");
        ::tzset();
        // Positive means the stamp lies in the past; the test accepts up to 600 seconds either
        // way.
        return static_cast<long>(std::time(nullptr) - at);
    }
    size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        // Searching again from at + 1 also counts overlapping occurrences.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    FirebirdTestServer server;
    std::string path;
    ConnectionSettings connection;
    std::unique_ptr<TestAttachment> fixture;
    TempHome home;
    // The harness is driven through these fakes, so samples happen only when BusyTicks calls
    // TMTimer.
    FakeClock clock;
    FakeTimer timer;
    // Day.month.year dates and 24-hour times for the log stamps.
    StampFormat stamps{"%d.%m.%Y", "%H:%M:%S"};
    FirebirdCounterSource source;
    InlineSamplingRunner runner;
};

TEST_F(HolderLookupTest, TheEntryNamesTheIsqlProcessOncePerEpisode) {
    for (int method : {kAccessDatabaseInfo, kAccessServicesApi}) {
        SCOPED_TRACE("AccessMethod " + std::to_string(method));
        // Clears the previous access method's entries so the counts below start from zero.
        std::filesystem::remove(home.File("mirkal.log"));
        IsqlProcess isql(connection.ConnectionString(), "SYSDBA", server.password);
        isql.Run("set transaction;\ninsert into activity values (2);\n", "INSERTED_2");
        const int64_t first = TransactionOf(isql.Pid());

        SamplerHarness service(clock, timer, source, runner, home.Dir(), stamps);
        // A lookup after 2 ticks; the 6 ticks that follow are enough to trigger it more than once
        // if it repeated.
        StartService(service, method, "SYSDBA", server.password, 2);
        BusyTicks(service, 6);
        std::string log = home.Read("mirkal.log");
        // Six ticks of a stuck oldest active still give one entry: a single report per episode.
        EXPECT_EQ(Count(log, "Oldest active transaction " + std::to_string(first) + " has not moved"), 1u) << log;
        EXPECT_NE(log.find("Remote process: /usr/bin/isql-fb\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Remote pid: " + std::to_string(isql.Pid()) + "\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("User: SYSDBA\r\n"), std::string::npos) << log;
        // In the server's time, which Firebird 4 (in a zone of its own)
        // also names: read back in that zone it is now.
        const auto started = StartedSecondsAgo(log);
        ASSERT_TRUE(started) << log;
        EXPECT_LT(std::abs(*started), 600) << log;
        EXPECT_EQ(service->ErrorCount(), 0);

        // The holder commits and starts another transaction, which sticks too.
        isql.Run("commit;\nset transaction;\ninsert into activity values (3);\n", "INSERTED_3");
        const int64_t second = TransactionOf(isql.Pid());
        ASSERT_NE(second, first);
        BusyTicks(service, 6);
        log = home.Read("mirkal.log");
        // Two entries in all: one per held transaction.
        EXPECT_EQ(Count(log, "has not moved"), 2u) << log;
        EXPECT_EQ(Count(log, "Oldest active transaction " + std::to_string(second) + " has not moved"), 1u) << log;
        service.ServiceStop();
        // The fixture does not count itself, so 1 is isql-fb alone.
        EXPECT_EQ(fixture->OtherAttachments(), 1) << "only isql-fb; the look-up left nothing attached";
    }
}

TEST_F(HolderLookupTest, AUserWhoMaySeeOnlyItsOwnAttachmentsGetsTheExplanation) {
    // Names and password derive from the pid so concurrent runs do not collide. DropUser's
    // destructor removes the user when the test leaves, including through an exception from
    // TransactionOf.
    const std::string user = "MIRKAL_WATCHER_" + std::to_string(::getpid());
    const std::string password = "w" + std::to_string(::getpid());
    fixture->Execute("create user " + user + " password '" + password + "'");
    struct DropUser {
        TestAttachment& fixture;
        std::string user;
        ~DropUser() { fixture.Execute("drop user " + user); }
    } dropUser{*fixture, user};

    IsqlProcess isql(connection.ConnectionString(), "SYSDBA", server.password);
    isql.Run("set transaction;\ninsert into activity values (2);\n", "INSERTED_2");
    const int64_t held = TransactionOf(isql.Pid());
    SamplerHarness service(clock, timer, source, runner, home.Dir(), stamps);
    // A non-privileged user with lookup after one tick.
    StartService(service, kAccessDatabaseInfo, user, password, 1);
    BusyTicks(service, 4);
    service.ServiceStop();
    const std::string log = home.Read("mirkal.log");
    EXPECT_EQ(Count(log, "Oldest active transaction " + std::to_string(held) + " has not moved"), 1u) << log;
    EXPECT_EQ(Count(log, "the monitoring user " + user + " lacks the right to see other attachments"), 1u) << log;
    // The monitoring user cannot see the holder's attachment, so nothing about isql-fb reaches the
    // log.
    EXPECT_EQ(log.find("isql"), std::string::npos) << log;
    EXPECT_EQ(service->ErrorCount(), 0);
}

// Counts the calls into the client library that a sampling makes.
int g_calls[8];
// Original function pointers, indexed by the same Id as g_calls; ids 0 to 7 are used below.
void* g_real[8];
template <int Id, typename R, typename... A>
R Counted(A... a) {
    ++g_calls[Id];
    return reinterpret_cast<R (*)(A...)>(g_real[Id])(a...);
}
template <int Id, typename R, typename... A>
void CountCalls(R (*&slot)(A...)) {
    g_real[Id] = reinterpret_cast<void*>(slot);
    slot = &Counted<Id, R, A...>;
}
int Calls() {
    int total = 0;
    for (int n : g_calls) total += n;
    return total;
}

// A hook that asks for a look-up on request only.
class AskingHook : public HolderLookupHook {
public:
    // With ask unset HolderToLookUp declines every sample. With it set it asks about the sample's
    // oldest active transaction. Each result reaching HolderLookedUp is kept for inspection.
    bool ask = false;
    std::vector<HolderLookupResult> answers;
    std::optional<int64_t> HolderToLookUp(const TCounterSample& s) override {
        return ask ? std::optional<int64_t>(s.OldestActive) : std::nullopt;
    }
    void HolderLookedUp(const HolderLookupResult& r) override { answers.push_back(r); }
};

TEST_F(HolderLookupTest, OutsideAnEpisodeASamplingMakesNoCallMoreThanWithoutTheHook) {
    // The counters are installed before the source is built on this library, so every call it
    // makes is counted.
    std::unique_ptr<FbClientLibrary> library = FbClientLibrary::Load(FbClientLibrary::DefaultCandidates());
    ASSERT_TRUE(library->IsLoaded());
    CountCalls<0>(library->attach_database);
    CountCalls<1>(library->start_multiple);
    CountCalls<2>(library->dsql_prepare);
    CountCalls<3>(library->dsql_execute);
    CountCalls<4>(library->dsql_execute_immediate);
    CountCalls<5>(library->database_info);
    CountCalls<6>(library->detach_database);
    CountCalls<7>(library->service_attach);
    FirebirdCounterSource counted(library.get());
    RecordedFailures errors;
    AskingHook hook;

    for (int method : {kAccessDatabaseInfo, kAccessServicesApi}) {
        SCOPED_TRACE("AccessMethod " + std::to_string(method));
        // Returns how many counted calls one sampling made; errors.Keep records any failure for
        // the final check.
        auto sample = [&](HolderLookupHook* h) {
            const int before = Calls();
            TCounterSample s;
            if (method == kAccessDatabaseInfo)
                s = errors.Keep(counted.SampleByDatabaseInfo(connection, h));
            else
                s = errors.Keep(counted.SampleByServicesApi(connection, h));
            return Calls() - before;
        };
        const int bare = sample(nullptr);
        // A hook that declines must cost no call beyond the bare sampling.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(sample(&hook), bare);
        hook.ask = true;
        const int lookingUp = sample(&hook);
        hook.ask = false;
        // Method 1: a transaction, the time limit, a prepare, an execute; method
        // 0 also its own attach and detach.
        EXPECT_GE(lookingUp - bare, method == kAccessDatabaseInfo ? 4 : 6);
        // One lookup was asked for, so exactly one result must come back. Its Failure text is
        // shown if the outcome differs.
        ASSERT_EQ(hook.answers.size(), 1u);
        EXPECT_EQ(hook.answers[0].outcome, HolderLookupResult::Outcome::Ended) << hook.answers[0].Failure;
        hook.answers.clear();
        // After the lookup the sampling returns to the bare call count.
        EXPECT_EQ(sample(&hook), bare);
    }
    EXPECT_TRUE(errors.entries.empty());
    // No attachment stays open after either access method.
    EXPECT_EQ(fixture->OtherAttachments(), 0);
}

} // namespace
