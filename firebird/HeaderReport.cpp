/*
 * Reads the counters from the header-page statistics report that the service manager sends one
 * line at a time. ReadHeaderReport pulls each reply through the caller's query and lets
 * ReadServiceLineReply sort it into a line, the end of output or a not-ready answer. Each line
 * then goes to ApplyHeaderReportLine, which uses TextBetween and ParseReportInteger to cut out and
 * check the number it names. One sample is carried across all lines, so the numbers of several
 * lines build up in it.
 */
#include "firebird/HeaderReport.h"

#include <algorithm>
#include <vector>

#include "common/ValueEncoding.h"
#include "firebird/InfoReply.h"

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

Outcome<int64_t> ParseReportInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    // An empty text, or a lone sign, counts as not decimal and fails.
    bool decimal = !digits.empty();
    for (char c : digits)
        decimal = decimal && c >= '0' && c <= '9';
    // ParseInteger64 also takes hex, which the report never holds.
    const auto value = decimal ? ParseInteger64(text) : std::nullopt;
    if (!value)
        return Failed{InvalidIntegerMessage(text)};
    return *value;
}

Status ApplyHeaderReportLine(std::string_view line, TCounterSample& sample) {
    Status taken;
    const auto take = [&](std::string_view phrase, std::string_view after, int64_t& counter) {
        // Once one counter has failed, the remaining phrases are skipped, so the first failure is
        // the one reported.
        if (!taken.Ok() || line.find(phrase) == std::string_view::npos) return;
        // The number is everything after the first `after` word: "Oldest transaction 100" gives
        // "100" and "Next transaction 205" gives "205". Any text left after the digits makes the
        // line fail.
        const Outcome<int64_t> value = ParseReportInteger(TextBetween(after, "", line));
        if (value.Ok())
            counter = value.Value();
        else
            taken = Failed{value.Why()};
    };
    take("Oldest tran", "transaction", sample.OldestInteresting);
    take("Oldest snap", "snapshot", sample.OldestSnapshot);
    take("Oldest active", "active", sample.OldestActive);
    take("Next trans", "transaction", sample.NextTransaction);
    if (!taken.Ok()) return taken;
    if (const size_t at = line.find("Sweep interval"); at != std::string_view::npos) {
        // Not a counter of the log: a value this reading does not know
        // leaves the interval as it was rather than failing the sampling.
        std::string_view value = TrimBlanks(line.substr(at + 14));
        if (!value.empty() && value.front() == ':')
            value = TrimBlanks(value.substr(1));
        if (const auto interval = ParseInteger64(value.substr(0, value.find_first_of(" \t"))); interval && *interval >= 0)
            sample.SweepInterval = *interval;
    }
    return {};
}

Outcome<TCounterSample> ReadHeaderReport(const ServiceLineQuery& query, size_t replySize) {
    // isc_info_svc_line waits for a line; a server that keeps answering "not
    // ready" instead is given up on rather than polled forever.
    constexpr int kMaxNotReadyReplies = 10000;
    std::vector<unsigned char> reply(replySize);
    TCounterSample sample;
    // The report names the sweep interval only when it was ever set.
    sample.SweepInterval = kDefaultSweepInterval;
    for (int notReady = 0;;) {
        // Each query gets a zeroed buffer, as ServiceLineQuery promises.
        std::fill(reply.begin(), reply.end(), 0);
        if (const Status asked = query(reply.data(), reply.size()); !asked.Ok()) return {Failed{asked.Why()}, sample};
        const Outcome<ServiceLineReply> read = ReadServiceLineReply(reply.data(), reply.size());
        if (!read.Ok()) return {Failed{read.Why()}, sample};
        const ServiceLineReply& line = read.Value();
        if (line.kind == ServiceLineReply::Kind::EndOfOutput)
            return sample;
        if (line.kind == ServiceLineReply::Kind::NotReady) {
            // Only consecutive not-ready replies are counted, since a real line resets the count.
            if (++notReady > kMaxNotReadyReplies)
                return {Failed{"The service manager sent no statistics"}, sample};
            continue;
        }
        notReady = 0;
        if (const Status applied = ApplyHeaderReportLine(line.text, sample); !applied.Ok())
            return {Failed{applied.Why()}, sample};
    }
}

} // namespace mirkal::firebird
