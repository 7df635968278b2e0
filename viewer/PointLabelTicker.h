#pragma once
#include <functional>
#include <vector>

#include <qcustomplot.h>

namespace mirkal::viewer {

// Bottom-axis ticks at the points themselves, labelled with the points' own
// labels. A year holds half a million points, so only as many as fit are
// shown, spread evenly over the visible ones.
class PointLabelTicker : public QCPAxisTicker {
public:
    using LabelFunction = std::function<QString(std::size_t sortedIndex)>;

    void SetPoints(const std::vector<double>* sortedKeys, LabelFunction label);
    // How many labels the axis has room for, set before each redraw.
    void SetCapacity(int labels) { capacity_ = labels < 1 ? 1 : labels; }

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) override;

private:
    const std::vector<double>* keys_ = nullptr;
    LabelFunction label_;
    int capacity_ = 20;
};

} // namespace mirkal::viewer
