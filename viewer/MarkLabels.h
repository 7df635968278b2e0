#pragma once
#include <vector>

#include <qcustomplot.h>

namespace mirkal::viewer {

// The "SWEEP", "ROLLBACK" and "RESTORE" call-outs of one series. Drawn as one
// layer: only marks in the visible range, each whole inside the plot, and
// none over a mark already drawn. When not all can be drawn, a line at the
// top of the plot counts the marks in view by kind.
class MarkLabels : public QCPLayerable {
    Q_OBJECT
public:
    struct Entry {
        double key;
        double value;
        QString text;
    };

    // `row` places the summary of this series below those of the ones before.
    MarkLabels(QCustomPlot* plot, QCPGraph* series, int row = 0);
    void SetEntries(std::vector<Entry> entries);
    // Marks after all those set, as a growing series gains them.
    void AppendEntries(std::vector<Entry> entries);
    // Boxes of the marks of other series drawn in the same picture, which
    // this one's must not cover; its own are added. Emptied by the owner
    // before each picture.
    void ShareSpace(std::vector<QRectF>* occupied);
    // What the summary line starts with: whose marks they are.
    void SetOwner(const QString& owner) { owner_ = owner; }
    // How many series draw a summary line: the lines of all are kept free.
    void SetSummaryRows(int rows) { rows_ = rows; }
    const std::vector<Entry>& Entries() const { return entries_; }
    // After a draw: how many marks were in view and how many were drawn, and
    // the summary shown (empty when all were drawn).
    int InView() const { return inView_; }
    int Drawn() const { return drawn_; }
    const QString& Summary() const { return summary_; }
    const std::vector<QRectF>& Boxes() const { return boxes_; }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;
    QRect clipRect() const override;

private:
    QCPGraph* series_;
    int row_;
    int rows_ = 1;
    std::vector<Entry> entries_; // in key order
    std::vector<QRectF>* occupied_ = nullptr;
    int inView_ = 0;
    int drawn_ = 0;
    QString summary_;
    std::vector<QRectF> boxes_; // of the marks drawn last
    QString owner_;
};

} // namespace mirkal::viewer
