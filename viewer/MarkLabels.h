#pragma once
#include <vector>

#include <qcustomplot.h>

namespace mirkal::viewer {

// The "SWEEP", "ROLLBACK" and "RESTORE" call-outs of one series. Drawn as one
// layer: only marks in the visible range, and none over a mark already drawn.
class MarkLabels : public QCPLayerable {
    Q_OBJECT
public:
    struct Entry {
        double key;
        double value;
        QString text;
    };

    MarkLabels(QCustomPlot* plot, QCPGraph* series);
    void SetEntries(std::vector<Entry> entries);
    const std::vector<Entry>& Entries() const { return entries_; }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;
    QRect clipRect() const override;

private:
    QCPGraph* series_;
    std::vector<Entry> entries_; // in key order
};

} // namespace mirkal::viewer
