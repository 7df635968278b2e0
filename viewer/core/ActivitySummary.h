#pragma once
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ChartData.h"
#include "LogSamples.h"

namespace mirkal::viewer {

// Firebird's default sweep interval.
inline constexpr std::int64_t kDefaultGapThreshold = 20000;

// A time span of date-time values; the whole selection by default.
struct SummarySpan {
    double from = -std::numeric_limits<double>::infinity();
    double to = std::numeric_limits<double>::infinity();
    bool Contains(double x) const { return x >= from && x <= to; }
};

// The longest time the oldest active transaction stood still while others
// were started (an idle database, where nothing moves, is no stall). The
// log's times are whole minutes: between stalls of as many minutes, the
// one of more samples is the longer.
struct OldestActiveStall {
    double from = 0, to = 0;
    std::int64_t minutes = 0;
    std::size_t samples = 0;
    std::int64_t oldestActive = 0;
    std::int64_t transactionsStarted = 0;
};

struct LargestGap {
    std::int64_t value = 0;
    double at = 0; // the first sample where it was reached
};

// Transactions started, from the steps of "Next" between consecutive
// samples. A step down (a restore) starts nothing. A step over a collection
// gap counts in the total but in no minute or hour: it cannot be placed.
struct StartedTransactions {
    std::int64_t total = 0;
    std::int64_t spanMinutes = 0; // first to last sample of the span
    double meanPerMinute = 0, meanPerHour = 0; // 0 when the span has no length
    std::int64_t peakPerMinute = 0;
    double peakMinute = 0; // start of that minute
    std::int64_t peakPerHour = 0;
    double peakHour = 0; // start of that clock hour
};

struct SummaryMark {
    double at = 0;
    Mark mark = Mark::None;
    std::int64_t oldest = 0; // the oldest interesting transaction there
};

struct CollectionGap {
    double from = 0, to = 0; // the samples on either side
    std::int64_t minutes = 0;
};

// The first sample of the span where a gap was above the threshold.
struct ThresholdCrossing {
    double at = 0;
    std::int64_t value = 0;
    bool atSpanStart = false; // already above when the span began
};

// "What happened" in one database's series over a span.
struct ActivitySummary {
    std::size_t samples = 0; // in the span
    double first = 0, last = 0; // times of the span's first and last sample
    std::int64_t usualStepMinutes = 0; // 0 with fewer than two distinct times
    std::optional<OldestActiveStall> longestStall;
    std::optional<LargestGap> largestActiveGap;   // Next − oldest active
    std::optional<LargestGap> largestGarbageGap;  // oldest snapshot − oldest interesting
    StartedTransactions started;
    std::vector<SummaryMark> marks;
    std::vector<CollectionGap> collectionGaps;
    std::int64_t threshold = kDefaultGapThreshold;
    std::optional<ThresholdCrossing> sweepGapCrossing;    // Next − oldest interesting
    std::optional<ThresholdCrossing> snapshotGapCrossing; // oldest snapshot − oldest interesting
};

struct SummaryOutcome {
    ActivitySummary summary;
    // A difference or a sum beyond 64 bits, naming its line; the summary is then empty.
    std::optional<std::string> error;
};

// The summary of the samples of one database (its daily logs in date
// order) over `span`. Marks follow the chart's rules on the whole series,
// so a mark at the edge of the span is the one the chart shows. The usual
// step is the median step of the whole series; a collection gap is a step
// of more than twice that.
SummaryOutcome SummarizeActivity(const LogSamples& samples, const SummarySpan& span = {},
                                 std::int64_t threshold = kDefaultGapThreshold);

// The minute of a date-time value, counted from the epoch of date-time
// values, rounded to the nearest (a year's worth of calls into the math
// library's llround costs a good part of a summary).
inline std::int64_t MinuteOf(double dateTime) {
    const double minutes = dateTime * 1440;
    return minutes >= 0 ? static_cast<std::int64_t>(minutes + 0.5) : -static_cast<std::int64_t>(0.5 - minutes);
}

} // namespace mirkal::viewer
