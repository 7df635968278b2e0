/*
 * Summarizes one database's counter series over a time span in a single pass over its samples. It
 * finds the largest gaps, the first threshold crossings, marks, collection gaps, transactions
 * started per minute and per hour, and the longest stall of the oldest active transaction. Every
 * subtraction and addition of counters goes through checked helpers that throw Overflow with the
 * sample's index. SummarizeActivity catches it and returns an empty summary with the message and
 * that sample's location.
 */
#include "ActivitySummary.h"

#include <algorithm>

namespace mirkal::viewer {

namespace {

// point is the sample index, turned into a location in the log by the samples' Where.
struct Overflow {
    std::size_t point;
    std::string what;
};

std::int64_t Subtract(std::int64_t a, std::int64_t b, std::size_t point) {
    std::int64_t result;
    if (__builtin_sub_overflow(a, b, &result))
        throw Overflow{point, "The difference " + std::to_string(a) + " - " + std::to_string(b) + " does not fit in 64 bits"};
    return result;
}

std::int64_t Add(std::int64_t a, std::int64_t b, std::size_t point) {
    std::int64_t result;
    if (__builtin_add_overflow(a, b, &result))
        throw Overflow{point, "The sum " + std::to_string(a) + " + " + std::to_string(b) + " does not fit in 64 bits"};
    return result;
}

// Median of the positive steps between consecutive samples, in minutes:
// several lines share a minute when the collector samples every second.
// Counted in a histogram: the steps of a log take few values.
std::int64_t UsualStep(const std::vector<double>& x) {
    // Steps shorter than two days go into a histogram; longer ones are kept in a list and only
    // partly sorted if the median falls among them.
    constexpr std::int64_t kCounted = 2 * 1440;
    std::vector<std::size_t> counts(kCounted, 0);
    std::vector<std::int64_t> longer;
    std::size_t total = 0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        // Steps in whole minutes; zero (the same minute) and negative steps are not counted.
        const std::int64_t step = MinuteOf(x[i]) - MinuteOf(x[i - 1]);
        if (step <= 0) continue;
        ++total;
        if (step < kCounted) ++counts[static_cast<std::size_t>(step)];
        else longer.push_back(step);
    }
    if (total == 0) return 0;
    std::size_t seen = 0; // the step at index total / 2 of the sorted steps
    for (std::int64_t step = 1; step < kCounted; ++step)
        if ((seen += counts[static_cast<std::size_t>(step)]) > total / 2) return step;
    // Every counted step is shorter than every listed one, so the median's index within the list
    // is total / 2 minus all the counted steps.
    const auto middle = longer.begin() + static_cast<std::ptrdiff_t>(total / 2 - seen);
    std::nth_element(longer.begin(), middle, longer.end());
    return *middle;
}

void UpdateLargest(std::optional<LargestGap>& largest, std::int64_t value, double at) {
    // Strictly greater, so among equal values the first sample keeps the place.
    if (!largest || value > largest->value) largest = LargestGap{value, at};
}

void UpdateCrossing(std::optional<ThresholdCrossing>& crossing, std::int64_t value, std::int64_t threshold, double at,
                    bool spanStart) {
    // Only the first crossing is kept; later samples above the threshold change nothing.
    if (!crossing && value > threshold) crossing = ThresholdCrossing{at, value, spanStart};
}

// Sums the transactions of one minute or one hour and keeps the largest.
struct Bucket {
    // The lowest key guarantees the first Put starts a new bucket; a key seen again after another
    // starts over from 0.
    std::int64_t key = std::numeric_limits<std::int64_t>::min();
    std::int64_t sum = 0;
    void Put(std::int64_t bucketKey, std::int64_t started, std::int64_t& peak, std::int64_t& peakKey,
             std::size_t point) {
        if (bucketKey != key) {
            key = bucketKey;
            sum = 0;
        }
        sum = Add(sum, started, point);
        // Strictly greater, so the earliest of equal peaks is kept.
        if (sum > peak) {
            peak = sum;
            peakKey = key;
        }
    }
};

ActivitySummary Summarize(const LogSamples& samples, const SummarySpan& span, std::int64_t threshold) {
    ActivitySummary summary;
    summary.threshold = threshold;
    const std::size_t n = samples.size();
    const auto& oldest = samples.counters[kCounterOldest];
    const auto& snapshot = samples.counters[kCounterOldestSnapshot];
    const auto& active = samples.counters[kCounterOldestActive];
    const auto& next = samples.counters[kCounterNext];

    summary.usualStepMinutes = UsualStep(samples.x);
    // A zero usual step makes this 0, which turns off the detection of collection gaps.
    const std::int64_t gapAbove = 2 * summary.usualStepMinutes;

    // The chart's marks, on columns borrowed from the samples.
    ChartData marks;
    // An aliasing pointer with no owner: the mark columns point into samples without owning them
    // and are used only during this call.
    const std::shared_ptr<const void> borrowed(std::shared_ptr<const void>(), &samples);
    marks.x.Share(borrowed, samples.x);
    marks.y[kOldest].Share(borrowed, oldest);
    marks.y[kOldestSnapshot].Share(borrowed, snapshot);

    std::int64_t peakMinuteKey = 0, peakHourKey = 0;
    Bucket minuteBucket, hourBucket;
    std::size_t stallStart = 0;
    std::int64_t stallStarted = 0, stallStartMinute = 0, previousMinute = 0;
    std::size_t stallSamples = 0;
    // n stands for no sample yet, which is how the first sample in the span is recognized.
    std::size_t previous = n; // the span's previous sample; n before the first
    const auto closeStall = [&](std::size_t end, std::int64_t endMinute) {
        const std::int64_t length = endMinute - stallStartMinute;
        const std::size_t count = stallSamples;
        const auto& longest = summary.longestStall;
        // Only stalls during which transactions started count; between two of equal minutes, the
        // one with more samples wins.
        if (stallStarted > 0 &&
            (!longest || length > longest->minutes || (length == longest->minutes && count > longest->samples)))
            summary.longestStall = OldestActiveStall{samples.x[stallStart], samples.x[end], length, count,
                                                     active[stallStart], stallStarted};
    };

    for (std::size_t i = 0; i < n; ++i) {
        const double x = samples.x[i];
        // Samples outside the span are skipped, but MarkAt below still reads neighbours from the
        // whole series.
        if (!span.Contains(x)) continue;
        const std::int64_t minute = MinuteOf(x);
        const bool first = previous == n;
        if (first) summary.first = x;
        summary.last = x;
        ++summary.samples;

        UpdateLargest(summary.largestActiveGap, Subtract(next[i], active[i], i), x);
        UpdateLargest(summary.largestGarbageGap, Subtract(snapshot[i], oldest[i], i), x);
        UpdateCrossing(summary.sweepGapCrossing, Subtract(next[i], oldest[i], i), threshold, x, first);
        UpdateCrossing(summary.snapshotGapCrossing, Subtract(snapshot[i], oldest[i], i), threshold, x, first);
        // AutomaticMinimum is passed because MarkAt finds no marks in relative mode.
        if (const Mark mark = MarkAt(marks, i, OffsetMode::AutomaticMinimum); mark != Mark::None)
            summary.marks.push_back({x, mark, oldest[i]});

        // The first sample opens the stall and the buckets and has no previous sample to take a
        // step from.
        if (first) {
            peakMinuteKey = minute;
            peakHourKey = minute / 60;
            stallStart = i;
            stallStartMinute = minute;
            stallSamples = 1;
            previous = i;
            previousMinute = minute;
            continue;
        }
        const std::int64_t step = minute - previousMinute;
        // With a usual step of 1 minute, gapAbove is 2, so a 3-minute step is a gap.
        const bool gap = gapAbove > 0 && step > gapAbove;
        if (gap) summary.collectionGaps.push_back({samples.x[previous], x, step});
        // A drop of Next counts as nothing started.
        const std::int64_t started = std::max<std::int64_t>(0, Subtract(next[i], next[previous], i));
        summary.started.total = Add(summary.started.total, started, i);
        // Transactions across a gap count in the total but go into no minute or hour bucket.
        if (!gap) {
            minuteBucket.Put(minute, started, summary.started.peakPerMinute, peakMinuteKey, i);
            hourBucket.Put(minute / 60, started, summary.started.peakPerHour, peakHourKey, i);
        }
        // A change of the oldest active ends the stall at the previous sample and starts a new one
        // here.
        if (active[i] != active[stallStart]) {
            closeStall(previous, previousMinute);
            stallStart = i;
            stallStartMinute = minute;
            stallStarted = 0;
            stallSamples = 1;
        } else {
            stallStarted = Add(stallStarted, started, i);
            ++stallSamples;
        }
        previous = i;
        previousMinute = minute;
    }
    // No sample fell in the span: the summary keeps its defaults.
    if (previous == n) return summary;
    closeStall(previous, previousMinute);

    StartedTransactions& started = summary.started;
    started.spanMinutes = previousMinute - MinuteOf(summary.first);
    if (started.spanMinutes > 0) {
        // For example 120 started over 60 minutes gives 2 a minute and 120 an hour.
        started.meanPerMinute = double(started.total) / double(started.spanMinutes);
        started.meanPerHour = started.meanPerMinute * 60;
    }
    // The keys go back to day units: the minute key over 1440, the hour key times 60 minutes over
    // 1440.
    started.peakMinute = double(peakMinuteKey) / 1440;
    started.peakHour = double(peakHourKey * 60) / 1440;
    return summary;
}

} // namespace

SummaryOutcome SummarizeActivity(const LogSamples& samples, const SummarySpan& span, std::int64_t threshold) {
    SummaryOutcome outcome;
    try {
        outcome.summary = Summarize(samples, span, threshold);
    } catch (const Overflow& overflow) {
        // The partial summary is discarded so that only the error is reported.
        outcome.summary = ActivitySummary{};
        outcome.error = overflow.what + samples.Where(overflow.point);
    }
    return outcome;
}

} // namespace mirkal::viewer
