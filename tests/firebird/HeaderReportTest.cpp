/*
 * Tests the parsing of a database header report as the service manager sends it. TextBetween cuts
 * a trimmed fragment out of a line, ParseReportInteger converts it strictly, and ReadHeaderReport
 * pulls reply buffers through a query callable to fill a TCounterSample. FedServiceReplies stands
 * in for the service: it queues one wire-form reply per line plus an empty terminating line and
 * hands them out in order. Because of that, Left() reaching 0 shows the reader took exactly the
 * whole output. The cases cover a recorded report, sweep interval spellings, partial results on a
 * bad number, missing phrases, repeated lines and malformed replies.
 */
#include <gtest/gtest.h>
#include <ibase.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "firebird/HeaderReport.h"

using namespace mirkal;
using namespace mirkal::firebird;

namespace {

// Each row gives the opening mark, the closing mark and the line. For "a [ 42 ] b ]" the text runs
// from the first "[" to the first "]" after it and is trimmed to "42". An empty closing mark runs
// to the line's end, trimming the tab, space and "\r\n". A missing or differently cased opening
// mark gives an empty result.
TEST(TextBetween, TakesTheTrimmedTextBetweenTheFirstOccurrences) {
    struct Row {
        const char* name;
        const char* after;
        const char* before;
        const char* line;
        const char* expected;
    } rows[] = {
        {"ReportLineToTheEnd", "transaction", "", "\tOldest transaction\t1234 \r\n", "1234"},
        {"BetweenTwoMarks", "[", "]", "a [ 42 ] b ]", "42"},
        {"FirstOccurrenceOfAfter", "x", "", "x1 x2", "1 x2"},
        {"BeforeMissingRunsToTheEnd", "=", ";", "key = value", "value"},
        {"AfterMissing", "snapshot", "", "Oldest transaction 5", ""},
        {"CaseSensitive", "Transaction", "", "Next transaction 7", ""},
    };
    for (const Row& row : rows) {
        // Names the failing row in the test output.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TextBetween(row.after, row.before, row.line), row.expected);
    }
}

// Leading spaces, hex and "$" prefixes, a lone sign, and a 20-digit number that cannot fit in
// int64_t are all rejected. The failure message quotes the input in single quotes.
TEST(ParseReportInteger, AcceptsOnlySignAndDecimalDigits) {
    EXPECT_EQ(ParseReportInteger("1234").Value(), 1234);
    EXPECT_EQ(ParseReportInteger("-7").Value(), -7);
    EXPECT_EQ(ParseReportInteger("+3").Value(), 3);
    EXPECT_EQ(ParseReportInteger("4294967296").Value(), 4294967296LL); // 64-bit engines
    for (const char* bad : {"", "12x8", "0x10", "$10", " 5", "-", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParseReportInteger(bad).Why(), "'" + std::string(bad) + "' is not a valid integer value");
    }
}

// Reads a recorded report from the MIRKAL_TEST_DATA directory line by line. A missing or empty
// file fails the test but still returns an empty list.
std::vector<std::string> ReportLines(const std::string& file) {
    std::ifstream in(std::string(MIRKAL_TEST_DATA) + "/" + file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_FALSE(lines.empty()) << file;
    return lines;
}

// Serves service-manager replies in the wire form: a line item, its 2-byte
// length, the text and isc_info_end; an empty line ends the output.
class FedServiceReplies {
public:
    // Every line becomes one reply, followed by the empty line that ends the output.
    explicit FedServiceReplies(const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            replies_.push_back(LineReply(line));
        replies_.push_back(LineReply(""));
    }
    // Puts a bare data-not-ready reply ahead of the lines, so the reader must query again instead
    // of stopping or failing.
    void InsertNotReadyFirst() { replies_.push_front({isc_info_data_not_ready, isc_info_end}); }
    // Matches the query callable ReadHeaderReport expects. It copies the front reply into the
    // buffer and drops it from the queue, and fails when asked past the end or when the reply
    // would not fit. Bytes after the copied reply are left untouched.
    Status operator()(unsigned char* reply, size_t size) {
        if (replies_.empty()) return Failed{"queried after the end of the output"};
        if (replies_.front().size() > size) return Failed{"a reply longer than the buffer"};
        std::copy(replies_.front().begin(), replies_.front().end(), reply);
        replies_.pop_front();
        return {};
    }
    size_t Left() const { return replies_.size(); }

private:
    static std::vector<unsigned char> LineReply(const std::string& text) {
        // The length is two bytes, low byte first: a 300-character line gives 0x2C, 0x01.
        std::vector<unsigned char> reply{isc_info_svc_line, static_cast<unsigned char>(text.size() & 0xFF),
                                         static_cast<unsigned char>(text.size() >> 8)};
        reply.insert(reply.end(), text.begin(), text.end());
        reply.push_back(isc_info_end);
        return reply;
    }
    std::deque<std::vector<unsigned char>> replies_;
};

TEST(ReadHeaderReport, ReadsTheFourCountersOfARealReport) {
    FedServiceReplies replies(ReportLines("header-report-fb3.txt"));
    replies.InsertNotReadyFirst();
    // std::ref lets the reader pop from this queue itself, so that Left() afterwards shows what
    // was consumed.
    const Outcome<TCounterSample> read = ReadHeaderReport(std::ref(replies), 1024);
    ASSERT_TRUE(read.Ok()) << read.Why();
    // Field order follows the InfoReply test: oldest interesting, oldest snapshot, oldest active,
    // next, active count, sweep interval. The fifth field stays 0 here.
    const TCounterSample& sample = read.Value();
    // No "Sweep interval" line: the database was never given one.
    EXPECT_EQ(sample, (TCounterSample{1234, 1238, 1240, 1250, 0, kDefaultSweepInterval}));
    // The not-ready reply, each line and the empty terminator were all read, and nothing after
    // them.
    EXPECT_EQ(replies.Left(), 0u);
}

TEST(ReadHeaderReport, TheSweepIntervalLineNamesTheDatabasesOwnInterval) {
    struct Case {
        const char* line;
        int64_t interval;
    };
    // As the variable header data prints it, without the colon, with words
    // after the number; a value it cannot read leaves the default.
    for (const Case& c : {Case{"\tSweep interval:\t\t5000 ", 5000}, Case{"\tSweep interval:\t\t0 ", 0},
                          Case{"\tSweep interval\t\t300", 300}, Case{"Sweep interval: 700 (set)", 700},
                          Case{"\tSweep interval:\t\tdisabled", kDefaultSweepInterval}}) {
        SCOPED_TRACE(c.line);
        // The constructor appends the empty line, so this is a complete four-line output.
        FedServiceReplies replies({"\tOldest transaction\t10", "    Variable header data: ", c.line, "\t*END* "});
        const Outcome<TCounterSample> read = ReadHeaderReport(std::ref(replies), 1024);
        ASSERT_TRUE(read.Ok()) << read.Why();
        const TCounterSample& sample = read.Value();
        EXPECT_EQ(sample.SweepInterval, c.interval);
        EXPECT_EQ(sample.OldestInteresting, 10);
    }
}

TEST(ReadHeaderReport, AFailedNumberKeepsTheCountersReadBeforeIt) {
    FedServiceReplies replies(ReportLines("header-report-bad-snapshot.txt"));
    const Outcome<TCounterSample> read = ReadHeaderReport(std::ref(replies), 1024);
    // The failure carries the parse message, yet Value() still holds what was filled before it.
    // The oldest interesting and oldest active are kept, while the snapshot and next stay 0.
    EXPECT_EQ(read.Why(), "'12x8' is not a valid integer value");
    // The report gives the oldest active before the oldest snapshot.
    EXPECT_EQ(read.Value(), (TCounterSample{1234, 0, 1240, 0, 0, kDefaultSweepInterval}));
}

TEST(ReadHeaderReport, WithoutTheKeyPhrasesNothingIsRead) {
    FedServiceReplies replies({"Database header page information:", "\tNext attachment ID\t3", "\tFlags\t0"});
    const Outcome<TCounterSample> read = ReadHeaderReport(std::ref(replies), 1024);
    ASSERT_TRUE(read.Ok()) << read.Why();
    // With no key phrase matched the result is still Ok, and the sweep interval keeps its default.
    EXPECT_TRUE(read.Value().IsEmpty());
    EXPECT_EQ(read.Value(), (TCounterSample{0, 0, 0, 0, 0, kDefaultSweepInterval}));
}

TEST(ReadHeaderReport, ALaterLineOverwritesAnEarlierOne) {
    FedServiceReplies replies({"\tOldest transaction\t10", "\tOldest transaction\t12"});
    // Two lines with the same phrase: the value from the second one, 12, is the one that stays.
    EXPECT_EQ(ReadHeaderReport(std::ref(replies), 1024).Value().OldestInteresting, 12);
}

TEST(ReadHeaderReport, UnreadableRepliesAreFailures) {
    struct Row {
        const char* name;
        std::vector<unsigned char> reply;
    } rows[] = {
        {"Truncated", {isc_info_truncated}},
        {"LineLongerThanTheReply", {isc_info_svc_line, 0xFF, 0x00, 'a'}},
        {"UnexpectedItem", {0x7F, isc_info_end}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Serves the same bytes on every call and ignores the size. The buffer size passed below
        // equals the reply length, so only the content decides the failure.
        auto query = [&](unsigned char* reply, size_t) {
            std::copy(row.reply.begin(), row.reply.end(), reply);
            return Status();
        };
        EXPECT_FALSE(ReadHeaderReport(query, row.reply.size()).Ok());
    }
}

} // namespace
