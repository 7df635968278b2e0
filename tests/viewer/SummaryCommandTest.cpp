// `mirkalview --summary-format json` on fixtures, against figures computed
// here from the same files in a plain, separate way.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Fixtures live in the summary directory beside the viewer's test data directory, which the build
// passes in as MIRKAL_VIEWER_TEST_DATA.
const std::string kData = std::string(MIRKAL_VIEWER_TEST_DATA) + "/../summary";

// One parsed sample line, holding the four counters in file order. The sixth field is parsed but
// not kept.
struct Row {
    // Counted from midnight of 2024-03-11 as day * 1440 + hour * 60 + minute, so a second day's
    // 00:00 is 1440.
    long long minute; // since the first day of the fixture
    long long oit, ost, oat, next;
};

// Lines "hh:mm,oit,ost,oat,next,active"; the day from the name's date,
// counted from 2024-03-11 (all fixtures lie in that month).
std::vector<Row> ReadRows(const std::vector<std::string>& names) {
    std::vector<Row> rows;
    for (const std::string& name : names) {
        // The day is the two characters just before ".tmd". For example, "srv_orders_20240312.tmd"
        // gives 12 - 11 = 1, so its rows start at minute 1440. Files must be given in day order
        // for rows to come out in time order.
        const int day = std::stoi(name.substr(name.size() - 6, 2)) - 11;
        std::ifstream in(kData + "/" + name);
        std::string line;
        while (std::getline(in, line)) {
            int h, m;
            long long a, b, c, d, e;
            // Only lines matching all seven fields are kept. Blank lines and lines with fewer
            // values are dropped silently, and text after the last number is not checked.
            if (std::sscanf(line.c_str(), "%d:%d,%lld,%lld,%lld,%lld,%lld", &h, &m, &a, &b, &c, &d, &e) == 7)
                rows.push_back({day * 1440LL + h * 60 + m, a, b, c, d});
        }
    }
    return rows;
}

// Inverse of the minute count, fixed to March 2024. For example, 1500 gives day 11 + 1500 / 1440 =
// 12 and 1500 % 1440 = 60, so "2024-03-12 01:00".
std::string Time(long long minute) {
    char text[64];
    const int day = int(11 + minute / 1440), m = int(minute % 1440);
    std::snprintf(text, sizeof text, "2024-03-%02d %02d:%02d", day, m / 60, m % 60);
    return text;
}

// Fields mirror the program's JSON summary one by one. Empty strings stand for times that were
// never set.
struct Expected {
    std::string stallFrom, stallTo;
    long long stallMinutes = 0, stallStarted = 0;
    std::size_t stallSamples = 0;
    long long activeGap = 0, garbageGap = 0;
    std::string activeGapAt, garbageGapAt;
    long long total = 0, usualStep = 0, peakMinute = 0, peakHour = 0;
    std::string peakMinuteAt, peakHourAt;
    std::vector<std::pair<std::string, std::string>> marks, gaps;
    std::string sweepCrossing, snapshotCrossing;
};

// Re-derives every figure by brute force, without sharing code with the program. It needs at least
// one pair of rows whose minutes rise, since the median step indexes into that list.
Expected Compute(const std::vector<Row>& r) {
    Expected e;
    const std::size_t n = r.size();
    // How far the fourth counter rose since the previous row, with falls clamped to 0. For
    // example, 400 then 450 gives 50, and 450 then 300 gives 0.
    const auto started = [&](std::size_t i) { return std::max(0LL, r[i].next - r[i - 1].next); };
    std::vector<long long> steps;
    // Only forward moves in time are steps, so repeated or set-back minutes cannot drag the median
    // towards zero.
    for (std::size_t i = 1; i < n; ++i)
        if (r[i].minute > r[i - 1].minute) steps.push_back(r[i].minute - r[i - 1].minute);
    std::sort(steps.begin(), steps.end());
    // Upper median of the sorted steps. For example, {5, 5, 40} gives index 1, so 5.
    e.usualStep = steps[steps.size() / 2];

    // Every run of one oldest active value during which "Next" moved; the
    // longest in minutes, then in samples.
    std::pair<long long, std::size_t> longest{-1, 0};
    // Quadratic scan: from each start row it extends the run while the third counter stays the
    // same, keeping a running sum of transactions started inside the run.
    for (std::size_t i = 0; i < n; ++i) {
        long long sum = 0;
        for (std::size_t j = i + 1; j < n && r[j].oat == r[i].oat; ++j) {
            sum += started(j);
            const std::pair<long long, std::size_t> length{r[j].minute - r[i].minute, j - i + 1};
            // A run counts only if it begins where its third-counter value first appears and if
            // something started in it. Pairs compare minutes first, then samples, so only a
            // strictly longer run replaces one found earlier.
            if (sum > 0 && length > longest && (i == 0 || r[i - 1].oat != r[i].oat)) {
                longest = length;
                e.stallMinutes = length.first;
                e.stallSamples = length.second;
                e.stallFrom = Time(r[i].minute);
                e.stallTo = Time(r[j].minute);
                e.stallStarted = sum;
            }
        }
    }
    // Starting at -1 lets the first row with a difference of 0 or more set the value and its time.
    // Strict > keeps the earliest row on ties.
    e.activeGap = e.garbageGap = -1;
    std::map<long long, long long> perMinute, perHour;
    for (std::size_t i = 0; i < n; ++i) {
        if (r[i].next - r[i].oat > e.activeGap) {
            e.activeGap = r[i].next - r[i].oat;
            e.activeGapAt = Time(r[i].minute);
        }
        if (r[i].ost - r[i].oit > e.garbageGap) {
            e.garbageGap = r[i].ost - r[i].oit;
            e.garbageGapAt = Time(r[i].minute);
        }
        // Records only the first row whose difference exceeds 20000; an empty string means none
        // yet.
        if (e.sweepCrossing.empty() && r[i].next - r[i].oit > 20000) e.sweepCrossing = Time(r[i].minute);
        if (e.snapshotCrossing.empty() && r[i].ost - r[i].oit > 20000) e.snapshotCrossing = Time(r[i].minute);
        // Row 0 has no predecessor, so it takes part in the largest differences and the crossings
        // only.
        if (i == 0) continue;
        e.total += started(i);
        // A mark needs both neighbours, so the first and last rows are never marked. The chain
        // tests SWEEP before ROLLBACK before RESTORE. For example, first counters 500, 500, 10501
        // mark the middle row SWEEP, since 10501 > 500 + 10000.
        if (i + 1 < n) { // the chart's marks of "Oldest"
            const Row &a = r[i - 1], &b = r[i], &c = r[i + 1];
            const char* mark = a.oit == b.oit && c.oit > b.oit + 10000                 ? "SWEEP"
                               : a.oit < b.oit && b.oit == c.oit && b.ost < c.ost ? "ROLLBACK"
                               : a.oit > b.oit                                     ? "RESTORE"
                                                                                   : nullptr;
            if (mark) e.marks.emplace_back(Time(b.minute), mark);
        }
        const long long step = r[i].minute - r[i - 1].minute;
        // A step over twice the usual one is a collection gap. With a usual step of 5, the
        // 40-minute step from 10:00 to 10:40 is listed, and its started count goes into the total
        // but into no peak.
        if (step > 2 * e.usualStep) {
            e.gaps.emplace_back(Time(r[i - 1].minute), Time(r[i].minute));
            continue;
        }
        // Sums per minute and per whole hour. std::map iterates in key order, so the strict >
        // below keeps the earliest minute or hour on ties.
        perMinute[r[i].minute] += started(i);
        perHour[r[i].minute / 60] += started(i);
    }
    // Peaks start at 0, so sums of zero never set a time and the time strings stay empty.
    for (const auto& [minute, sum] : perMinute)
        if (sum > e.peakMinute) e.peakMinute = sum, e.peakMinuteAt = Time(minute);
    for (const auto& [hour, sum] : perHour)
        if (sum > e.peakHour) e.peakHour = sum, e.peakHourAt = Time(hour * 60);
    return e;
}

// Runs the program through the shell with popen, so the arguments must arrive already quoted. All
// output is read before pclose. A failed popen yields status -1, and a non-zero exit or unparsable
// JSON fails the test with the text shown.
QJsonArray RunSummaryJson(const std::string& arguments) {
    const std::string command = std::string("'") + MIRKAL_VIEWER_PROGRAM + "' --summary-format json " + arguments;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    // When popen returned null the loop never runs and the text stays empty.
    for (std::size_t got; pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
    const int status = pipe ? ::pclose(pipe) : -1;
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << text;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.array();
}

// toInteger falls back to -1 for missing or non-integer values, so an absent figure shows up as a
// mismatch rather than as 0.
long long Integer(const QJsonValue& value) { return value.toInteger(-1); }
std::string Text(const QJsonValue& value) { return value.toString().toStdString(); }

TEST(SummaryCommand, FiguresOfEachDatabaseMatchAnIndependentComputation) {
    // Given out of order and mixed: one summary per database, days in order.
    const QJsonArray summaries =
        RunSummaryJson("'" + kData + "/srv_orders_20240312.tmd' '" + kData + "/srv_stock_20240311.tmd' '" + kData +
                       "/srv_orders_20240311.tmd'");
    // Three files of two databases must give exactly two summaries.
    ASSERT_EQ(summaries.size(), 2);
    // std::map orders the databases by name, srv_orders before srv_stock, which is the order the
    // summaries are expected in. Each file list is in day order, as ReadRows needs.
    const std::map<std::string, std::vector<std::string>> databases = {
        {"srv_orders", {"srv_orders_20240311.tmd", "srv_orders_20240312.tmd"}},
        {"srv_stock", {"srv_stock_20240311.tmd"}},
    };
    int index = 0;
    for (const auto& [database, files] : databases) {
        SCOPED_TRACE(database);
        const QJsonObject s = summaries[index++].toObject();
        ASSERT_EQ(Text(s["database"]), database);
        const std::vector<Row> rows = ReadRows(files);
        const Expected e = Compute(rows);
        EXPECT_EQ(Integer(s["samples"]), static_cast<long long>(rows.size()));
        EXPECT_EQ(Integer(s["usualStepMinutes"]), e.usualStep);

        const QJsonObject stall = s["longestStall"].toObject();
        EXPECT_EQ(Text(stall["from"]), e.stallFrom);
        EXPECT_EQ(Text(stall["to"]), e.stallTo);
        EXPECT_EQ(Integer(stall["minutes"]), e.stallMinutes);
        EXPECT_EQ(Integer(stall["samples"]), static_cast<long long>(e.stallSamples));
        EXPECT_EQ(Integer(stall["transactionsStarted"]), e.stallStarted);

        EXPECT_EQ(Integer(s["largestNextMinusOldestActive"]["value"]), e.activeGap);
        EXPECT_EQ(Text(s["largestNextMinusOldestActive"]["at"]), e.activeGapAt);
        EXPECT_EQ(Integer(s["largestSnapshotMinusOldestInteresting"]["value"]), e.garbageGap);
        EXPECT_EQ(Text(s["largestSnapshotMinusOldestInteresting"]["at"]), e.garbageGapAt);

        const QJsonObject started = s["transactionsStarted"].toObject();
        EXPECT_EQ(Integer(started["total"]), e.total);
        EXPECT_EQ(Integer(started["peakPerMinute"]), e.peakMinute);
        EXPECT_EQ(Text(started["peakMinute"]), e.peakMinuteAt);
        EXPECT_EQ(Integer(started["peakPerHour"]), e.peakHour);
        EXPECT_EQ(Text(started["peakHour"]), e.peakHourAt);
        // The mean divides the total by the minutes spanned from the first to the last sample, not
        // by the sample count. It is compared to within 0.005.
        const double minutes = double(rows.back().minute - rows.front().minute);
        EXPECT_NEAR(started["meanPerMinute"].toDouble(), e.total / minutes, 0.005);

        std::vector<std::pair<std::string, std::string>> marks, gaps;
        // Marks and gaps are compared as ordered lists of text pairs, so order and times must
        // match exactly.
        for (const QJsonValue m : s["marks"].toArray()) marks.emplace_back(Text(m["at"]), Text(m["mark"]));
        for (const QJsonValue g : s["collectionGaps"].toArray()) gaps.emplace_back(Text(g["from"]), Text(g["to"]));
        EXPECT_EQ(marks, e.marks);
        EXPECT_EQ(gaps, e.gaps);
        EXPECT_EQ(Text(s["nextMinusOldestInterestingAbove"]["at"]), e.sweepCrossing);
        EXPECT_EQ(Text(s["snapshotMinusOldestInterestingAbove"]["at"]), e.snapshotCrossing);
    }

    // What the fixtures were made to hold, so that the computation above
    // cannot agree with the program on nothing.
    const QJsonObject orders = summaries[0].toObject(), stock = summaries[1].toObject();
    // These pinned figures are the fixture's known stall bounds, and they also check that Compute
    // read rows at all.
    EXPECT_EQ(Text(orders["longestStall"]["from"]), "2024-03-11 08:30");
    EXPECT_EQ(Text(orders["longestStall"]["to"]), "2024-03-11 09:15");
    EXPECT_EQ(Text(stock["longestStall"]["from"]), "2024-03-11 08:40");
    EXPECT_EQ(Integer(stock["usualStepMinutes"]), 5);
    const Expected e = Compute(ReadRows(databases.at("srv_orders")));
    // Marks come in time order across both days, one of each kind.
    EXPECT_EQ(e.marks, (std::vector<std::pair<std::string, std::string>>{
                           {"2024-03-11 09:40", "ROLLBACK"}, {"2024-03-12 00:59", "SWEEP"}, {"2024-03-12 02:00", "RESTORE"}}));
    // Both gaps exceed twice the usual step, and the second one spans the night between the two
    // files.
    EXPECT_EQ(e.gaps, (std::vector<std::pair<std::string, std::string>>{
                          {"2024-03-11 10:00", "2024-03-11 10:40"}, {"2024-03-11 11:59", "2024-03-12 00:00"}}));
    EXPECT_FALSE(e.sweepCrossing.empty());
}

// Runs the plain-text summary with the display variables unset, which shows it needs no display.
// stdout and stderr share one temporary file whose name carries the pid.
TEST(SummaryCommand, TextNeedsNoDisplayAndABadLogFailsLikeTheExports) {
    const std::string program = std::string("'") + MIRKAL_VIEWER_PROGRAM + "'";
    const fs::path out = fs::temp_directory_path() / ("mirkal_summary_" + std::to_string(::getpid()) + ".txt");
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    ASSERT_EQ(std::system((noDisplay + program + " --summary '" + kData + "/srv_stock_20240311.tmd' >'" + out.string() +
                           "' 2>&1")
                              .c_str()),
              0);
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // rfind with position 0 succeeds only at offset 0, so this is a prefix check on the first
    // line.
    EXPECT_EQ(text.rfind("srv_stock: 1 log, 20 samples from 2024-03-11 08:00 to 2024-03-11 09:55", 0), 0u) << text;
    EXPECT_NE(text.find("2024-03-11 09:00 to 2024-03-11 09:30 (30 min)"), std::string::npos) << text;

    // The employee fixture for 2008-06-21 holds a value "5x0" that cannot be read. The program
    // must exit with status 1 and print the same message the loader gives.
    const int status = std::system((program + " --summary '" + MIRKAL_VIEWER_TEST_DATA +
                                    "/srv_employee_20080621.tmd' >'" + out.string() + "' 2>&1")
                                       .c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    std::ifstream failed(out);
    const std::string message((std::istreambuf_iterator<char>(failed)), {});
    EXPECT_NE(message.find("'5x0' is not a valid integer value"), std::string::npos) << message;
    fs::remove(out);

    // A log without lines still gives its database, with nothing to place.
    const fs::path empty = fs::temp_directory_path() / ("srv_empty" + std::to_string(::getpid()) + "_20240311.tmd");
    std::ofstream(empty).close();
    const QJsonArray summaries = RunSummaryJson("'" + empty.string() + "'");
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_EQ(Integer(summaries[0]["samples"]), 0);
    // With no samples, the stall and the peak minute come out as JSON null instead of empty
    // values.
    EXPECT_TRUE(summaries[0]["longestStall"].isNull());
    EXPECT_TRUE(summaries[0]["transactionsStarted"]["peakMinute"].isNull());
    fs::remove(empty);
}

} // namespace
