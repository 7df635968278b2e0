/*
 * Checks how the ticker chooses tick positions among the point keys it is given. When points are
 * spread evenly it fills the allowed count, and when many points share one key it keeps ticks
 * apart.
 */
#include <gtest/gtest.h>

#include "PointLabelTicker.h"

using mirkal::viewer::PointLabelTicker;

namespace {

// Builds a ticker over the keys, labelling each point by its index, and returns the positions
// generate produces for the range. The labels must pair one to one with the ticks.
QVector<double> Ticks(const std::vector<double>& keys, int capacity, QCPRange range) {
    PointLabelTicker ticker;
    ticker.SetPoints(&keys, [](std::size_t i) { return QString::number(i); });
    ticker.SetCapacity(capacity);
    QVector<double> ticks;
    QVector<QString> labels;
    ticker.generate(range, QLocale(), 'g', 6, ticks, nullptr, &labels);
    EXPECT_EQ(ticks.size(), labels.size());
    return ticks;
}

TEST(PointLabelTicker, EvenlySpreadPointsFillTheRoomAndBunchedPointsDoNotOverlap) {
    std::vector<double> even;
    for (int i = 0; i <= 100; ++i) even.push_back(i);
    EXPECT_EQ(Ticks(even, 11, {0, 100}).size(), 11);

    // Many samples in one minute, then a spread: one label for the bunch.
    std::vector<double> bunched(50, 0.0);
    for (int i = 1; i <= 10; ++i) bunched.push_back(i);
    const QVector<double> ticks = Ticks(bunched, 5, {0, 10});
    ASSERT_FALSE(ticks.isEmpty());
    EXPECT_EQ(ticks.front(), 0.0);
    // With capacity 5 over a range of 10, neighbouring ticks must stand at least 2.0 apart (10 /
    // 5), less a small tolerance for rounding, so the fifty samples at 0 yield one tick.
    for (qsizetype i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], 2.0 * 0.999) << i;
}

} // namespace
