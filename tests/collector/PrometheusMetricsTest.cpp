#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>

#include "LoopbackHttp.h"
#include "PrometheusMetrics.h"

using namespace mirkal;
using namespace mirkal::testing;

namespace {

// The series of a scrape, as "name{labels}" -> value text.
std::string ValueOf(const std::string& scrape, const std::string& series) {
    std::istringstream lines(scrape);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(series + " ", 0) == 0) return line.substr(series.size() + 1);
    return "absent";
}

class MetricsTest : public ::testing::Test {
protected:
    std::string Scrape() {
        auto body = HttpGet(port, "/metrics");
        EXPECT_TRUE(body) << "no reply on port " << port;
        return body.value_or("");
    }
    int port = FreeLoopbackPort();
    PrometheusMetrics metrics{"127.0.0.1:" + std::to_string(port)};
    // A Windows path: backslashes are escaped in the exposition.
    ConnectionSettings db{"dbhost/3050", "C:\\Data\\Sales.gdb", "SYSDBA", "pw"};
    const std::string labels = "{database=\"C:\\\\Data\\\\Sales.gdb\",server=\"dbhost/3050\"}";
};

TEST_F(MetricsTest, CountersAppearWithTheFirstGoodSampleAndFailuresAreCounted) {
    metrics.DatabaseMonitored(db);
    std::string s = Scrape();
    EXPECT_NE(s.find("# TYPE mirkal_sampling_failures_total counter"), std::string::npos) << s;
    EXPECT_EQ(ValueOf(s, "mirkal_sampling_failures_total" + labels), "0");
    EXPECT_EQ(ValueOf(s, "mirkal_last_sampling_success" + labels), "0");
    EXPECT_EQ(ValueOf(s, "mirkal_next_transaction" + labels), "absent") << "unknown before the first good sample";
    EXPECT_EQ(ValueOf(s, "mirkal_last_good_sample_timestamp_seconds" + labels), "absent");

    metrics.SamplingEnded(db, {false, {}, 0.25});
    s = Scrape();
    EXPECT_EQ(ValueOf(s, "mirkal_sampling_failures_total" + labels), "1");
    EXPECT_EQ(ValueOf(s, "mirkal_sampling_duration_seconds" + labels), "0.25");
    EXPECT_EQ(ValueOf(s, "mirkal_oldest_active_transaction" + labels), "absent");

    // Beyond 2^31, as Firebird 3 numbers transactions.
    metrics.SamplingEnded(db, {true, {3000000000, 3000000001, 3000000002, 3000000010, 7, 5000}, 0.5});
    s = Scrape();
    struct Row { const char* name; const char* value; };
    for (const Row& row : {Row{"mirkal_oldest_interesting_transaction", "3000000000"},
                           Row{"mirkal_oldest_snapshot_transaction", "3000000001"},
                           Row{"mirkal_oldest_active_transaction", "3000000002"},
                           Row{"mirkal_next_transaction", "3000000010"}, Row{"mirkal_active_transactions", "7"},
                           Row{"mirkal_sweep_interval", "5000"},
                           Row{"mirkal_last_sampling_success", "1"}, Row{"mirkal_sampling_failures_total", "1"}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(std::stod(ValueOf(s, row.name + labels)), std::stod(row.value));
    }
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(std::stod(ValueOf(s, "mirkal_last_good_sample_timestamp_seconds" + labels)), now, 5.0);

    // A later failure keeps the last good counters and their time.
    metrics.SamplingEnded(db, {false, {}, 1.0});
    s = Scrape();
    EXPECT_EQ(ValueOf(s, "mirkal_last_sampling_success" + labels), "0");
    EXPECT_EQ(std::stod(ValueOf(s, "mirkal_next_transaction" + labels)), 3000000010.0);
}

TEST_F(MetricsTest, TheOldestActiveHolderIsOneInfoSeriesThatIsReplacedAndCleared) {
    TransactionHolder holder{"42", "CLERK", "NONE", "10.0.0.5/50112", "/usr/bin/app", "4711", "3.0.11",
                             "2026-12-12 08:00:00"};
    metrics.SetOldestActiveHolder(db, 1200, holder);
    holder.AttachmentId = "43";
    metrics.SetOldestActiveHolder(db, 1200, holder);
    std::string s = Scrape();
    EXPECT_EQ(ValueOf(s, "mirkal_oldest_active_holder_info{attachment_id=\"43\",client=\"3.0.11\","
                         "database=\"C:\\\\Data\\\\Sales.gdb\",remote_address=\"10.0.0.5/50112\","
                         "remote_pid=\"4711\",remote_process=\"/usr/bin/app\",role=\"NONE\",server=\"dbhost/3050\","
                         "transaction_id=\"1200\",transaction_start=\"2026-12-12 08:00:00\",user=\"CLERK\"}"),
              "1")
        << s;
    EXPECT_EQ(s.find("attachment_id=\"42\""), std::string::npos) << "the former holder is gone";
    metrics.ClearOldestActiveHolder(db);
    EXPECT_EQ(Scrape().find("mirkal_oldest_active_holder_info{"), std::string::npos);
}

TEST_F(MetricsTest, AnAddressInUseIsAnErrorThatNamesIt) {
    const std::string address = "127.0.0.1:" + std::to_string(port);
    try {
        PrometheusMetrics second(address);
        FAIL() << "a second endpoint on the same port";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("\"" + address + "\""), std::string::npos) << e.what();
    }
}

} // namespace
