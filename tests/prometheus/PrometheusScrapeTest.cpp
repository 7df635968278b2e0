// A real Prometheus scrapes the real collector while it samples the private
// Firebird server; what Prometheus stored must equal the daily log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/collector/CollectorProcess.h"
#include "tests/firebird/FirebirdTestServer.h"
#include "tests/support/LoopbackHttp.h"

using namespace mirkal::testing;
using namespace std::chrono_literals;

namespace {

// Prometheus on a free loopback port with its own configuration and storage
// in the test's home; stopped when the test ends, also when it fails.
class PrometheusServer {
public:
    PrometheusServer(const TempHome& home, int targetPort) : port_(FreeLoopbackPort()) {
        std::ofstream(home.File("prometheus.yml"))
            << "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
            << "rule_files:\n  - " << MIRKAL_ALERT_RULES << "\n"
            << "scrape_configs:\n  - job_name: mirkal\n    static_configs:\n"
            << "      - targets: ['127.0.0.1:" << targetPort << "']\n";
        std::vector<std::string> args = {PROMETHEUS_EXECUTABLE, "--config.file=" + home.File("prometheus.yml"),
                                         "--storage.tsdb.path=" + home.File("tsdb"),
                                         "--web.listen-address=127.0.0.1:" + std::to_string(port_),
                                         "--log.level=warn"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, home.File("prometheus.out").c_str(), O_WRONLY | O_CREAT, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PrometheusServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int waited = 0; waited < 10000; waited += 50) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            ::usleep(50000);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    PrometheusServer(const PrometheusServer&) = delete;
    PrometheusServer& operator=(const PrometheusServer&) = delete;

    // Ready, however long the machine takes; false once Prometheus has ended.
    bool WaitReady() {
        for (;; std::this_thread::sleep_for(200ms)) {
            if (HttpGet(port_, "/-/ready", 1000)) return true;
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0;
                return false;
            }
        }
    }
    // The value of the first series of an instant query, as Prometheus gives it.
    std::optional<std::string> Query(const std::string& expression) const {
        std::string encoded;
        for (unsigned char c : expression) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            encoded += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : escaped;
        }
        const auto body = HttpGet(port_, "/api/v1/query?query=" + encoded);
        if (!body) return std::nullopt;
        const size_t value = body->find("\"value\":[");
        const size_t open = value == std::string::npos ? value : body->find(",\"", value);
        const size_t close = open == std::string::npos ? open : body->find('"', open + 2);
        if (close == std::string::npos) return std::nullopt;
        return body->substr(open + 2, close - open - 2);
    }
    std::optional<std::string> Get(const std::string& path) const { return HttpGet(port_, path); }

private:
    int port_;
    pid_t pid_ = -1;
};

// The five counters of the log's last line, as text.
std::vector<std::string> LastLineCounters(const std::string& log) {
    std::vector<std::string> fields;
    const size_t end = log.rfind("\r\n");
    if (end == std::string::npos) return fields;
    const size_t start = log.rfind("\r\n", end - 1);
    std::istringstream line(log.substr(start == std::string::npos ? 0 : start + 2, end - (start + 2)));
    for (std::string field; std::getline(line, field, ',');) fields.push_back(field);
    if (!fields.empty()) fields.erase(fields.begin()); // the time
    return fields;
}

TEST(RealPrometheus, ScrapedCountersEqualTheDailyLogsLatestLine) {
    std::optional<FirebirdTestServer> server;
    MIRKAL_REQUIRE_TEST_SERVER(server);
    const std::string path = server->NewDatabasePath("scraped");
    const std::string connection = server->Connection(path).ConnectionString();
    CreateDatabase(connection, "SYSDBA", server->password);
    TestAttachment fixture(connection, "SYSDBA", server->password);
    fixture.Execute("create table activity (id integer)");
    fixture.HoldTransaction(); // the oldest active transaction stays behind
    const std::string gfix = "gfix -user SYSDBA -password " + server->password + " -h 5000 " + connection;
    ASSERT_EQ(std::system(gfix.c_str()), 0) << gfix;

    TempHome home;
    const int metricsPort = FreeLoopbackPort();
    home.WriteIni("[Common]\r\nMetricsAddress=127.0.0.1:" + std::to_string(metricsPort) + "\r\nDataPath=" +
                  home.Dir() + "\r\n[DB1]\r\nEnabled=1\r\nServerName=" + server->ServerName() +
                  "\r\nDatabaseName=" + path + "\r\nAccessMethod=1\r\nUserName=SYSDBA\r\nPassword=" +
                  server->password + "\r\n");
    const std::string logName = "localhost_" + std::filesystem::path(path).stem().string() + "_" + [] {
        char date[9];
        const std::time_t now = std::time(nullptr);
        std::strftime(date, sizeof date, "%Y%m%d", std::localtime(&now));
        return std::string(date);
    }() + ".tmd";
    {
        CollectorProcess mirkal(home, {"--interval", "1"});
        ASSERT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
        PrometheusServer prometheus(home, metricsPort);
        ASSERT_TRUE(prometheus.WaitReady()) << home.Read("prometheus.out");

        const std::string selector = "{job=\"mirkal\",database=\"" + path + "\"}";
        const char* names[] = {"mirkal_oldest_interesting_transaction", "mirkal_oldest_snapshot_transaction",
                               "mirkal_oldest_active_transaction", "mirkal_next_transaction",
                               "mirkal_active_transactions"};
        // Both sides settle within a few samplings and scrapes once the
        // database is idle.
        auto scrapedEqualsLog = [&] {
            std::vector<std::string> scraped;
            for (const char* name : names) scraped.push_back(prometheus.Query(name + selector).value_or("none"));
            const auto logged = LastLineCounters(home.Read(logName));
            return std::make_pair(scraped == logged && !logged.empty(), logged);
        };
        // Equal, and the next transaction beyond `after`; waited for however long
        // the machine takes (ctest's time limit ends a wait that never ends).
        auto waitForEqual = [&](long long after) {
            std::pair<bool, std::vector<std::string>> result;
            for (;; std::this_thread::sleep_for(500ms)) {
                result = scrapedEqualsLog();
                if (result.first && std::stoll(result.second[3]) > after) break;
            }
            return result;
        };
        // Paused, the collector writes no new line while Prometheus keeps
        // scraping the last values: both sides hold still to be compared.
        // A few samplings first: the log grows by two lines.
        auto samplingsThenPause = [&] {
            const auto lines = [&] {
                const std::string log = home.Exists(logName) ? home.Read(logName) : std::string();
                return std::count(log.begin(), log.end(), '\n');
            };
            const auto before = lines();
            while (lines() < before + 2) std::this_thread::sleep_for(100ms);
            mirkal.Signal(SIGUSR1);
            EXPECT_EQ(mirkal.NextMessage(), "STATUS=paused");
        };
        samplingsThenPause();
        const auto first = waitForEqual(0);
        ASSERT_TRUE(first.first) << "scraped values never matched the log: " << home.Read(logName);

        // New transactions: the next transaction climbs, the held one stays oldest active.
        for (int i = 0; i < 5; ++i) fixture.Execute("insert into activity values (" + std::to_string(i) + ")");
        mirkal.Signal(SIGUSR2);
        EXPECT_EQ(mirkal.NextMessage(), "STATUS=running");
        samplingsThenPause();
        const auto second = waitForEqual(std::stoll(first.second[3]));
        ASSERT_TRUE(second.first) << home.Read(logName);
        ASSERT_GT(std::stoll(second.second[3]), std::stoll(first.second[3])) << "the scrape followed the new transactions";
        EXPECT_EQ(second.second[2], first.second[2]);

        EXPECT_EQ(prometheus.Query("up{job=\"mirkal\"}"), "1");
        EXPECT_EQ(prometheus.Query("mirkal_last_sampling_success" + selector), "1");
        EXPECT_EQ(prometheus.Query("mirkal_sampling_failures_total" + selector), "0");
        EXPECT_EQ(prometheus.Query("mirkal_sweep_interval" + selector), "5000");
        // Prometheus loaded the shipped rules.
        const auto rules = prometheus.Get("/api/v1/rules");
        ASSERT_TRUE(rules);
        EXPECT_NE(rules->find("MirkalOldestActiveTransactionStuck"), std::string::npos) << *rules;
        EXPECT_EQ(rules->find("\"health\":\"err\""), std::string::npos) << *rules;

        mirkal.Signal(SIGTERM);
        EXPECT_EQ(mirkal.WaitForExit(10000), std::optional<int>(0));
    }
    fixture.DropDatabase();
}

// One byte that is not UTF-8 in a database name must not cost the scrape:
// Prometheus rejects a whole scrape for one such label value. The label
// shows the byte as its Latin-1 character; mirkal.log keeps the byte. (The
// client library cannot reach such a file here, so that database fails;
// its series are what matters.)
TEST(RealPrometheus, AnEightBitDatabaseNameCostsNoScrape) {
    const auto server = FirebirdTestServer::FromEnvironment();
    if (!server) GTEST_SKIP() << "No private Firebird server; scripts/test.sh starts one";
    const std::filesystem::path plain = server->NewDatabasePath("plain");
    CreateDatabase(server->Connection(plain.string()).ConnectionString(), "SYSDBA", server->password);
    const std::string eightBit = (plain.parent_path() / "caf\xE9.fdb").string();
    const std::string asLabel = (plain.parent_path() / "caf\xC3\xA9.fdb").string();

    TempHome home;
    const int metricsPort = FreeLoopbackPort();
    std::string ini = "[Common]\r\nSampleAllDatabases=1\r\nMetricsAddress=" + std::to_string(metricsPort) +
                      "\r\nDataPath=" + home.Dir() + "\r\n";
    int section = 0;
    for (const std::string& path : {plain.string(), eightBit})
        ini += "[DB" + std::to_string(++section) + "]\r\nEnabled=1\r\nServerName=" + server->ServerName() +
               "\r\nDatabaseName=" + path + "\r\nAccessMethod=1\r\nUserName=SYSDBA\r\nPassword=" + server->password +
               "\r\n";
    home.WriteIni(ini);
    {
        CollectorProcess mirkal(home, {"--interval", "1"});
        ASSERT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
        PrometheusServer prometheus(home, metricsPort);
        ASSERT_TRUE(prometheus.WaitReady()) << home.Read("prometheus.out");
        const std::string failing = "mirkal_sampling_failures_total{database=\"" + asLabel + "\"}";
        const std::string good = "mirkal_last_sampling_success{database=\"" + plain.string() + "\"}";
        std::optional<std::string> up, failures, goodSuccess;
        for (;; std::this_thread::sleep_for(500ms)) {
            up = prometheus.Query("up{job=\"mirkal\"}");
            failures = prometheus.Query(failing);
            goodSuccess = prometheus.Query(good);
            if (up == "1" && failures && *failures != "0" && goodSuccess == "1") break;
        }
        EXPECT_EQ(up, "1") << "the scrape was rejected";
        EXPECT_TRUE(failures && *failures != "0") << "no series of the 8-bit name";
        EXPECT_EQ(goodSuccess, "1") << "the other database was lost with it";
        mirkal.Signal(SIGTERM);
        EXPECT_EQ(mirkal.WaitForExit(10000), std::optional<int>(0));
    }
    EXPECT_NE(home.Read("mirkal.log").find(server->ServerName() + ", " + eightBit), std::string::npos)
        << "the entry keeps the byte";
    TestAttachment(server->Connection(plain.string()).ConnectionString(), "SYSDBA", server->password).DropDatabase();
}

} // namespace
