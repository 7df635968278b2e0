#include "TRChart.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include "MarkLabels.h"
#include "TimeTicks.h"

namespace mirkal::viewer {

// Ticks at round times chosen by the visible span, with the date wherever
// the day changes.
class TimeAxisTicker : public QCPAxisTicker {
public:
    void SetCapacity(int labels) { capacity_ = std::max(1, labels); }

    void generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks, QVector<double>* subTicks,
                  QVector<QString>* tickLabels) override {
        ticks.clear();
        if (subTicks) subTicks->clear();
        if (tickLabels) tickLabels->clear();
        for (const TimeTick& tick : TimeTicks(range.lower, range.upper, capacity_)) {
            ticks.append(tick.at);
            if (tickLabels) tickLabels->append(QString::fromStdString(tick.label));
        }
    }

private:
    int capacity_ = 20;
};

namespace {

struct SeriesLook {
    QColor colour;
    int width;
    bool rightAxis;
    bool activeAtStart;
};

const SeriesLook kLooks[kSeriesCount] = {
    {QColor(50, 101, 101), 8, false, true},    // Oldest
    {QColor(107, 107, 182), 6, false, true},   // Oldest snapshot
    {QColor(0, 198, 0), 4, false, true},       // Oldest active
    {QColor(255, 128, 128), 2, false, true},   // Next
    {QColor(255, 128, 0), 1, true, false},     // Real active
    {QColor(255, 255, 0), 1, true, false},     // Next dynamic
};

const QString kTitle = QStringLiteral("Transactions State");
constexpr double kScreenDotsPerInch = 96;
constexpr double kMaxPrintDotsPerInch = 300;
constexpr int kGrabDistance = 3; // pixels from a range line that start a drag
constexpr double kOneMinute = 1.0 / 1440.0;

// A series line drawn in short pieces. The raster engine fills a wide
// line's outline in one go, and over a zigzag of thousands of points (a
// counter that jumps up and down every sample) that costs time growing with
// the square of the points; pieces keep it linear. The pieces share their
// end points and round joins hide the seams.
class SeriesGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override {
        constexpr qsizetype kPiece = 8;
        if (lines.size() <= kPiece) return QCPGraph::drawLinePlot(painter, lines);
        for (qsizetype start = 0; start + 1 < lines.size(); start += kPiece - 1)
            QCPGraph::drawLinePlot(painter, lines.mid(start, kPiece));
    }
};

// Transaction numbers and counts are whole: a step below one would print
// the same rounded number at several ticks.
class WholeNumberTicker : public QCPAxisTicker {
protected:
    double getTickStep(const QCPRange& range) override {
        return std::max(1.0, std::ceil(QCPAxisTicker::getTickStep(range)));
    }
};

} // namespace

TRChart::TRChart(QWidget* parent) : QCustomPlot(parent), data_(std::make_shared<ChartData>()) {
    QLocale grouped = locale();
    grouped.setNumberOptions(QLocale::DefaultNumberOptions); // "#,##0"
    setLocale(grouped);

    plotLayout()->insertRow(0);
    QFont titleFont = font();
    titleFont.setBold(true);
    title_ = new QCPTextElement(this, kTitle, titleFont);
    plotLayout()->addElement(0, 0, title_);
    legend->setVisible(false);
    legend->setBrush(QColor(255, 255, 255, 210));
    legend->setFillOrder(QCPLegend::foColumnsFirst);
    legend->setWrap(3);
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);

    xAxis->setLabel(QStringLiteral("Time"));
    xAxis->setTickLabelRotation(90);
    ticker_ = QSharedPointer<TimeAxisTicker>::create();
    xAxis->setTicker(ticker_);
    for (QCPAxis* axis : {yAxis, yAxis2}) {
        axis->setTicker(QSharedPointer<WholeNumberTicker>::create());
        axis->setNumberFormat(QStringLiteral("f"));
        axis->setNumberPrecision(0);
    }
    yAxis2->setVisible(true);

    for (std::size_t i = 0; i < kSeriesCount; ++i) {
        QCPGraph* graph = new SeriesGraph(xAxis, kLooks[i].rightAxis ? yAxis2 : yAxis);
        graph->setName(QString::fromLatin1(SeriesTitle(i)));
        graph->setPen(QPen(kLooks[i].colour, kLooks[i].width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        graph->setLineStyle(QCPGraph::lsLine);
        graph->setScatterStyle(QCPScatterStyle::ssNone);
        graph->setAdaptiveSampling(true);
        graph->setVisible(kLooks[i].activeAtStart);
        graphs_[i] = graph;
    }
    marks_ = new MarkLabels(this, graphs_[kOldest]);

    const struct {
        const char* name;
        QCPAxis* axis;
        bool followsMaximum;
        QColor colour;
        bool repaintWhileDragging;
    } lines[4] = {
        {"ctStartTime", xAxis, false, QColor(128, 128, 255), true},
        {"ctEndTime", xAxis, true, QColor(128, 0, 255), true},
        {"ctTranLow", yAxis, false, QColor(128, 0, 0), true},
        {"ctTranHigh", yAxis, true, QColor(128, 64, 0), false},
    };
    for (int i = 0; i < 4; ++i) {
        RangeLine& line = rangeLines_[i];
        line.name = QString::fromLatin1(lines[i].name);
        line.axis = lines[i].axis;
        line.followsMaximum = lines[i].followsMaximum;
        line.repaintWhileDragging = lines[i].repaintWhileDragging;
        line.item = new QCPItemStraightLine(this);
        line.item->setPen(QPen(lines[i].colour, 1));
        line.item->setClipToAxisRect(true);
        const bool vertical = line.axis == xAxis;
        for (QCPItemPosition* position : {line.item->point1, line.item->point2}) {
            if (vertical) position->setTypeY(QCPItemPosition::ptAxisRectRatio);
            else position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        }
    }

    cursor_ = new QCPItemTracer(this);
    cursor_->setStyle(QCPItemTracer::tsCrosshair);
    cursor_->setInterpolating(false);
    cursor_->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    cursor_->setVisible(false);

    setSelectionRectMode(QCP::srmCustom);
    connect(selectionRect(), &QCPSelectionRect::accepted, this,
            [this](const QRect& rect, QMouseEvent*) { ZoomToPixelRect(rect); });
    connect(this, &QCustomPlot::beforeReplot, this, &TRChart::PlaceRangeLines);
    setMouseTracking(true);
    ApplyAutomaticBounds(); // the empty chart looks as after a load of nothing
}

TRChart::~TRChart() = default;

void TRChart::SetData(std::shared_ptr<const ChartData> data, OffsetMode mode) {
    data_ = std::move(data);
    cursor_->setGraph(nullptr);
    cursor_->setVisible(false);
    const ChartData& d = *data_;
    const std::size_t n = d.size();

    // QCustomPlot keeps its points sorted by key; the logs of one database
    // come in date order, so sorting is the rare case.
    std::vector<std::uint32_t> order;
    if (!std::is_sorted(d.x.begin(), d.x.end())) {
        order.resize(n);
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&d](std::uint32_t a, std::uint32_t b) { return d.x[a] < d.x[b]; });
    }
    const auto source = [&order](std::size_t i) { return order.empty() ? i : order[i]; };
    keyRange_ = n ? QCPRange(d.x[source(0)], d.x[source(n - 1)]) : QCPRange();

    QVector<QCPGraphData> points(static_cast<qsizetype>(n));
    for (std::size_t s = 0; s < kSeriesCount; ++s) {
        const std::span<const std::int64_t> values = d.y[s].Values();
        double lowest = n ? double(values[0]) : 0, highest = lowest;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t from = source(i);
            const double value = double(values[from]);
            points[qsizetype(i)] = QCPGraphData(d.x[from], value);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        valueRanges_[s] = QCPRange(lowest, highest);
        graphs_[s]->data()->set(points, true);
    }

    std::vector<MarkLabels::Entry> entries;
    for (const auto& [index, mark] : CollectMarks(d, mode))
        entries.push_back({d.x[index], double(d.y[kOldest][index]), QString::fromLatin1(MarkText(mark))});
    marks_->SetEntries(std::move(entries));
}

void TRChart::SetSeriesActive(std::size_t index, bool active) {
    graphs_[index]->setVisible(active);
}

bool TRChart::SeriesActive(std::size_t index) const {
    return graphs_[index]->visible();
}

AxisBounds& TRChart::Bounds(QCPAxis* axis) {
    if (axis == yAxis) return bounds_[1];
    if (axis == yAxis2) return bounds_[2];
    if (axis == xAxis2) return bounds_[3];
    return bounds_[0];
}

AxisRange TRChart::VisibleRange(QCPAxis* axis) const {
    return {axis->range().lower, axis->range().upper};
}

void TRChart::SetFixedRange(QCPAxis* axis, AxisRange range) {
    AxisBounds& bounds = Bounds(axis);
    bounds.automaticMinimum = false;
    bounds.automaticMaximum = false;
    axis->setRange(range.lower, range.upper);
}

bool TRChart::SetStoredMinimum(QCPAxis* axis, double minimum, QString& error) {
    if (minimum > axis->range().upper) {
        error = QStringLiteral("Axis Minimum Value must be <= Maximum");
        return false;
    }
    if (!Bounds(axis).automaticMinimum) axis->setRangeLower(minimum);
    return true;
}

void TRChart::UpdateAxisFromData(QCPAxis* axis) {
    const AxisBounds& bounds = Bounds(axis);
    if (!bounds.automaticMinimum && !bounds.automaticMaximum) return;
    double lower = 0, upper = 0;
    bool found = false;
    for (std::size_t s = 0; s < kSeriesCount; ++s) {
        QCPGraph* graph = graphs_[s];
        if (!graph->visible() || data_->empty()) continue;
        const bool horizontal = axis->orientation() == Qt::Horizontal;
        if ((horizontal ? graph->keyAxis() : graph->valueAxis()) != axis) continue;
        const QCPRange r = horizontal ? keyRange_ : valueRanges_[s];
        lower = found ? std::min(lower, r.lower) : r.lower;
        upper = found ? std::max(upper, r.upper) : r.upper;
        found = true;
    }
    if (!found) {
        lower = 0;
        upper = 1;
    } else if (lower == upper) {
        // A single value still needs a span to be drawn.
        const double pad = axis->orientation() == Qt::Horizontal ? kOneMinute : 1.0;
        lower -= pad;
        upper += pad;
    }
    QCPRange range = axis->range();
    if (bounds.automaticMinimum) range.lower = lower;
    if (bounds.automaticMaximum) range.upper = upper;
    if (range.lower < range.upper) axis->setRange(range);
}

bool TRChart::RightAxisInUse() const {
    return graphs_[kRealActive]->visible() || graphs_[kNextDynamic]->visible();
}

void TRChart::ApplyAutomaticBounds() {
    for (QCPAxis* axis : {xAxis, yAxis, yAxis2}) UpdateAxisFromData(axis);
    // The right axis has numbers only while one of its series is shown.
    yAxis2->setTickLabels(RightAxisInUse());
}

void TRChart::Repaint() {
    ApplyAutomaticBounds();
    replot();
}

QList<QCPAxis*> TRChart::ZoomedAxes() const {
    QList<QCPAxis*> axes;
    if (zoomDirection_ != ZoomDirection::Vertical) axes << xAxis << xAxis2;
    if (zoomDirection_ != ZoomDirection::Horizontal) {
        axes << yAxis;
        // A zoom of the right axis while it shows nothing would fix a range
        // picked blind, in which its series, once shown, need not appear.
        if (RightAxisInUse()) axes << yAxis2;
    }
    return axes;
}

void TRChart::ZoomPercent(double percent) {
    for (QCPAxis* axis : ZoomedAxes()) SetFixedRange(axis, ZoomedRange(VisibleRange(axis), percent));
    replot();
}

void TRChart::ZoomToPixelRect(const QRect& rect) {
    if (rect.width() < 2 && rect.height() < 2) return;
    for (QCPAxis* axis : ZoomedAxes()) {
        const bool horizontal = axis->orientation() == Qt::Horizontal;
        const double a = axis->pixelToCoord(horizontal ? rect.left() : rect.bottom());
        const double b = axis->pixelToCoord(horizontal ? rect.right() : rect.top());
        if (a != b) SetFixedRange(axis, {std::min(a, b), std::max(a, b)});
    }
    replot();
}

void TRChart::ResetZoom() {
    for (QCPAxis* axis : {xAxis, yAxis}) Bounds(axis) = AxisBounds{};
    Repaint();
}

double TRChart::RangeLineValue(RangeLineId id) const {
    const RangeLine& line = rangeLines_[id];
    if (line.hasValue) return line.value;
    return line.followsMaximum ? line.axis->range().upper : line.axis->range().lower;
}

void TRChart::SetRangeLineValue(RangeLineId id, double value) {
    rangeLines_[id].hasValue = true;
    rangeLines_[id].value = value;
    PlaceRangeLines();
}

void TRChart::DragRangeLine(RangeLineId id, double value) {
    const double clamped = ClampToRange(value, VisibleRange(rangeLines_[id].axis));
    SetRangeLineValue(id, clamped);
    replot(rangeLines_[id].repaintWhileDragging ? rpQueuedReplot : rpQueuedRefresh);
    emit rangeLineMoved(id, clamped);
}

void TRChart::PlaceRangeLines() {
    for (std::size_t i = 0; i < rangeLines_.size(); ++i) {
        RangeLine& line = rangeLines_[i];
        // A line never leaves the visible range of its axis; its read-out
        // follows when the range pushes it.
        if (line.hasValue) {
            const double clamped = ClampToRange(line.value, VisibleRange(line.axis));
            if (clamped != line.value) {
                line.value = clamped;
                emit rangeLineMoved(int(i), clamped);
            }
        }
        const double value = RangeLineValue(RangeLineId(i));
        if (line.axis == xAxis) {
            line.item->point1->setCoords(value, 0);
            line.item->point2->setCoords(value, 1);
        } else {
            line.item->point1->setCoords(0, value);
            line.item->point2->setCoords(1, value);
        }
    }
}

int TRChart::RangeLineNear(const QPoint& position) const {
    if (!axisRect()->rect().contains(position)) return -1;
    for (int i = 0; i < 4; ++i) {
        const RangeLine& line = rangeLines_[i];
        const double pixel = line.axis->coordToPixel(RangeLineValue(RangeLineId(i)));
        const double along = line.axis == xAxis ? position.x() : position.y();
        if (std::abs(pixel - along) < kGrabDistance) return i;
    }
    return -1;
}

void TRChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        draggedLine_ = RangeLineNear(event->position().toPoint());
        if (draggedLine_ >= 0) {
            event->accept();
            return;
        }
    }
    QCustomPlot::mousePressEvent(event);
}

void TRChart::mouseMoveEvent(QMouseEvent* event) {
    const QPointF position = event->position();
    if (draggedLine_ >= 0) {
        const RangeLine& line = rangeLines_[draggedLine_];
        DragRangeLine(RangeLineId(draggedLine_),
                      line.axis->pixelToCoord(line.axis == xAxis ? position.x() : position.y()));
        return;
    }
    if (cursorActive_ && axisRect()->rect().contains(position.toPoint())) {
        MoveCursorTo(xAxis->pixelToCoord(position.x()));
        replot(rpQueuedReplot);
    }
    const int near = RangeLineNear(position.toPoint());
    setCursor(near < 0 ? Qt::ArrowCursor : (rangeLines_[near].axis == xAxis ? Qt::SizeHorCursor : Qt::SizeVerCursor));
    QCustomPlot::mouseMoveEvent(event);
}

void TRChart::mouseReleaseEvent(QMouseEvent* event) {
    if (draggedLine_ >= 0) {
        draggedLine_ = -1;
        replot();
        return;
    }
    QCustomPlot::mouseReleaseEvent(event);
}

void TRChart::SetCursorActive(bool active) {
    cursorActive_ = active;
    cursor_->setVisible(false); // shown from the first mouse move on
    replot(rpQueuedReplot);
}

void TRChart::MoveCursorTo(double key) {
    if (!cursorActive_ || graphs_[kNext]->data()->isEmpty()) return;
    cursor_->setGraph(graphs_[kNext]); // bound only while it has points to follow
    cursor_->setGraphKey(key);
    cursor_->updatePosition();
    cursor_->setVisible(true);
    const QPointF coords = cursor_->position->coords();
    emit cursorChanged(coords.x(), coords.y());
}

void TRChart::resizeEvent(QResizeEvent* event) {
    ApplyChartMargins(event->size());
    QCustomPlot::resizeEvent(event);
}

void TRChart::ApplyChartMargins(const QSize& size) {
    // 2 % left and right, 1 % top and bottom; the bottom axis gets a turned
    // label every two lines' height, so that they stay easy to tell apart.
    const int side = size.width() * 2 / 100;
    const int edge = size.height() / 100;
    plotLayout()->setMargins(QMargins(side, edge, side, edge));
    const int labelHeight = QFontMetrics(xAxis->tickLabelFont()).height() + 4;
    ticker_->SetCapacity(std::max(1, int(size.width() * 0.9) / (2 * labelHeight)));
}

void TRChart::SetReportTitle(const QString& title) {
    reportTitle_ = title;
}

void TRChart::SetReportLook(bool report) {
    // On paper or in a file the chart must stand alone: which line is which,
    // and whose counters over which days.
    title_->setText(report && !reportTitle_.isEmpty() ? kTitle + QLatin1Char('\n') + reportTitle_ : kTitle);
    legend->clearItems();
    if (report)
        for (QCPGraph* graph : graphs_)
            if (graph->visible()) graph->addToLegend();
    legend->setVisible(report);
}

QPixmap TRChart::ReportPixmap(int width, int height, double scale) {
    SetReportLook(true);
    ApplyChartMargins(QSize(width, height));
    const QPixmap picture = toPixmap(width, height, scale);
    ApplyChartMargins(size());
    SetReportLook(false);
    return picture;
}

bool TRChart::SaveReport(QIODevice* device, const QSize& size, bool pdf) {
    SetReportLook(true);
    ApplyChartMargins(size);
    bool saved = false;
    if (pdf) {
        // One page of the chart's size in points, drawn as vectors, as
        // QCustomPlot's own PDF export does, but onto a device.
        QPdfWriter writer(device);
        writer.setCreator(QStringLiteral("MirkalView"));
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QCPPainter painter;
        if (painter.begin(&writer)) {
            painter.setMode(QCPPainter::pmVectorized);
            painter.setMode(QCPPainter::pmNoCaching);
            painter.setWindow(QRect(QPoint(0, 0), size));
            toPainter(&painter, size.width(), size.height());
            saved = painter.end();
        }
    } else {
        saved = toPixmap(size.width(), size.height()).save(device, "PNG");
    }
    ApplyChartMargins(this->size());
    SetReportLook(false);
    return saved;
}

void TRChart::RenderPage(QPainter* painter, const QRectF& page, double dotsPerInch) {
    // Print margins: 15 % left and right, 14 % top and bottom.
    const QRectF target(page.left() + page.width() * 0.15, page.top() + page.height() * 0.14, page.width() * 0.70,
                        page.height() * 0.72);
    // Laid out as on a screen of the page's physical size and drawn as one
    // picture, as the PDF export does: text keeps its size relative to the
    // chart whatever the printer's resolution. The detail is capped, as a
    // picture at 1200 dpi would take a quarter of a gigabyte.
    const double screenPixels = kScreenDotsPerInch / dotsPerInch;
    const int width = std::max(1, int(target.width() * screenPixels));
    const int height = std::max(1, int(target.height() * screenPixels));
    const double detail = std::min(dotsPerInch, kMaxPrintDotsPerInch) / kScreenDotsPerInch;
    const QPixmap picture = ReportPixmap(width, height, detail);
    painter->drawPixmap(target, picture, QRectF(picture.rect()));
}

void TRChart::PrintTo(QPrinter* printer) {
    QPainter painter(printer);
    const QRect paintable = printer->pageLayout().paintRectPixels(printer->resolution());
    RenderPage(&painter, QRectF(QPointF(0, 0), QSizeF(paintable.size())), printer->resolution());
}

} // namespace mirkal::viewer
