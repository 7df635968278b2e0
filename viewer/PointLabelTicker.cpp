/*
 * Makes bottom-axis ticks at the data points of a sorted key vector the caller owns, labelled
 * through the callback with each point's index. Generate binary-searches the visible range and
 * spreads at most capacity_ picks evenly over it, then drops any pick closer to the last tick than
 * one label's share of the range.
 */
#include "PointLabelTicker.h"

#include <algorithm>
#include <cmath>

namespace mirkal::viewer {

void PointLabelTicker::SetPoints(const std::vector<double>* sortedKeys, LabelFunction label) {
    // The keys are held by pointer: they must stay sorted and alive while the axis draws.
    keys_ = sortedKeys;
    label_ = std::move(label);
}

void PointLabelTicker::generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks,
                                QVector<double>* subTicks, QVector<QString>* tickLabels) {
    ticks.clear();
    if (subTicks) subTicks->clear();
    if (tickLabels) tickLabels->clear();
    if (!keys_ || keys_->empty()) return;

    const auto first = std::lower_bound(keys_->begin(), keys_->end(), range.lower);
    const auto last = std::upper_bound(first, keys_->end(), range.upper);
    const std::size_t begin = static_cast<std::size_t>(first - keys_->begin());
    const std::size_t count = static_cast<std::size_t>(last - first);
    if (count == 0) return;

    const std::size_t shown = std::min<std::size_t>(count, static_cast<std::size_t>(capacity_));
    ticks.reserve(static_cast<qsizetype>(shown));
    if (tickLabels) tickLabels->reserve(static_cast<qsizetype>(shown));
    // Points bunch up (samples within one minute, a gap at night); a label
    // closer to the last one than the room of one label would overlap it.
    const double room = range.size() / capacity_ * 0.999;
    for (std::size_t k = 0; k < shown; ++k) {
        // For example, count 101 and shown 20 give offsets k·100/19 rounded: 0, 5, 11, …, 100. The
        // first and last visible points are always picked.
        const std::size_t offset =
            shown == 1 ? 0 : static_cast<std::size_t>(std::llround(double(k) * double(count - 1) / double(shown - 1)));
        const std::size_t index = begin + offset;
        const double key = (*keys_)[index];
        if (!ticks.isEmpty() && key - ticks.constLast() < room) continue;
        ticks.append(key);
        if (tickLabels) tickLabels->append(label_(index));
    }
}

} // namespace mirkal::viewer
