#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "ColumnEnvelope.h"

using namespace mirkal::viewer;

namespace {

struct Series {
    std::vector<double> x;
    std::vector<std::int64_t> y;
    std::vector<std::size_t> breaks;
};

// A dense noisy series with runs of equal values, spikes and two breaks.
Series Dense(std::size_t n) {
    Series s;
    std::mt19937 random(7);
    std::int64_t value = 1000;
    for (std::size_t i = 0; i < n; ++i) {
        s.x.push_back(double(i) + (i > n / 2 ? 40 : 0)); // a hole in time at the middle
        value += std::int64_t(random() % 21) - 10;
        s.y.push_back(i % 97 == 0 ? value + 5000 : value);
    }
    s.breaks = {n / 3, n / 2 + 1};
    return s;
}

// The lowest and highest value of each column between breaks, of the
// points in view: what a plot of `columns` can show.
std::map<std::pair<int, int>, std::pair<double, double>> Extremes(const std::vector<PlotPoint>& points, AxisRange keys,
                                                                  std::size_t columns) {
    std::map<std::pair<int, int>, std::pair<double, double>> extremes;
    int segment = 0;
    for (const PlotPoint& p : points) {
        if (std::isnan(p.value)) {
            ++segment;
            continue;
        }
        if (p.key < keys.lower || p.key > keys.upper) continue;
        const int column = std::min(int(columns) - 1, int((p.key - keys.lower) * double(columns) / (keys.upper - keys.lower)));
        auto [it, added] = extremes.try_emplace({segment, column}, p.value, p.value);
        it->second = {std::min(it->second.first, p.value), std::max(it->second.second, p.value)};
    }
    return extremes;
}

std::vector<PlotPoint> Whole(const Series& s) {
    std::vector<PlotPoint> all;
    ColumnEnvelope(s.x, s.y, s.breaks, AxisRange{-1e9, 1e9}, 1u << 30, all);
    return all;
}

TEST(ColumnEnvelope, KeepsEachColumnsExtremesTheBreaksAndTheEndsOfADenseSeries) {
    const Series s = Dense(20000);
    const std::vector<PlotPoint> all = Whole(s);
    ASSERT_EQ(all.size(), s.x.size() + 2); // every point and two gaps
    for (const AxisRange keys : {AxisRange{0, 20040}, AxisRange{5000.5, 12000.5}, AxisRange{6660, 6700}}) {
        SCOPED_TRACE(keys.lower);
        for (const std::size_t columns : {std::size_t(300), std::size_t(1100)}) {
            std::vector<PlotPoint> drawn;
            ColumnEnvelope(s.x, s.y, s.breaks, keys, columns, drawn);
            EXPECT_EQ(Extremes(drawn, keys, columns), Extremes(all, keys, columns));
            EXPECT_LE(drawn.size(), 4 * (columns + 2) + 2 * 3);
            // Real points at their own times, in time order; each gap in view
            // at the middle of its break.
            for (std::size_t i = 1; i < drawn.size(); ++i) EXPECT_LT(drawn[i - 1].key, drawn[i].key);
            for (const PlotPoint& p : drawn) {
                const auto at = std::lower_bound(s.x.begin(), s.x.end(), p.key);
                if (std::isnan(p.value)) {
                    const std::size_t after = std::size_t(at - s.x.begin());
                    EXPECT_NE(std::find(s.breaks.begin(), s.breaks.end(), after), s.breaks.end());
                    EXPECT_EQ(p.key, (s.x[after - 1] + s.x[after]) / 2);
                } else {
                    ASSERT_TRUE(at != s.x.end() && *at == p.key);
                    EXPECT_EQ(p.value, double(s.y[std::size_t(at - s.x.begin())]));
                }
            }
            // The line comes in from the point before the range and leaves
            // to the one after it.
            const auto firstIn = std::lower_bound(s.x.begin(), s.x.end(), keys.lower);
            const auto lastIn = std::upper_bound(s.x.begin(), s.x.end(), keys.upper) - 1;
            EXPECT_EQ(drawn.front().key, firstIn == s.x.begin() ? s.x.front() : *(firstIn - 1));
            EXPECT_EQ(drawn.back().key, lastIn + 1 == s.x.end() ? s.x.back() : *(lastIn + 1));
            const int gaps = int(std::count_if(drawn.begin(), drawn.end(), [](const PlotPoint& p) { return std::isnan(p.value); }));
            EXPECT_EQ(gaps, int(std::count_if(s.breaks.begin(), s.breaks.end(), [&](std::size_t b) {
                          return s.x[b] > drawn.front().key && s.x[b] <= drawn.back().key;
                      })));
        }
    }
}

TEST(ColumnEnvelope, KeepsFewPointsWhole) {
    struct Case {
        const char* what;
        Series series;
        std::size_t expected; // points and gaps
    } cases[] = {
        {"nothing", {}, 0},
        {"one line", {{10.0}, {5}, {}}, 1},
        {"fewer points than columns, with a break", {{1, 2, 3, 9, 10}, {5, 1, 5, 7, 7}, {3}}, 6},
    };
    for (const Case& c : cases) {
        std::vector<PlotPoint> drawn;
        ColumnEnvelope(c.series.x, c.series.y, c.series.breaks, AxisRange{0, 20}, 100, drawn);
        ASSERT_EQ(drawn.size(), c.expected) << c.what;
        if (c.expected == 1) EXPECT_EQ(drawn[0].key, 10.0);
    }
    // A one-point log in a range of zero width is still drawn.
    std::vector<PlotPoint> drawn;
    ColumnEnvelope(std::vector<double>{10.0}, std::vector<std::int64_t>{5}, {}, AxisRange{10, 10}, 100, drawn);
    EXPECT_EQ(drawn.size(), 1u);
}

bool Same(const std::vector<PlotPoint>& a, const std::vector<PlotPoint>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const PlotPoint& p, const PlotPoint& q) {
        return p.key == q.key && (p.value == q.value || (std::isnan(p.value) && std::isnan(q.value)));
    });
}

// A series growing in uneven steps, its breaks with it: after each Extend
// the envelope is what a Fit of the whole series gives, and what Extend
// says is unchanged is unchanged, whether the growth stays in the range,
// runs past it, or turns a whole series into a dense one.
TEST(GrowingEnvelope, ExtendedEqualsFittedAfterEachGrowth) {
    const Series all = Dense(20000);
    struct Case {
        const char* what;
        AxisRange keys;
        std::size_t columns;
        std::size_t start;
    } cases[] = {
        {"dense, growing inside the range", {0, 20040}, 300, 3000},
        {"dense, growing past the range", {5000.5, 12000.5}, 1100, 4000},
        {"whole, then too many points for the columns", {0, 20040}, 9000, 10},
        {"nothing in range yet", {15000, 16000}, 300, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GrowingEnvelope envelope;
        std::vector<std::size_t> breaks;
        const auto upTo = [&](std::size_t n) {
            breaks.clear();
            for (std::size_t b : all.breaks)
                if (b < n) breaks.push_back(b);
            return std::pair(std::span<const double>(all.x).first(n), std::span<const std::int64_t>(all.y).first(n));
        };
        auto [x, y] = upTo(c.start);
        envelope.Fit(x, y, breaks, c.keys, c.columns);
        for (std::size_t n = c.start, step = 1; n < all.x.size(); step = step * 5 % 997 + 1) {
            n = std::min(all.x.size(), n + step);
            const std::vector<PlotPoint> before = envelope.Points();
            std::tie(x, y) = upTo(n);
            const std::size_t changed = envelope.Extend(x, y, breaks);
            std::vector<PlotPoint> fitted;
            ColumnEnvelope(x, y, breaks, c.keys, c.columns, fitted);
            ASSERT_TRUE(Same(envelope.Points(), fitted)) << n;
            ASSERT_LE(changed, std::min(before.size(), fitted.size()));
            ASSERT_TRUE(std::equal(before.begin(), before.begin() + std::ptrdiff_t(changed), fitted.begin(),
                                   [](const PlotPoint& p, const PlotPoint& q) { return p.key == q.key; }));
        }
    }
}

} // namespace
