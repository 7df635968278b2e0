/*
 * Draws the text call-outs of one plotted series as a QCustomPlot layer on the "overlay" layer.
 * SetEntries sorts the marks by key and AppendEntries merges a sorted batch in, so draw can
 * binary-search the visible key range. Draw places each visible mark's box above its point and
 * skips any box that would meet one already taken, in a list that may be shared with other series.
 * After each draw, InView, Drawn, Boxes and Summary report the result, and a summary box counts
 * the marks by kind when some were skipped.
 */
#include "MarkLabels.h"

#include <algorithm>
#include <map>

namespace mirkal::viewer {

MarkLabels::MarkLabels(QCustomPlot* plot, QCPGraph* series, int row)
    : QCPLayerable(plot, QStringLiteral("overlay")), series_(series), row_(row) {}

// The pointer is kept, not the vector, so the vector must outlive every draw; null makes each draw
// use a list of its own.
void MarkLabels::ShareSpace(std::vector<QRectF>* occupied) {
    occupied_ = occupied;
}

void MarkLabels::SetEntries(std::vector<Entry> entries) {
    // A stable sort keeps marks with equal keys in the order given.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    entries_ = std::move(entries);
}

void MarkLabels::AppendEntries(std::vector<Entry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    // The sorted batch goes on the end and one linear merge restores key order; on equal keys the
    // older marks stay first.
    const auto middle = entries_.insert(entries_.end(), entries.begin(), entries.end());
    std::inplace_merge(entries_.begin(), middle, entries_.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
}

void MarkLabels::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    applyAntialiasingHint(painter, true, QCP::aeItems);
}

// Clipping to the axis rect keeps boxes and leader lines off the axes and margins.
QRect MarkLabels::clipRect() const {
    return series_->keyAxis()->axisRect()->rect();
}

void MarkLabels::draw(QCPPainter* painter) {
    // Reset before the early return, so the getters never report the previous picture.
    inView_ = drawn_ = 0;
    summary_.clear();
    boxes_.clear();
    if (!series_->visible() || entries_.empty()) return;
    QCPAxis* keyAxis = series_->keyAxis();
    QCPAxis* valueAxis = series_->valueAxis();
    const QRectF plot = keyAxis->axisRect()->rect();
    const QCPRange range = keyAxis->range();
    const QFontMetrics metrics(painter->font());
    const int lift = 14;
    std::vector<QRectF> ownSpace; // when no space is shared
    std::map<QString, int> counts;

    // With upper_bound below, this gives the marks with range.lower <= key <= range.upper, both
    // ends included.
    const auto first = std::lower_bound(entries_.begin(), entries_.end(), range.lower,
                                        [](const Entry& e, double key) { return e.key < key; });
    const auto end = std::upper_bound(first, entries_.end(), range.upper,
                                      [](double key, const Entry& e) { return key < e.key; });
    for (auto it = first; it != end; ++it) ++counts[it->text];
    inView_ = int(end - first);
    // The rarest kinds first: a restore among thousands of rollbacks shows.
    std::vector<QString> kinds;
    for (const auto& entry : counts) kinds.push_back(entry.first);
    // The map gives the kinds in text order, and the stable sort keeps that order on ties. For
    // example, ROLLBACK 3000, RESTORE 1 and SWEEP 40 are placed as RESTORE, SWEEP, ROLLBACK.
    std::stable_sort(kinds.begin(), kinds.end(), [&counts](const QString& a, const QString& b) { return counts[a] < counts[b]; });
    std::vector<QRectF>& taken = occupied_ ? *occupied_ : ownSpace;
    // Clearly too many to draw each: keep the summary's line free of boxes.
    const QRectF summaryLine(plot.left(), plot.top(), plot.width(), 4 + std::max(rows_, row_ + 1) * (metrics.height() + 6));
    // Crowded means more than one mark per 80 pixels: 200 marks on an 800-pixel plot give 16000 >
    // 800.
    const bool crowded = inView_ * 80 > plot.width();
    if (crowded) taken.push_back(summaryLine);
    for (const QString& kind : kinds) {
        // One size per kind: measuring text is slow, and marks can be many.
        const QRectF kindBox = metrics.boundingRect(kind).adjusted(-3, -1, 3, 1);
        for (auto it = first; it != end; ++it) {
            if (it->text != kind) continue;
            const QPointF point(keyAxis->coordToPixel(it->key), valueAxis->coordToPixel(it->value));
            QRectF box = kindBox;
            // The box's bottom edge sits `lift` pixels above the point, centred on its x.
            box.moveCenter(QPointF(point.x(), point.y() - lift - box.height() / 2));
            // Whole inside the plot: pushed in from the sides, and below the
            // point where there is no room above it.
            if (box.left() < plot.left() + 1) box.moveLeft(plot.left() + 1);
            if (box.right() > plot.right() - 1) box.moveRight(plot.right() - 1);
            if (box.top() < plot.top() + 1) box.moveTop(point.y() + lift);
            // The one-pixel margin keeps a gap between neighbouring boxes.
            const QRectF spaced = box.adjusted(-1, -1, 1, 1);
            // Boxes never overlap, so only as many can be drawn as fit the plot.
            if (std::any_of(taken.begin(), taken.end(), [&spaced](const QRectF& r) { return r.intersects(spaced); }))
                continue;
            // Recorded before the next mark, so later marks, including those of series drawn after
            // this one, avoid it.
            taken.push_back(spaced);
            boxes_.push_back(box);
            painter->setPen(QPen(Qt::black, 1));
            // The leader line runs to whichever box edge faces the point.
            painter->drawLine(point, QPointF(point.x(), box.top() > point.y() ? box.top() : box.bottom()));
            painter->setBrush(QColor(255, 255, 225));
            painter->drawRect(box);
            painter->drawText(box, Qt::AlignCenter, it->text);
        }
    }
    drawn_ = int(boxes_.size());
    if (drawn_ == inView_) return;

    // Too dense to draw each: say what is there.
    QStringList byKind;
    // These counts come out in text order, not rarity order.
    for (const auto& [text, count] : counts) byKind << QStringLiteral("%1 %2").arg(count).arg(text);
    summary_ = (owner_.isEmpty() ? QString() : owner_ + QStringLiteral(": ")) + QStringLiteral("%1 marks in view (%2), %3 drawn; zoom in to see each")
                   .arg(inView_)
                   .arg(byKind.join(QStringLiteral(", ")))
                   .arg(drawn_);
    QRectF box = metrics.boundingRect(summary_).adjusted(-4, -2, 4, 2);
    // Each row stacks one summary height plus 2 pixels below the row before it.
    box.moveTopLeft(QPointF(plot.left() + 4, plot.top() + 4 + row_ * (box.height() + 2)));
    painter->setPen(QPen(Qt::black, 1));
    painter->setBrush(QColor(255, 255, 225));
    painter->drawRect(box);
    painter->drawText(box, Qt::AlignCenter, summary_);
}

} // namespace mirkal::viewer
