/*
 * Reduces a time series to what a plot of a given pixel width can show, and keeps that reduction
 * current as the series grows. Fit finds the points in the key range, chooses whether to keep them
 * whole, and hands the work to Take. Take walks the points in runs of one column and remembers
 * where the last run began, both in the points and in the output. Extend cuts the output back to
 * that run and takes only it and the new points again, or calls Fit when earlier runs could
 * differ.
 */
#include "ColumnEnvelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirkal::viewer {

void ColumnEnvelope(std::span<const double> x, std::span<const std::int64_t> y, std::span<const std::size_t> breaks,
                    AxisRange keys, std::size_t columns, std::vector<PlotPoint>& out) {
    // Swapping lends out's buffer to the envelope and back, so its capacity is reused across
    // calls.
    GrowingEnvelope envelope;
    envelope.Points().swap(out);
    envelope.Fit(x, y, breaks, keys, columns);
    envelope.Points().swap(out);
}

void GrowingEnvelope::Fit(std::span<const double> x, std::span<const std::int64_t> y,
                          std::span<const std::size_t> breaks, AxisRange keys, std::size_t columns) {
    out_.clear();
    keys_ = keys;
    columns_ = columns;
    const std::size_t n = std::min(x.size(), y.size());
    points_ = n;
    breaks_.assign(breaks.begin(), breaks.end());
    // From the last point before the range to the first after it.
    inFirst_ = std::size_t(std::lower_bound(x.begin(), x.begin() + n, keys.lower) - x.begin());
    inEnd_ = std::size_t(std::upper_bound(x.begin() + inFirst_, x.begin() + n, keys.upper) - x.begin());
    // Kept whole when the points in view fit the columns, when the key range is empty or inverted,
    // or when there are no columns to divide it into.
    whole_ = inEnd_ - inFirst_ <= columns || keys.upper <= keys.lower || columns == 0;
    const std::size_t first = inFirst_ > 0 ? inFirst_ - 1 : 0;
    lastRun_ = first;
    lastRunOut_ = 0;
    // With n == 0 nothing is taken; with every point before keys.lower, first is n - 1 and only
    // that nearest point is taken.
    if (first >= std::min(n, inEnd_ + 1)) return;
    const std::size_t end = inEnd_ < n ? inEnd_ + 1 : n;
    out_.reserve(whole_ ? end - first + std::size_t(breaks.end() - std::upper_bound(breaks.begin(), breaks.end(), first))
                        : 4 * (columns + 2) + 64);
    Take(x, y, breaks, first);
}

std::size_t GrowingEnvelope::Extend(std::span<const double> x, std::span<const std::int64_t> y,
                                    std::span<const std::size_t> breaks) {
    const std::size_t n = std::min(x.size(), y.size());
    const auto refit = [&] {
        Fit(x, y, breaks, keys_, columns_);
        return std::size_t(0);
    };
    // Fewer points than at the last call means the series was cut or replaced, so nothing kept can
    // be reused.
    if (n < points_) return refit();
    const std::size_t inFirst = std::size_t(std::lower_bound(x.begin(), x.begin() + n, keys_.lower) - x.begin());
    const std::size_t inEnd = std::size_t(std::upper_bound(x.begin() + inFirst, x.begin() + n, keys_.upper) - x.begin());
    const bool whole = inEnd - inFirst <= columns_ || keys_.upper <= keys_.lower || columns_ == 0;
    // The runs before the last one stay only if their ends do: the same
    // first point in range, the same way of keeping, the same breaks.
    const auto keptBreaks = [this](std::span<const std::size_t> b) {
        return b.first(std::size_t(std::upper_bound(b.begin(), b.end(), lastRun_) - b.begin()));
    };
    const auto before = keptBreaks(breaks_), now = keptBreaks(breaks);
    if (inFirst != inFirst_ || whole != whole_ || !std::equal(before.begin(), before.end(), now.begin(), now.end()))
        return refit();
    // Nothing appended and the same breaks: the whole output stands, so all of it is reported
    // unchanged.
    if (n == points_ && std::equal(breaks_.begin(), breaks_.end(), breaks.begin(), breaks.end())) return out_.size();
    const std::size_t changed = lastRunOut_;
    // Only the last run can take in new points, so the output from its start is dropped and
    // rebuilt from lastRun_.
    out_.resize(changed);
    inEnd_ = inEnd;
    points_ = n;
    breaks_.assign(breaks.begin(), breaks.end());
    Take(x, y, breaks, lastRun_);
    return changed;
}

void GrowingEnvelope::Take(std::span<const double> x, std::span<const std::int64_t> y,
                           std::span<const std::size_t> breaks, std::size_t from) {
    const std::size_t n = points_;
    const std::size_t end = inEnd_ < n ? inEnd_ + 1 : n;
    // Columns per unit of key: keys 0..10 over 5 columns gives 0.5, so key 4.2 lands in column 2,
    // and key 10, which would give column 5, is clamped into column 4.
    const double perColumn = whole_ ? 0 : double(columns_) / (keys_.upper - keys_.lower);
    const std::int64_t lastColumn = std::int64_t(columns_) - 1;
    const auto columnOf = [&](std::size_t i) {
        return std::min(lastColumn, std::int64_t((x[i] - keys_.lower) * perColumn));
    };
    constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
    constexpr double kBoundMargin = 1.0 / 64; // of a column
    // Only breaks after `from`: a break at `from` had its gap pushed before that run's output
    // began, so the gap survives the cut in Extend.
    auto nextBreak = std::upper_bound(breaks.begin(), breaks.end(), from);
    for (std::size_t i = from; i < end;) {
        lastRun_ = i;
        lastRunOut_ = out_.size();
        // A run: the points of one column up to the next break; kept whole,
        // each point is a run of its own.
        std::size_t low = i, high = i, j = i + 1;
        if (!whole_ && i >= inFirst_ && i < inEnd_) {
            const std::int64_t column = columnOf(i);
            const std::size_t stop = std::min(nextBreak != breaks.end() ? *nextBreak : end, inEnd_);
            // Keys well inside the column's bounds are in it whatever the
            // rounding; only those near a bound are placed exactly.
            const double sureFrom = keys_.lower + (double(column) + kBoundMargin) / perColumn;
            const double sureBefore = column == lastColumn
                                          ? std::numeric_limits<double>::infinity()
                                          : keys_.lower + (double(column) + 1 - kBoundMargin) / perColumn;
            std::int64_t lowValue = y[i], highValue = y[i];
            for (; j < stop; ++j) {
                const double key = x[j];
                if (!(key >= sureFrom && key < sureBefore) && columnOf(j) != column) break;
                const std::int64_t value = y[j];
                if (value < lowValue) {
                    lowValue = value;
                    low = j;
                } else if (value > highValue) {
                    highValue = value;
                    high = j;
                }
            }
        }
        // The four can coincide (a one-point run gives i four times); sorting restores time order
        // and the check below drops repeats.
        std::size_t kept[4] = {i, low, high, j - 1};
        std::sort(kept, kept + 4);
        for (std::size_t k = 0; k < 4; ++k)
            if (k == 0 || kept[k] != kept[k - 1]) out_.push_back({x[kept[k]], double(y[kept[k]])});
        if (j < end && nextBreak != breaks.end() && *nextBreak == j) {
            out_.push_back({(x[j - 1] + x[j]) / 2, kGap});
            ++nextBreak;
        }
        i = j;
    }
}

} // namespace mirkal::viewer
