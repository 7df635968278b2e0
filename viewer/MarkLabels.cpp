#include "MarkLabels.h"

#include <algorithm>

namespace mirkal::viewer {

MarkLabels::MarkLabels(QCustomPlot* plot, QCPGraph* series)
    : QCPLayerable(plot, QStringLiteral("overlay")), series_(series) {}

void MarkLabels::SetEntries(std::vector<Entry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    entries_ = std::move(entries);
}

void MarkLabels::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    applyAntialiasingHint(painter, true, QCP::aeItems);
}

QRect MarkLabels::clipRect() const {
    return series_->keyAxis()->axisRect()->rect();
}

void MarkLabels::draw(QCPPainter* painter) {
    if (!series_->visible() || entries_.empty()) return;
    QCPAxis* keyAxis = series_->keyAxis();
    QCPAxis* valueAxis = series_->valueAxis();
    const QCPRange range = keyAxis->range();
    const QFontMetrics metrics(painter->font());
    const int lift = 14;
    std::vector<QRectF> drawn;

    auto it = std::lower_bound(entries_.begin(), entries_.end(), range.lower,
                               [](const Entry& e, double key) { return e.key < key; });
    for (; it != entries_.end() && it->key <= range.upper; ++it) {
        const QPointF point(keyAxis->coordToPixel(it->key), valueAxis->coordToPixel(it->value));
        QRectF box = metrics.boundingRect(it->text).adjusted(-3, -1, 3, 1);
        box.moveCenter(QPointF(point.x(), point.y() - lift - box.height() / 2));
        const QRectF spaced = box.adjusted(-1, -1, 1, 1);
        // Drawn boxes lie to the left; only the latest ones can reach this one.
        bool covered = false;
        for (auto back = drawn.rbegin(); back != drawn.rend() && back->right() > spaced.left() - 400; ++back)
            if (back->intersects(spaced)) {
                covered = true;
                break;
            }
        if (covered) continue;
        drawn.push_back(spaced);
        painter->setPen(QPen(Qt::black, 1));
        painter->drawLine(point, QPointF(point.x(), box.bottom()));
        painter->setBrush(QColor(255, 255, 225));
        painter->drawRect(box);
        painter->drawText(box, Qt::AlignCenter, it->text);
    }
}

} // namespace mirkal::viewer
