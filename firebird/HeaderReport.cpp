#include "HeaderReport.h"

#include <algorithm>
#include <vector>

#include "FirebirdError.h"
#include "InfoReply.h"
#include "ValueEncoding.h"

namespace mirkal::firebird {

std::string TextBetween(std::string_view after, std::string_view before, std::string_view line) {
    const size_t afterAt = line.find(after);
    if (afterAt == std::string_view::npos)
        return {};
    const size_t start = afterAt + after.size();
    size_t end = line.size();
    if (!before.empty()) {
        const size_t beforeAt = line.find(before);
        if (beforeAt != std::string_view::npos)
            end = beforeAt < start ? start : beforeAt;
    }
    return std::string(TrimBlanks(line.substr(start, end - start)));
}

int64_t ParseReportInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    bool decimal = !digits.empty();
    for (char c : digits)
        decimal = decimal && c >= '0' && c <= '9';
    // ParseInteger64 also takes hex, which the report never holds.
    const auto value = decimal ? ParseInteger64(text) : std::nullopt;
    if (!value)
        throw FirebirdError(InvalidIntegerMessage(text));
    return *value;
}

void ApplyHeaderReportLine(std::string_view line, TCounterSample& sample) {
    auto contains = [line](std::string_view phrase) { return line.find(phrase) != std::string_view::npos; };
    if (contains("Oldest tran"))
        sample.OldestInteresting = ParseReportInteger(TextBetween("transaction", "", line));
    if (contains("Oldest snap"))
        sample.OldestSnapshot = ParseReportInteger(TextBetween("snapshot", "", line));
    if (contains("Oldest active"))
        sample.OldestActive = ParseReportInteger(TextBetween("active", "", line));
    if (contains("Next trans"))
        sample.NextTransaction = ParseReportInteger(TextBetween("transaction", "", line));
    if (contains("Sweep interval")) {
        // Not a counter of the log: a value this reading does not know
        // leaves the interval as it was rather than failing the sampling.
        std::string_view value = TrimBlanks(line.substr(line.find("Sweep interval") + 14));
        if (!value.empty() && value.front() == ':')
            value = TrimBlanks(value.substr(1));
        if (const auto interval = ParseInteger64(value.substr(0, value.find_first_of(" \t"))); interval && *interval >= 0)
            sample.SweepInterval = *interval;
    }
}

void ReadHeaderReport(const ServiceLineQuery& query, size_t replySize, TCounterSample& sample) {
    // isc_info_svc_line waits for a line; a server that keeps answering "not
    // ready" instead is given up on rather than polled forever.
    constexpr int kMaxNotReadyReplies = 10000;
    std::vector<unsigned char> reply(replySize);
    // The report names the sweep interval only when it was ever set.
    sample.SweepInterval = kDefaultSweepInterval;
    for (int notReady = 0;;) {
        std::fill(reply.begin(), reply.end(), 0);
        query(reply.data(), reply.size());
        const ServiceLineReply line = ReadServiceLineReply(reply.data(), reply.size());
        if (line.kind == ServiceLineReply::Kind::EndOfOutput)
            return;
        if (line.kind == ServiceLineReply::Kind::NotReady) {
            if (++notReady > kMaxNotReadyReplies)
                throw FirebirdError("The service manager sent no statistics");
            continue;
        }
        notReady = 0;
        ApplyHeaderReportLine(line.text, sample);
    }
}

} // namespace mirkal::firebird
