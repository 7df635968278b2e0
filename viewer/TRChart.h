#pragma once
#include <array>
#include <memory>
#include <vector>

#include <qcustomplot.h>

#include "ChartData.h"
#include "ViewMath.h"

class QPrinter;

namespace mirkal::viewer {

class TimeAxisTicker;
class MarkLabels;

enum class ZoomDirection { Horizontal, Both, Vertical };

// Fixed or automatic bounds of one axis. Automatic ends follow the visible
// series at each Repaint; fixed ends stay where zoom or the program put them.
struct AxisBounds {
    bool automaticMinimum = true;
    bool automaticMaximum = true;
};

// A range line: a draggable vertical (time) or horizontal (transaction) line
// that follows its axis end until it is given a value.
struct RangeLine {
    QString name;
    QCPAxis* axis = nullptr;
    bool followsMaximum = false; // before a value is set
    bool hasValue = false;
    double value = 0;
    bool repaintWhileDragging = true;
    QCPItemStraightLine* item = nullptr;
};

// The chart of the six series, their marks, the range lines and the cursor.
class TRChart : public QCustomPlot {
    Q_OBJECT
public:
    enum RangeLineId { ctStartTime = 0, ctEndTime = 1, ctTranLow = 2, ctTranHigh = 3 };

    explicit TRChart(QWidget* parent = nullptr);
    ~TRChart() override;

    // Hands the points over in bulk; marks are shown unless `mode` is relative.
    void SetData(std::shared_ptr<const ChartData> data, OffsetMode mode);
    const ChartData& Data() const { return *data_; }

    QCPGraph* Series(std::size_t index) const { return graphs_[index]; }
    void SetSeriesActive(std::size_t index, bool active);
    bool SeriesActive(std::size_t index) const;

    // Applies automatic bounds for the points shown, then redraws.
    void Repaint();
    void ApplyAutomaticBounds();

    AxisRange VisibleRange(QCPAxis* axis) const;
    AxisBounds& Bounds(QCPAxis* axis);
    void SetFixedRange(QCPAxis* axis, AxisRange range);
    // Stored minimum of an axis; fails when above the axis maximum.
    bool SetStoredMinimum(QCPAxis* axis, double minimum, QString& error);

    void ZoomPercent(double percent);
    void ResetZoom();
    void SetZoomDirection(ZoomDirection direction) { zoomDirection_ = direction; }
    ZoomDirection zoomDirection() const { return zoomDirection_; }

    double RangeLineValue(RangeLineId id) const;
    void SetRangeLineValue(RangeLineId id, double value);
    // As a mouse drag does: clamped to the visible range, then reported.
    void DragRangeLine(RangeLineId id, double value);

    void SetCursorActive(bool active);
    bool CursorActive() const { return cursorActive_; }
    // Moves the cursor to the "Next" point nearest the horizontal value.
    void MoveCursorTo(double key);

    // The line under the title of a printed or exported chart: server,
    // database and dates of the logs.
    void SetReportTitle(const QString& title);
    // The chart with its legend and report title, for a page or a file.
    QPixmap ReportPixmap(int width, int height, double scale);
    // Writes a PNG picture or a PDF page of `size` to `device`.
    bool SaveReport(QIODevice* device, const QSize& size, bool pdf);
    // Draws the chart within the print margins of `page`, a device of
    // `dotsPerInch`.
    void RenderPage(QPainter* painter, const QRectF& page, double dotsPerInch);
    void PrintTo(QPrinter* printer);
    void ApplyChartMargins(const QSize& size);

signals:
    // A line was dragged, or pushed to the end of a range that no longer holds it.
    void rangeLineMoved(int id, double value);
    void cursorChanged(double x, double y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceRangeLines();
    void ZoomToPixelRect(const QRect& rect);
    QList<QCPAxis*> ZoomedAxes() const;
    void UpdateAxisFromData(QCPAxis* axis);
    bool RightAxisInUse() const;
    void SetReportLook(bool report);
    int RangeLineNear(const QPoint& position) const;

    std::shared_ptr<const ChartData> data_;
    std::array<QCPGraph*, kSeriesCount> graphs_{};
    QSharedPointer<TimeAxisTicker> ticker_;
    MarkLabels* marks_ = nullptr;
    std::array<RangeLine, 4> rangeLines_;
    std::array<AxisBounds, 4> bounds_; // bottom, left, right, top
    ZoomDirection zoomDirection_ = ZoomDirection::Horizontal;
    int draggedLine_ = -1;
    bool cursorActive_ = false;
    QCPItemTracer* cursor_ = nullptr;
    std::array<QCPRange, kSeriesCount> valueRanges_{}; // of each series' points, found while handing them over
    QCPTextElement* title_ = nullptr;
    QString reportTitle_;
    QCPRange keyRange_; // of the points' times
};

} // namespace mirkal::viewer
