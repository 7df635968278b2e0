/*
 * Checks the Prometheus text that PrometheusMetrics serves over HTTP on a free loopback port, and
 * how metrics addresses are parsed, checked and refused. The metrics tests feed events through
 * DatabaseMonitored, SamplingEnded and the holder calls, then scrape /metrics and read single
 * series by their exact name and label text. The address tests call ParseMetricsAddress and
 * WhyNotBindable directly, and they also build PrometheusMetrics on addresses it cannot serve and
 * read the runtime_error it throws.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>

#include "collector/metrics/MetricsAddress.h"
#include "collector/metrics/PrometheusMetrics.h"
#include "tests/support/LoopbackHttp.h"

using namespace mirkal;
using namespace mirkal::testing;

namespace {

// The series of a scrape, as "name{labels}" -> value text.
std::string ValueOf(const std::string& scrape, const std::string& series) {
    // The series text has to match the scrape exactly, including label order and escaping. For the
    // line "mirkal_sweep_interval{...} 5000" this returns "5000". When no line matches it returns
    // "absent", a text that no value can equal.
    std::istringstream lines(scrape);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(series + " ", 0) == 0) return line.substr(series.size() + 1);
    return "absent";
}

class MetricsTest : public ::testing::Test {
protected:
    // A missing reply fails the test but still returns empty text, so later ValueOf calls give
    // "absent" instead of throwing.
    std::string Scrape() {
        auto body = HttpGet(port, "/metrics");
        EXPECT_TRUE(body) << "no reply on port " << port;
        return body.value_or("");
    }
    // Members are initialised in the order they are declared, so port is chosen before metrics
    // builds its address from it.
    int port = FreeLoopbackPort();
    PrometheusMetrics metrics{"127.0.0.1:" + std::to_string(port)};
    // A Windows path: backslashes are escaped in the exposition.
    ConnectionSettings db{"dbhost/3050", "C:\\Data\\Sales.gdb", "SYSDBA", "pw"};
    // Labels come sorted by name. Each backslash of the path is doubled in the exposition and
    // doubled again in this C++ literal, so one backslash in the path appears here as four.
    const std::string labels = "{database=\"C:\\\\Data\\\\Sales.gdb\",server=\"dbhost/3050\"}";
};

// Traces one database through start, a failure, a good sample and a second failure, checking which
// series exist at each step.
TEST_F(MetricsTest, CountersAppearWithTheFirstGoodSampleAndFailuresAreCounted) {
    metrics.DatabaseMonitored(db, 1200);
    std::string s = Scrape();
    EXPECT_EQ(ValueOf(s, "mirkal_log_interval_seconds" + labels), "1200");
    // Computed once and compared with a 5 s tolerance, so the same value also serves the
    // good-sample timestamp checked later.
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(std::stod(ValueOf(s, "mirkal_monitored_since_timestamp_seconds" + labels)), now, 5.0);
    // "absent" and "0" are kept apart: the failure and success gauges exist from the start, while
    // the transaction series and the good-sample time have no value until a good sample arrives.
    EXPECT_EQ(ValueOf(s, "mirkal_oldest_active_stuck_seconds" + labels), "absent");
    EXPECT_NE(s.find("# TYPE mirkal_sampling_failures_total counter"), std::string::npos) << s;
    EXPECT_EQ(ValueOf(s, "mirkal_sampling_failures_total" + labels), "0");
    EXPECT_EQ(ValueOf(s, "mirkal_last_sampling_success" + labels), "0");
    EXPECT_EQ(ValueOf(s, "mirkal_next_transaction" + labels), "absent") << "unknown before the first good sample";
    EXPECT_EQ(ValueOf(s, "mirkal_last_good_sample_timestamp_seconds" + labels), "absent");

    // A failed sampling that took 0.25 s. The failure count rises to 1, and the duration is
    // reported even though the sampling failed.
    metrics.SamplingEnded(db, {false, {}, 0.25});
    s = Scrape();
    EXPECT_EQ(ValueOf(s, "mirkal_sampling_failures_total" + labels), "1");
    EXPECT_EQ(ValueOf(s, "mirkal_sampling_duration_seconds" + labels), "0.25");
    EXPECT_EQ(ValueOf(s, "mirkal_oldest_active_transaction" + labels), "absent");

    // Beyond 2^31, as Firebird 3 numbers transactions.
    metrics.SamplingEnded(db, {true, {3000000000, 3000000001, 3000000002, 3000000010, 7, 5000}, 0.5, 2400.0});
    s = Scrape();
    struct Row { const char* name; const char* value; };
    // Values are compared as numbers through stod, so only the value is pinned and not its text
    // form; 3000000010 is exact in a double.
    for (const Row& row : {Row{"mirkal_oldest_interesting_transaction", "3000000000"},
                           Row{"mirkal_oldest_snapshot_transaction", "3000000001"},
                           Row{"mirkal_oldest_active_transaction", "3000000002"},
                           Row{"mirkal_next_transaction", "3000000010"}, Row{"mirkal_active_transactions", "7"},
                           Row{"mirkal_sweep_interval", "5000"},
                           Row{"mirkal_last_sampling_success", "1"}, Row{"mirkal_sampling_failures_total", "1"},
                           Row{"mirkal_oldest_active_stuck_seconds", "2400"}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(std::stod(ValueOf(s, row.name + labels)), std::stod(row.value));
    }
    EXPECT_NEAR(std::stod(ValueOf(s, "mirkal_last_good_sample_timestamp_seconds" + labels)), now, 5.0);

    // A later failure keeps the last good counters and their time.
    metrics.SamplingEnded(db, {false, {}, 1.0});
    s = Scrape();
    EXPECT_EQ(ValueOf(s, "mirkal_last_sampling_success" + labels), "0");
    // The failure sets success to 0 but leaves next_transaction at its last good value.
    EXPECT_EQ(std::stod(ValueOf(s, "mirkal_next_transaction" + labels)), 3000000010.0);
}

TEST_F(MetricsTest, TheOldestActiveHolderIsOneInfoSeriesThatIsReplacedAndCleared) {
    // As the monitoring tables send CHAR columns: padded with blanks.
    TransactionHolder holder{"42", "CLERK                          ", "NONE    ", "10.0.0.5/50112", "/usr/bin/app",
                             "4711", "3.0.11", "2026-12-12 08:00:00"};
    // The second argument, 1200, appears as the transaction_id label.
    metrics.SetOldestActiveHolder(db, 1200, holder);
    holder.AttachmentId = "43";
    // A second set with another attachment replaces the series instead of adding one beside it.
    metrics.SetOldestActiveHolder(db, 1200, holder);
    std::string s = Scrape();
    // Expected labels in name order, with the trailing blanks cut from user and role.
    EXPECT_EQ(ValueOf(s, "mirkal_oldest_active_holder_info{attachment_id=\"43\",client=\"3.0.11\","
                         "database=\"C:\\\\Data\\\\Sales.gdb\",remote_address=\"10.0.0.5/50112\","
                         "remote_pid=\"4711\",remote_process=\"/usr/bin/app\",role=\"NONE\",server=\"dbhost/3050\","
                         "transaction_id=\"1200\",transaction_start=\"2026-12-12 08:00:00\",user=\"CLERK\"}"),
              "1")
        << s;
    // No trace of the first holder's attachment is left anywhere in the scrape.
    EXPECT_EQ(s.find("attachment_id=\"42\""), std::string::npos) << "the former holder is gone";
    metrics.ClearOldestActiveHolder(db);
    // After ClearOldestActiveHolder no holder series is left at all.
    EXPECT_EQ(Scrape().find("mirkal_oldest_active_holder_info{"), std::string::npos);
}

// Prometheus refuses a whole scrape for one label value that is not UTF-8;
// a local attachment (no server) is named "local".
TEST_F(MetricsTest, LabelValuesAreUtf8WithOtherBytesAsLatin1) {
    // An empty server name shows as server="local". The path has a byte that is not valid UTF-8.
    const ConnectionSettings latin1{"", "/data/caf\xE9.fdb", "SYSDBA", "pw"};
    metrics.DatabaseMonitored(latin1, 60);
    // This server name is already valid UTF-8 and must pass unchanged.
    const ConnectionSettings utf8{"h\xC3\xA9te", "/data/x.fdb", "SYSDBA", "pw"};
    metrics.DatabaseMonitored(utf8, 60);
    // The user name is both trimmed of blanks and re-encoded.
    TransactionHolder holder{"7", "J\xD6RG  ", "", "", "", "", "", ""};
    metrics.SetOldestActiveHolder(latin1, 5, holder);
    const std::string s = Scrape();
    // The stray byte comes back as a two-byte UTF-8 sequence inside the label value.
    EXPECT_EQ(ValueOf(s, "mirkal_log_interval_seconds{database=\"/data/caf\xC3\xA9.fdb\",server=\"local\"}"), "60") << s;
    EXPECT_EQ(ValueOf(s, "mirkal_log_interval_seconds{database=\"/data/x.fdb\",server=\"h\xC3\xA9te\"}"), "60") << s;
    EXPECT_NE(s.find("user=\"J\xC3\x96RG\""), std::string::npos) << s;
}

// A bare port listens on loopback only: another loopback address of the
// same port stays free, as it would not behind a wildcard listener.
TEST(MetricsAddress, ABarePortListensOnLoopbackOnly) {
    // The fixture-free metrics here own the port on 127.0.0.1.
    const int port = FreeLoopbackPort();
    PrometheusMetrics metrics(std::to_string(port));
    EXPECT_TRUE(HttpGet(port, "/metrics"));
    const ListeningAddress other = ParseMetricsAddress("127.0.0.2:" + std::to_string(port));
    ASSERT_EQ(other.error, "");
    EXPECT_EQ(WhyNotBindable(other), "");
    EXPECT_NE(WhyNotBindable(ParseMetricsAddress(std::to_string(port))), "");
}

TEST(MetricsAddress, FormsAcceptedAndWhyOthersAreNot) {
    struct Row { const char* text; const char* listening; const char* error; };
    // Each row holds an input, its normalised Text() when accepted, or a piece of the expected
    // error. A bare port and localhost both become 127.0.0.1.
    const Row rows[] = {
        {"9174", "127.0.0.1:9174", ""},
        {"0.0.0.0:9174", "0.0.0.0:9174", ""},
        {"localhost:9174", "127.0.0.1:9174", ""},
        {"[::1]:9174", "[::1]:9174", ""},
        {"[::]:9174", "[::]:9174", ""},
        {"70000", "", "\"70000\" is not a valid port"},
        {"127.0.0.1:http", "", "\"http\" is not a valid port"},
        {"127.0.0.1:", "", "\"\" is not a valid port"},
        {"::1:9174", "", "write an IPv6 address in brackets with the port after them, as [::1]:9174"},
        {"[::1]9174", "", "as [::1]:9174"},
        {"dbmonitor:9174", "", "\"dbmonitor\" is not an IPv4 address"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const ListeningAddress address = ParseMetricsAddress(row.text);
        // An empty error marks a row that must be accepted. Errors are matched as substrings, so a
        // row such as "as [::1]:9174" pins only the hint.
        if (*row.error == 0) {
            EXPECT_EQ(address.error, "");
            EXPECT_EQ(address.Text(), row.listening);
        } else {
            EXPECT_NE(address.error.find(row.error), std::string::npos) << address.error;
        }
    }
}

// The fixture's metrics already hold port, so both the full and the bare form of it are in use.
TEST_F(MetricsTest, AnAddressThatCannotBeServedSaysWhy) {
    struct Row { std::string address; const char* why; };
    const Row rows[] = {
        {"127.0.0.1:" + std::to_string(port), "Address already in use"},
        {std::to_string(port), "Address already in use"},
        {"192.0.2.1:9174", "Cannot assign requested address"},
        {"99999", "is not a valid port"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        try {
            // Construction must throw; reaching FAIL means the address was served.
            PrometheusMetrics second(row.address);
            FAIL() << "served";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            // The message must begin with the prefix quoting the address exactly as given,
            // followed by the reason.
            EXPECT_EQ(what.rfind("Cannot serve metrics on \"" + row.address + "\": ", 0), 0u) << what;
            EXPECT_NE(what.find(row.why), std::string::npos) << what;
            // The text "null context" must not appear in place of the reason.
            EXPECT_EQ(what.find("null context"), std::string::npos) << what;
        }
    }
}

// Served where the HTTP server has IPv6; else the message says to name an
// IPv4 address.
TEST(MetricsAddress, AnIpv6LoopbackIsServedOrTheMessageSaysWhatToUse) {
    const int port = FreeLoopbackPort();
    // Skips when ::1 cannot be bound at all. Otherwise a successful construction passes with no
    // further check, and only a throw is inspected.
    if (!WhyNotBindable(ParseMetricsAddress("[::1]:" + std::to_string(port))).empty()) GTEST_SKIP() << "no IPv6 here";
    try {
        PrometheusMetrics metrics("[::1]:" + std::to_string(port));
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("has no IPv6; name an IPv4 address, as 127.0.0.1:"), std::string::npos)
            << e.what();
    }
}

} // namespace
