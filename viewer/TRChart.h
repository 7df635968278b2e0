#pragma once
#include <array>
#include <memory>
#include <vector>

#include <qcustomplot.h>

#include "ViewState.h"

class QPrinter;

namespace mirkal::viewer {

class TimeAxisTicker;
class MarkLabels;

// The chart part of the window: draws a view state (its series per
// database, ranges, range lines, marks and cursor) and tells what the mouse
// asks for in the values of the axes. It never changes the state itself.
class TRChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit TRChart(QWidget* parent = nullptr);
    ~TRChart() override;

    void Show(const ViewState& state);

    // Drawn objects, for the tests that check what is shown.
    QCPAxis* AxisOf(Axis axis) const;
    QCPGraph* Series(std::size_t database, std::size_t series) const;
    std::size_t DatabaseCount() const { return databases_.size(); }
    const MarkLabels* Marks(std::size_t database) const;
    // Where a range line is drawn (its value, or the end of the range it
    // lies beyond), or nothing when it has no value.
    std::optional<double> DrawnRangeLine(RangeLineId line) const;
    // The threshold line of a database, when drawn.
    std::optional<double> DrawnThreshold(std::size_t database) const;
    bool RangeLineBeyondView(RangeLineId line) const;

    // The line under the title of a printed or exported chart: server,
    // database and dates of the logs.
    void SetReportTitle(const QString& title);
    const QString& ReportTitle() const { return reportTitle_; }
    QPixmap ReportPixmap(int width, int height, double scale);
    // Writes a PNG picture or a PDF page of `size` to `device`.
    bool SaveReport(QIODevice* device, const QSize& size, bool pdf);
    // Draws the chart within the print margins of `page`, a device of
    // `dotsPerInch`.
    void RenderPage(QPainter* painter, const QRectF& page, double dotsPerInch);
    void PrintTo(QPrinter* printer);

signals:
    void rangeLineDragged(mirkal::viewer::RangeLineId line, double value);
    // A rectangle dragged over the plot, in the values of each axis.
    void zoomDragged(mirkal::viewer::AxisRange time, mirkal::viewer::AxisRange left, mirkal::viewer::AxisRange right);
    void cursorMoved(double time);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct DatabaseGraphs {
        std::shared_ptr<const ChartData> data; // what the marks show
        std::size_t marksShown = 0;             // of the state's marks of `data`
        std::array<QCPGraph*, kSeriesCount> graphs{};
        MarkLabels* marks = nullptr;
    };
    struct DrawnLine {
        QCPItemStraightLine* item = nullptr;
        std::optional<double> value;
        bool beyond = false;
    };

    // What the window's picture shows besides the lines' points: a growth
    // that keeps it (its ranges within a fraction of a pixel) draws only
    // the lines' new ends into the picture.
    struct Look {
        QRect viewport, plot;
        double pixelRatio = 0;
        std::array<QCPRange, 3> ranges;
        std::array<QVector<double>, 3> ticks;
        std::array<QVector<QString>, 3> tickLabels;
        std::vector<const ChartData*> data;
        std::vector<double> drawn; // visibility, styles and places of graphs, items and marks
        QString title;
        bool operator==(const Look& other) const; // the ranges within kStillPixels
    };
    Look CurrentLook() const;
    void DrawGrowth();

    void MatchDatabases(const ViewState& state);
    void ApplyRanges(const ViewState& state);
    void PlaceRangeLines(const ViewState& state);
    void PlaceCursor(const ViewState& state);
    void ApplyChartMargins(const QSize& size);
    void FitSeriesFor(const QSize& size);
    void SetLegendShown(bool shown);
    void SetReportLook(bool report);
    int RangeLineNear(const QPoint& position) const;

    std::vector<DatabaseGraphs> databases_;
    std::vector<QRectF> markSpace_; // of the mark boxes drawn in this picture
    QSharedPointer<TimeAxisTicker> ticker_;
    std::array<DrawnLine, 4> lines_;
    std::vector<QCPItemStraightLine*> thresholds_; // by database
    void PlaceThresholds(const ViewState& state);
    QCPItemTracer* cursor_ = nullptr;
    bool cursorOn_ = false;
    int draggedLine_ = -1;
    bool severalDatabases_ = false;
    QCPTextElement* title_ = nullptr;
    QString reportTitle_;
    std::optional<Look> drawnLook_; // of the picture in the window
    bool growthQueued_ = false;
    bool drawingGrowth_ = false;
};

} // namespace mirkal::viewer
