// The real collector's metrics endpoint and error accounting, seen from
// outside: idle connections, the listening address, a sampling that hangs.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/collector/CollectorProcess.h"
#include "tests/support/LoopbackHttp.h"
#include "tests/support/SilentServer.h"

namespace {

using namespace mirkal::testing;
using namespace std::chrono_literals;

// The value of one series in a scrape, or nothing.
std::optional<double> ValueIn(const std::string& scrape, const std::string& name) {
    const size_t at = scrape.find("\n" + name + "{");
    if (at == std::string::npos) return std::nullopt;
    const size_t space = scrape.find("} ", at);
    return std::stod(scrape.substr(space + 2));
}

// The scrape once the endpoint answers, within a generous limit.
std::optional<std::string> ScrapeWhenUp(int port) {
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(100ms))
        if (auto body = HttpGet(port, "/metrics", 1000)) return body;
    return std::nullopt;
}

int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
}

std::string MetricsIni(const std::string& address, const std::string& databases = "") {
    return "[Common]\r\nMetricsAddress=" + address + "\r\n" + databases;
}

// Fifty connections that send nothing, or half a request, never take the
// endpoint from a scrape.
TEST(CollectorEndpoint, FiftyIdleOrSlowConnectionsDoNotBlindTheScrape) {
    TempHome home;
    const int port = FreeLoopbackPort();
    home.WriteIni(MetricsIni("127.0.0.1:" + std::to_string(port)));
    CollectorProcess mirkal(home, {});
    ASSERT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
    ASSERT_TRUE(ScrapeWhenUp(port));
    std::vector<int> idle;
    for (int i = 0; i < 50; ++i) {
        idle.push_back(ConnectTo(port));
        if (i % 2) ::send(idle.back(), "GET /metr", 9, MSG_NOSIGNAL);
    }
    std::this_thread::sleep_for(200ms); // all of them reach the server first
    // Before, two workers held by idle connections kept a scrape out for 30 s.
    EXPECT_TRUE(HttpGet(port, "/metrics", 10000)) << "the scrape waited behind the idle connections";
    for (int fd : idle) ::close(fd);
    mirkal.Signal(SIGTERM);
    EXPECT_EQ(mirkal.WaitForExit(10000), std::optional<int>(0));
}

// A bare port is served on loopback only; an address that cannot be served
// says why, and the collector samples on without it.
TEST(CollectorEndpoint, ABarePortIsLoopbackAndAnAddressThatCannotBeServedSaysWhy) {
    const int port = FreeLoopbackPort();
    {
        TempHome home;
        home.WriteIni(MetricsIni(std::to_string(port)));
        CollectorProcess mirkal(home, {});
        ASSERT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
        ASSERT_TRUE(ScrapeWhenUp(port));
        // 127.0.0.2 is loopback too, but not the address listened on.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in other{};
        other.sin_family = AF_INET;
        other.sin_addr.s_addr = htonl(0x7F000002);
        other.sin_port = htons(static_cast<uint16_t>(port));
        EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&other), sizeof other), 0) << "listening beyond loopback";
        ::close(fd);

        struct Row { std::string address; std::string why; };
        const Row rows[] = {
            {std::to_string(port), "cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use"},
            {"65536", "\"65536\" is not a valid port"},
            {"::1:9174", "write an IPv6 address in brackets with the port after them, as [::1]:9174"},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.address);
            TempHome other;
            other.WriteIni(MetricsIni(row.address));
            CollectorProcess second(other, {});
            EXPECT_EQ(second.NextMessage(), "READY=1\nSTATUS=running") << "it samples without the endpoint";
            second.Signal(SIGTERM);
            EXPECT_EQ(second.WaitForExit(10000), std::optional<int>(0));
            const std::string expected = "Cannot serve metrics on \"" + row.address + "\": ";
            EXPECT_NE(other.Read("stderr.txt").find(expected), std::string::npos) << other.Read("stderr.txt");
            EXPECT_NE(other.Read("stderr.txt").find(row.why), std::string::npos) << other.Read("stderr.txt");
            EXPECT_NE(other.Read("mirkal.log").find(row.why), std::string::npos) << other.Read("mirkal.log");
            EXPECT_EQ(other.Read("stderr.txt").find("null context"), std::string::npos);
        }
        mirkal.Signal(SIGTERM);
        EXPECT_EQ(mirkal.WaitForExit(10000), std::optional<int>(0));
    }
}

size_t EntriesIn(const std::string& log) {
    size_t entries = 0;
    for (size_t at = 0; (at = log.find("\r\n\r\n", at)) != std::string::npos; at += 4) ++entries;
    return entries;
}

// A sampling that the silent server holds for three seconds spans three
// one-second ticks: one failure, one entry, counted once by the metric.
TEST(CollectorEndpoint, AHeldSamplingIsOneFailureInTheLogAndTheMetricAlike) {
    SilentServer silent;
    TempHome home;
    const int port = FreeLoopbackPort();
    home.WriteIni("[Common]\r\nConnectTimeout=3\r\nMetricsAddress=" + std::to_string(port) +
                  "\r\n[DB1]\r\nEnabled=1\r\nServerName=" + silent.ServerName() +
                  "\r\nDatabaseName=/silent.fdb\r\nAccessMethod=1\r\nPassword=pw\r\n");
    CollectorProcess mirkal(home, {"--interval", "1"});
    ASSERT_EQ(mirkal.NextMessage(), "READY=1\nSTATUS=running");
    // Two samplings, each held by the silent server until the connect limit.
    std::optional<double> failures;
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(200ms)) {
        silent.Accept(0);
        const auto scrape = HttpGet(port, "/metrics", 2000);
        failures = scrape ? ValueIn(*scrape, "mirkal_sampling_failures_total") : std::nullopt;
        if (failures && *failures >= 2) break;
    }
    mirkal.Signal(SIGUSR1);
    EXPECT_EQ(mirkal.NextMessage(), "STATUS=paused");
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(failures && *failures >= 2) << home.Read("mirkal.log");
    // Paused: nothing more comes; the metric and the log agree.
    const auto scrape = HttpGet(port, "/metrics", 5000);
    ASSERT_TRUE(scrape);
    const std::string log = home.Read("mirkal.log");
    EXPECT_EQ(ValueIn(*scrape, "mirkal_sampling_failures_total"), static_cast<double>(EntriesIn(log))) << log;
    EXPECT_EQ(log.find("has not ended"), std::string::npos) << log;
    mirkal.Signal(SIGTERM);
    EXPECT_EQ(mirkal.WaitForExit(10000), std::optional<int>(0));
}

} // namespace
