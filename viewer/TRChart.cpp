#include "TRChart.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <numeric>
#include <span>

#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTimer>

#include "ColumnEnvelope.h"
#include "MarkLabels.h"
#include "QtNames.h"
#include "PngWriter.h"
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

constexpr int kWidths[kSeriesCount] = {8, 6, 4, 2, 1, 1};
// Each further database in a line style of its own as well as its colours.
constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};
const QColor kLineColours[4] = {QColor(128, 128, 255), QColor(128, 0, 255), QColor(128, 0, 0), QColor(128, 64, 0)};

const QString kTitle = QStringLiteral("Transactions State");
constexpr double kScreenDotsPerInch = 96;
constexpr double kMaxPrintDotsPerInch = 300;
constexpr int kGrabDistance = 3; // pixels from a range line that start a drag
// Room between the curves and the plot's edges: half the widest pen and a
// little more, so no line or point is cut by an axis.
constexpr int kEdgeRoom = 10;

// Appends points in x order, leaving out those within a 32nd of a pixel of
// the straight stretch drawn past them: a sweep's outline has a point every
// quarter of a pixel, many of them on straight stretches, and the time the
// rasterizer takes grows with its edges.
void AppendStraightened(std::span<const QPointF> points, QPolygonF& outline) {
    constexpr double kTolerance = 1.0 / 32;
    if (points.empty()) return;
    std::size_t anchor = 0;
    outline << points[0];
    // The slopes from the anchor that pass near every point left out.
    double low = -std::numeric_limits<double>::infinity(), high = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < points.size(); ++i) {
        double dx = points[i].x() - points[anchor].x();
        double slope = (points[i].y() - points[anchor].y()) / dx;
        if (slope < low || slope > high) {
            anchor = i - 1;
            outline << points[anchor];
            low = -std::numeric_limits<double>::infinity();
            high = std::numeric_limits<double>::infinity();
            dx = points[i].x() - points[anchor].x();
            slope = (points[i].y() - points[anchor].y()) / dx;
        }
        const double slack = kTolerance / std::abs(dx);
        low = std::max(low, slope - slack);
        high = std::min(high, slope + slack);
    }
    if (anchor + 1 < points.size()) outline << points.back();
}

QColor ColourOf(std::size_t database, std::size_t series) {
    const Rgb c = SeriesColour(database, series);
    return QColor(c.r, c.g, c.b);
}

// The envelope's points as the graph draws them; growth cuts its tail and
// appends, without setting every point again.
class EnvelopeData : public QCPGraphDataContainer {
public:
    void Truncate(int points) {
        if (points < size()) mData.resize(mPreallocSize + points);
    }
};

// Room of a fitted envelope beyond the range it was fitted to, as parts
// of that range: a view that moves with the end of a growing series, or
// widens by a little, is drawn from the same envelope at the cost of the
// points it gains. Its columns are then finer than the pixels by at most
// the same share, which draws the same lines.
constexpr double kRoomBefore = 0.05, kRoomAfter = 0.25;

// One series of a database. It holds only what the pixel columns of the
// plot can show of it (ColumnEnvelope), fitted again when the time range or
// the plot's width in device pixels changes beyond the envelope's room: a
// year is half a million points per series, and the view state keeps every
// one of them.
class SeriesGraph : public QCPGraph {
public:
    SeriesGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis), points_(new EnvelopeData) {
        setData(points_);
    }

    // Draws `series` of the database's points from now on.
    void SetSource(const DatabaseView& view) {
        const std::vector<std::size_t> breaks = view.sorted ? view.breaks : std::vector<std::size_t>();
        if (data_ == view.data && view.sorted && sortedX_.empty()) {
            // The same series, perhaps grown in place: only the new points are taken.
            if (grown_ != view.grown || breaks_ != breaks) grew_ = true;
            grown_ = view.grown;
            breaks_ = breaks;
            return;
        }
        data_ = view.data;
        grown_ = view.grown;
        breaks_ = breaks;
        sortedX_.clear();
        sortedY_.clear();
        fitted_ = false;
        grew_ = false;
        if (view.sorted) return;
        // The logs of one database come in date order, so a copy in time
        // order is the rare case.
        const ChartData& d = *view.data;
        std::vector<std::size_t> order(d.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&d](std::size_t a, std::size_t b) { return d.x[a] < d.x[b]; });
        for (std::size_t i : order) {
            sortedX_.push_back(d.x[i]);
            sortedY_.push_back(d.y[series_][i]);
        }
    }

    // Keeps what `columns` pixel columns over `keys` can show.
    void Fit(const QCPRange& keys, std::size_t columns) {
        if (!data_) return;
        const bool copied = !sortedX_.empty() || data_->empty();
        const std::span<const double> x = copied ? std::span<const double>(sortedX_) : data_->x.Values();
        const std::span<const std::int64_t> y = copied ? std::span<const std::int64_t>(sortedY_) : data_->y[series_].Values();
        if (fitted_ && Covers(keys, columns)) {
            if (std::exchange(grew_, false)) {
                const std::size_t from = envelope_.Extend(x, y, breaks_);
                ShowFrom(from);
                changedFrom_ = std::min(changedFrom_, from);
            }
            return;
        }
        const double span = keys.upper - keys.lower;
        const AxisRange room{keys.lower - kRoomBefore * span, keys.upper + kRoomAfter * span};
        envelope_.Fit(x, y, breaks_, span > 0 ? room : AxisRange{keys.lower, keys.upper},
                      span > 0 ? std::size_t(std::ceil(double(columns) * (1 + kRoomBefore + kRoomAfter))) : columns);
        ShowFrom(0);
        fitted_ = true;
        grew_ = false;
        changedFrom_ = 0;
    }
    // The time of the last point kept since the last call, before which the
    // drawn line is as it was; -infinity when all of it changed, nothing
    // when none of it did.
    std::optional<double> TakeChange() {
        const std::size_t from = std::exchange(changedFrom_, kUnchanged);
        if (from == kUnchanged) return std::nullopt;
        if (from == 0) return -std::numeric_limits<double>::infinity();
        return envelope_.Points()[from - 1].key;
    }
    // While set, only the line right of this pixel is drawn: the rest of
    // the picture holds it already.
    void SetDrawnFrom(double pixel) { drawnFrom_ = pixel; }
    // Which of the database's series it draws; set once.
    void SetSeries(std::size_t series) { series_ = series; }

protected:
    void draw(QCPPainter* painter) override {
        // A picture of a larger scale (a print, a PDF page) shows more detail.
        const double scale = std::max({1.0, std::abs(painter->deviceTransform().m11()),
                                       painter->device() ? painter->device()->devicePixelRatioF() : 1.0});
        Fit(keyAxis()->range(), std::size_t(std::ceil(keyAxis()->axisRect()->width() * scale)));
        QCPGraph::draw(painter);
    }
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override {
        const QPen pen = painter->pen();
        if (lines.size() < 2 || pen.style() == Qt::NoPen) return;
        // Each unbroken run on its own. A dense one of a wide solid pen on a
        // picture of pixels is the area the pen sweeps, filled once:
        // stroked, a zigzag of tall strokes paints each pixel many times.
        qsizetype start = 0;
        for (qsizetype i = 0; i <= lines.size(); ++i) {
            if (i < lines.size() && !std::isnan(lines[i].y()) && !std::isnan(lines[i].x())) continue;
            std::span<const QPointF> run(lines.data() + start, std::size_t(i - start));
            start = i + 1;
            if (run.empty()) continue;
            const double span = std::abs(run.back().x() - run.front().x());
            const bool dense = double(run.size()) > span + 16;
            const bool sweep = dense && pen.style() == Qt::SolidLine && pen.widthF() > 1.5 &&
                               !painter->modes().testFlag(QCPPainter::pmVectorized);
            if (!TailOf(run, pen.widthF(), sweep ? 1 : kPiece - 1)) continue;
            if (sweep) FillSweep(painter, run);
            else DrawPieces(painter, run);
        }
    }

private:
    static constexpr qsizetype kPiece = 8;
    static constexpr std::size_t kUnchanged = std::numeric_limits<std::size_t>::max();

    // Cuts `run` (in time order) to what reaches right of drawnFrom_, at a
    // point whose index is a multiple of `step`, so that it is drawn there
    // as the whole run is: the same pieces, the same slices. False when
    // nothing of it does.
    bool TailOf(std::span<const QPointF>& run, double penWidth, std::size_t step) const {
        if (drawnFrom_ == -std::numeric_limits<double>::infinity()) return true;
        // A point's pen reaches its width around it; a slice of the sweep
        // takes from the slices within the pen's radius.
        const double reach = drawnFrom_ - 2 * penWidth - 4;
        if (run.back().x() < reach && run.front().x() < reach) return false;
        std::size_t first = 0;
        for (std::size_t i = run.size(); i-- > 0;)
            if (run[i].x() < reach) {
                first = i - i % step;
                break;
            }
        run = run.subspan(first);
        return true;
    }

    // A line drawn in short pieces. The raster engine fills a wide line's
    // outline in one go, and over a zigzag of thousands of points that
    // costs time growing with the square of the points; pieces keep it
    // linear. The pieces share their end points and round joins hide the
    // seams.
    void DrawPieces(QCPPainter* painter, std::span<const QPointF> run) const {
        const QVector<QPointF> all(run.begin(), run.end());
        if (all.size() <= kPiece) return QCPGraph::drawLinePlot(painter, all);
        for (qsizetype start = 0; start + 1 < all.size(); start += kPiece - 1)
            QCPGraph::drawLinePlot(painter, all.mid(start, kPiece));
    }

    // The area a round pen sweeps along a run in time order, at half a
    // pixel across: the span of the line within each slice, widened by the
    // pen's disc. Finer slices change the anti-aliased edges by a shade and
    // cost the raster engine an outline twice as long.
    void FillSweep(QCPPainter* painter, std::span<const QPointF> run) const {
        constexpr int kSlices = 2; // per pixel
        const QPen pen = painter->pen();
        const double radius = std::max(0.5, pen.widthF() / 2);
        const int reach = int(std::ceil(radius * kSlices));
        // Beyond the plot by more than the pen, nothing shows: the points
        // there fall into the outermost slices.
        const QRect plot = clipRect();
        const double margin = std::ceil(radius) + 2;
        const double left = std::max(std::min(run.front().x(), run.back().x()) - margin, plot.left() - margin);
        const double right = std::min(std::max(run.front().x(), run.back().x()) + margin, plot.right() + 1 + margin);
        if (right <= left) return;
        const double origin = std::floor(left);
        const int count = int(std::ceil((right - origin) * kSlices)) + 1;
        constexpr double kNone = std::numeric_limits<double>::infinity();
        std::vector<double> top(std::size_t(count), kNone), bottom(std::size_t(count), -kNone);
        const auto sliceOf = [&](double x) { return std::clamp(int(std::floor((x - origin) * kSlices)), 0, count - 1); };
        const auto cover = [&](int slice, double y) {
            top[std::size_t(slice)] = std::min(top[std::size_t(slice)], y);
            bottom[std::size_t(slice)] = std::max(bottom[std::size_t(slice)], y);
        };
        for (std::size_t i = 0; i < run.size(); ++i) {
            cover(sliceOf(run[i].x()), run[i].y());
            if (i == 0) continue;
            // Where a segment crosses from slice to slice, the line is in both.
            QPointF a = run[i - 1], b = run[i];
            if (a.x() > b.x()) std::swap(a, b);
            for (int slice = sliceOf(a.x()) + 1; slice <= sliceOf(b.x()); ++slice) {
                const double edge = origin + double(slice) / kSlices;
                const double y = a.y() + (b.y() - a.y()) * (edge - a.x()) / (b.x() - a.x());
                cover(slice - 1, y);
                cover(slice, y);
            }
        }
        std::vector<double> upper(std::size_t(count), kNone), lower(std::size_t(count), -kNone);
        std::vector<double> rise(std::size_t(2 * reach + 1));
        for (int d = -reach; d <= reach; ++d)
            rise[std::size_t(d + reach)] = std::sqrt(std::max(0.0, radius * radius - double(d * d) / (kSlices * kSlices)));
        for (int c = 0; c < count; ++c) {
            if (top[std::size_t(c)] == kNone) continue;
            for (int d = std::max(-reach, -c); d <= reach && c + d < count; ++d) {
                const std::size_t to = std::size_t(c + d);
                upper[to] = std::min(upper[to], top[std::size_t(c)] - rise[std::size_t(d + reach)]);
                lower[to] = std::max(lower[to], bottom[std::size_t(c)] + rise[std::size_t(d + reach)]);
            }
        }
        std::vector<QPointF> side;
        QPolygonF outline;
        for (int c = 0; c < count; ++c)
            if (upper[std::size_t(c)] != kNone) side.emplace_back(origin + (c + 0.5) / kSlices, upper[std::size_t(c)]);
        AppendStraightened(side, outline);
        side.clear();
        for (int c = count - 1; c >= 0; --c)
            if (upper[std::size_t(c)] != kNone) side.emplace_back(origin + (c + 0.5) / kSlices, lower[std::size_t(c)]);
        AppendStraightened(side, outline);
        applyDefaultAntialiasingHint(painter);
        const QBrush brush = painter->brush();
        painter->setPen(Qt::NoPen);
        painter->setBrush(pen.color());
        painter->drawPolygon(outline);
        painter->setBrush(brush);
        painter->setPen(pen);
    }

    // Whether the envelope can draw `keys` over `columns` pixels: the keys
    // within its range, its columns as fine as the pixels and at most its
    // room finer.
    bool Covers(const QCPRange& keys, std::size_t columns) const {
        const AxisRange fitted = envelope_.Keys();
        const double span = keys.upper - keys.lower, fittedSpan = fitted.upper - fitted.lower;
        if (span <= 0 || fittedSpan <= 0 || columns == 0)
            return keys.lower == fitted.lower && keys.upper == fitted.upper && columns == envelope_.Columns();
        if (keys.lower < fitted.lower || keys.upper > fitted.upper) return false;
        const double finer = (double(envelope_.Columns()) / fittedSpan) / (double(columns) / span);
        return finer >= 1 - 1e-9 && finer <= 1 + kRoomBefore + kRoomAfter + 1e-9;
    }

    // The envelope's points from `from` on are new.
    void ShowFrom(std::size_t from) {
        const std::vector<PlotPoint>& envelope = envelope_.Points();
        QVector<QCPGraphData> points(qsizetype(envelope.size() - from));
        for (std::size_t i = from; i < envelope.size(); ++i)
            points[qsizetype(i - from)] = {envelope[i].key, envelope[i].value};
        if (from == 0) {
            points_->set(points, true);
            return;
        }
        points_->Truncate(int(from));
        points_->add(points, true);
    }

    std::shared_ptr<const ChartData> data_;
    std::uint64_t grown_ = 0; // of data_, as last taken
    std::size_t series_ = 0;
    std::vector<std::size_t> breaks_;
    std::vector<double> sortedX_; // the points in time order, when they were not
    std::vector<std::int64_t> sortedY_;
    GrowingEnvelope envelope_;
    QSharedPointer<EnvelopeData> points_;
    bool fitted_ = false;
    bool grew_ = false; // points or breaks came since the envelope was fitted
    std::size_t changedFrom_ = kUnchanged; // the first point of the envelope changed since TakeChange
    double drawnFrom_ = -std::numeric_limits<double>::infinity();
};

// Transaction numbers and counts are whole: a step below one would print
// the same rounded number at several ticks.
class WholeNumberTicker : public QCPAxisTicker {
protected:
    double getTickStep(const QCPRange& range) override {
        return std::max(1.0, std::ceil(QCPAxisTicker::getTickStep(range)));
    }
};

// How far the ranges of the picture in the window may have moved, in
// pixels at the plot's edges, for a growth to draw only the lines' new ends
// into it: the rest stays where a whole new picture would put it, within
// an eighth of a pixel. Following the end of a year, that is many lines.
constexpr double kStillPixels = 1.0 / 8;
// Right of the first changed point, what its line and the new end can
// reach: the widest pen and a pixel column of sampling.
constexpr int kGrowthMargin = 8;

// The drawing calls of the plot's objects, to draw one layer's objects
// into a part of its picture as the layer draws them into the whole.
struct LayerableAccess : QCPLayerable {
    static void Draw(QCPLayerable* object, QCPPainter* painter, const QRect& part) {
        painter->save();
        painter->setClipRect((object->*&LayerableAccess::clipRect)().translated(0, -1));
        painter->setClipRect(part, Qt::IntersectClip);
        (object->*&LayerableAccess::applyDefaultAntialiasingHint)(painter);
        (object->*&LayerableAccess::draw)(painter);
        painter->restore();
    }
};

// The visible range as drawn: an automatic end gets room for the pens, a
// minimum the user fixed stays exact.
QCPRange Drawn(AxisRange range, bool fixed, bool fixedLower, int pixels) {
    if (fixed) return QCPRange(range.lower, range.upper);
    const double span = range.upper - range.lower;
    const double room = span * kEdgeRoom / std::max(1, pixels - 2 * kEdgeRoom);
    return QCPRange(fixedLower ? range.lower : range.lower - room, range.upper + room);
}

} // namespace

TRChart::TRChart(QWidget* parent) : QCustomPlot(parent) {
    QLocale grouped = locale();
    grouped.setNumberOptions(QLocale::DefaultNumberOptions); // "#,##0"
    setLocale(grouped);

    plotLayout()->insertRow(0);
    QFont titleFont = font();
    titleFont.setBold(true);
    title_ = new QCPTextElement(this, kTitle, titleFont);
    plotLayout()->addElement(0, 0, title_);
    // The legend sits below the plot, never over the curves.
    axisRect()->insetLayout()->take(legend);
    legend->setVisible(false);
    legend->setFillOrder(QCPLegend::foColumnsFirst);
    legend->setWrap(3);
    legend->setBorderPen(Qt::NoPen);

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

    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto* item = new QCPItemStraightLine(this);
        item->setPen(QPen(kLineColours[i], 1));
        item->setClipToAxisRect(true);
        item->setVisible(false);
        const bool vertical = i == kStartTime || i == kEndTime;
        for (QCPItemPosition* position : {item->point1, item->point2}) {
            if (vertical) position->setTypeY(QCPItemPosition::ptAxisRectRatio);
            else position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        }
        lines_[i].item = item;
    }

    cursor_ = new QCPItemTracer(this);
    cursor_->setStyle(QCPItemTracer::tsCrosshair);
    cursor_->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    cursor_->setVisible(false);

    setSelectionRectMode(QCP::srmCustom);
    connect(selectionRect(), &QCPSelectionRect::accepted, this, [this](const QRect& rect, QMouseEvent*) {
        if (rect.width() < 2 && rect.height() < 2) return;
        const auto span = [](QCPAxis* axis, double a, double b) {
            const double u = axis->pixelToCoord(a), v = axis->pixelToCoord(b);
            return AxisRange{std::min(u, v), std::max(u, v)};
        };
        emit zoomDragged(span(xAxis, rect.left(), rect.right()), span(yAxis, rect.bottom(), rect.top()),
                         span(yAxis2, rect.bottom(), rect.top()));
    });
    // The graphs, range lines and cursor in a picture of their own, which a
    // growth draws into; marks, axes and legend above and below it stay.
    layer(QStringLiteral("main"))->setMode(QCPLayer::lmBuffered);
    connect(this, &QCustomPlot::beforeReplot, this, [this] {
        markSpace_.clear();
        for (const DatabaseGraphs& graphs : databases_)
            for (QCPGraph* graph : graphs.graphs) static_cast<SeriesGraph*>(graph)->TakeChange();
    });
    connect(this, &QCustomPlot::afterReplot, this, [this] {
        if (!drawingGrowth_) drawnLook_ = CurrentLook();
    });
    setMouseTracking(true);
    Show(ViewState()); // the empty chart
}

TRChart::~TRChart() = default;

QCPAxis* TRChart::AxisOf(Axis axis) const {
    return axis == Axis::Time ? xAxis : axis == Axis::Left ? yAxis : yAxis2;
}

QCPGraph* TRChart::Series(std::size_t database, std::size_t series) const {
    // Fitted when drawn; for a reader before that, fitted to the plot now.
    auto* graph = static_cast<SeriesGraph*>(databases_.at(database).graphs[series]);
    graph->Fit(xAxis->range(), std::size_t(std::ceil(axisRect()->width() * devicePixelRatioF())));
    return graph;
}

const MarkLabels* TRChart::Marks(std::size_t database) const {
    return databases_.at(database).marks;
}

std::optional<double> TRChart::DrawnRangeLine(RangeLineId line) const {
    if (!lines_[line].item->visible()) return std::nullopt;
    return lines_[line].value;
}

bool TRChart::RangeLineBeyondView(RangeLineId line) const {
    return lines_[line].beyond;
}

void TRChart::MatchDatabases(const ViewState& state) {
    const auto& views = state.Databases();
    while (databases_.size() > views.size()) {
        DatabaseGraphs& last = databases_.back();
        for (QCPGraph* graph : last.graphs) removeGraph(graph);
        delete last.marks;
        databases_.pop_back();
    }
    while (databases_.size() < views.size()) {
        const std::size_t d = databases_.size();
        DatabaseGraphs added;
        for (std::size_t s = 0; s < kSeriesCount; ++s) {
            auto* graph = new SeriesGraph(xAxis, SeriesAxis(s) == Axis::Right ? yAxis2 : yAxis);
            graph->SetSeries(s);
            graph->setPen(QPen(ColourOf(d, s), kWidths[s], kStyles[d % 4], Qt::RoundCap, Qt::RoundJoin));
            graph->setLineStyle(QCPGraph::lsLine);
            graph->setAdaptiveSampling(true);
            added.graphs[s] = graph;
        }
        added.marks = new MarkLabels(this, added.graphs[kOldest], int(d));
        added.marks->ShareSpace(&markSpace_);
        databases_.push_back(added);
    }
    severalDatabases_ = views.size() > 1;
    for (std::size_t d = 0; d < views.size(); ++d) {
        DatabaseGraphs& graphs = databases_[d];
        for (std::size_t s = 0; s < kSeriesCount; ++s) {
            QCPGraph* graph = graphs.graphs[s];
            // Each database its own legend entries: "server:database" and the curve.
            graph->setName(severalDatabases_ ? ShownText(views[d].source) + QLatin1Char(' ') +
                                                   QLatin1String(SeriesTitle(s))
                                             : QLatin1String(SeriesTitle(s)));
            graph->setVisible(state.SeriesShown(s));
        }
        graphs.marks->SetOwner(severalDatabases_ ? ShownText(views[d].source) : QString());
        graphs.marks->SetSummaryRows(int(views.size()));
        for (QCPGraph* graph : graphs.graphs) static_cast<SeriesGraph*>(graph)->SetSource(views[d]);
        // Growth in place only adds marks after those drawn.
        const bool grown = graphs.data == views[d].data;
        if (grown && graphs.marksShown == views[d].marks.size()) continue;
        graphs.data = views[d].data;
        std::vector<MarkLabels::Entry> entries;
        const ChartData& data = *views[d].data;
        for (std::size_t m = grown ? graphs.marksShown : 0; m < views[d].marks.size(); ++m) {
            const auto& [index, mark] = views[d].marks[m];
            entries.push_back({data.x[index], double(data.y[kOldest][index]), QString::fromLatin1(MarkText(mark))});
        }
        graphs.marksShown = views[d].marks.size();
        if (grown) graphs.marks->AppendEntries(std::move(entries));
        else graphs.marks->SetEntries(std::move(entries));
    }
}

void TRChart::ApplyRanges(const ViewState& state) {
    const bool empty = state.Empty();
    // Nothing to read on an empty chart: no day 0 of the calendar, no 0 and 1.
    for (QCPAxis* axis : {xAxis, yAxis, yAxis2}) {
        axis->setTicks(!empty);
        axis->setTickLabels(!empty);
        axis->grid()->setVisible(!empty && axis != yAxis2);
    }
    yAxis2->setTickLabels(!empty && state.AnySeriesShownOn(Axis::Right));
    const int width = axisRect()->width() > 0 ? axisRect()->width() : this->width();
    const int height = axisRect()->height() > 0 ? axisRect()->height() : this->height();
    for (Axis axis : {Axis::Time, Axis::Left, Axis::Right}) {
        const bool fromZero = axis == Axis::Right && state.RightAxisFromZero() && state.VisibleRange(axis).lower == 0;
        AxisOf(axis)->setRange(
            Drawn(state.VisibleRange(axis), state.Fixed(axis), fromZero, axis == Axis::Time ? width : height));
    }

    // A line or a few points get symbols: a one-line log is a dot, not nothing.
    std::size_t inView = 0;
    const AxisRange time = state.VisibleRange(Axis::Time);
    for (const DatabaseView& view : state.Databases()) {
        const auto& x = view.data->x;
        inView += view.sorted ? std::size_t(std::upper_bound(x.begin(), x.end(), time.upper) -
                                            std::lower_bound(x.begin(), x.end(), time.lower))
                              : x.size();
    }
    const bool symbols = inView > 0 && inView * 6 <= std::size_t(std::max(width, 1));
    for (const DatabaseGraphs& graphs : databases_)
        for (std::size_t s = 0; s < kSeriesCount; ++s)
            graphs.graphs[s]->setScatterStyle(symbols ? QCPScatterStyle(QCPScatterStyle::ssDisc, kWidths[s] + 4)
                                                      : QCPScatterStyle(QCPScatterStyle::ssNone));
}

void TRChart::PlaceThresholds(const ViewState& state) {
    const auto& views = state.Databases();
    while (thresholds_.size() > views.size()) {
        removeItem(thresholds_.back());
        thresholds_.pop_back();
    }
    while (thresholds_.size() < views.size()) {
        auto* item = new QCPItemStraightLine(this);
        item->setPen(QPen(QColor(170, 0, 0), 1.5, Qt::DashLine));
        item->setClipToAxisRect(true);
        for (QCPItemPosition* position : {item->point1, item->point2}) position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        item->point1->setCoords(0, 0);
        item->point2->setCoords(1, 0);
        thresholds_.push_back(item);
    }
    for (std::size_t d = 0; d < views.size(); ++d) {
        thresholds_[d]->setVisible(state.ThresholdDrawn());
        thresholds_[d]->point1->setCoords(0, double(views[d].threshold));
        thresholds_[d]->point2->setCoords(1, double(views[d].threshold));
    }
}

std::optional<double> TRChart::DrawnThreshold(std::size_t database) const {
    if (database >= thresholds_.size() || !thresholds_[database]->visible()) return std::nullopt;
    return thresholds_[database]->point1->coords().y();
}

void TRChart::PlaceRangeLines(const ViewState& state) {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        DrawnLine& line = lines_[i];
        const bool vertical = i == kStartTime || i == kEndTime;
        const std::optional<double> value = state.RangeLine(RangeLineId(i));
        line.item->setVisible(value.has_value() && !state.Empty());
        if (!value) continue;
        // A line beyond the visible range keeps its value; it is drawn
        // dashed at the nearer end, where it can be taken again.
        const AxisRange visible = state.VisibleRange(vertical ? Axis::Time : Axis::Left);
        const double drawn = ClampToRange(*value, visible);
        line.value = drawn;
        line.beyond = drawn != *value;
        line.item->setPen(QPen(kLineColours[i], 1, line.beyond ? Qt::DashLine : Qt::SolidLine));
        if (vertical) {
            line.item->point1->setCoords(drawn, 0);
            line.item->point2->setCoords(drawn, 1);
        } else {
            line.item->point1->setCoords(0, drawn);
            line.item->point2->setCoords(1, drawn);
        }
    }
}

void TRChart::PlaceCursor(const ViewState& state) {
    cursorOn_ = state.CursorOn();
    const auto cursor = state.Cursor();
    cursor_->setVisible(cursor.has_value());
    if (!cursor) return;
    const ChartData& data = *state.Databases()[cursor->database].data;
    cursor_->setGraph(nullptr);
    cursor_->position->setAxes(xAxis, SeriesAxis(cursor->series) == Axis::Right ? yAxis2 : yAxis);
    cursor_->position->setCoords(data.x[cursor->point], double(data.y[cursor->series][cursor->point]));
}

void TRChart::Show(const ViewState& state) {
    MatchDatabases(state);
    SetLegendShown(severalDatabases_);
    // The room for the pens is in pixels: lay the plot out for the new tick
    // labels and legend first, then set the ranges by its size.
    ApplyRanges(state);
    updateLayout();
    ApplyRanges(state);
    PlaceRangeLines(state);
    PlaceThresholds(state);
    PlaceCursor(state);
    if (mReplotQueued || !drawnLook_ || !(*drawnLook_ == CurrentLook())) {
        replot(rpQueuedReplot);
    } else if (!growthQueued_) {
        growthQueued_ = true;
        QTimer::singleShot(0, this, &TRChart::DrawGrowth);
    }
}

bool TRChart::Look::operator==(const Look& other) const {
    if (viewport != other.viewport || plot != other.plot || pixelRatio != other.pixelRatio || ticks != other.ticks ||
        tickLabels != other.tickLabels || data != other.data || drawn != other.drawn || title != other.title)
        return false;
    // An axis maps linearly: it moved most at one end of the two ranges.
    for (std::size_t a = 0; a < ranges.size(); ++a) {
        const QCPRange before = ranges[a], now = other.ranges[a];
        const double pixels = a == 0 ? plot.width() : plot.height();
        if (before.size() <= 0 || now.size() <= 0) {
            if (before != now) return false;
            continue;
        }
        for (double at : {std::min(before.lower, now.lower), std::max(before.upper, now.upper)}) {
            const double moved = (at - before.lower) / before.size() - (at - now.lower) / now.size();
            if (std::abs(moved) * pixels > kStillPixels) return false;
        }
    }
    return true;
}

TRChart::Look TRChart::CurrentLook() const {
    Look look;
    look.viewport = viewport();
    look.plot = axisRect()->rect();
    look.pixelRatio = devicePixelRatioF();
    QCPAxis* axes[] = {xAxis, yAxis, yAxis2};
    for (std::size_t a = 0; a < 3; ++a) {
        QCPAxis* axis = axes[a];
        look.ranges[a] = axis->range();
        if (axis->ticks())
            axis->ticker()->generate(axis->range(), locale(), axis->numberFormat().at(0), axis->numberPrecision(),
                                     look.ticks[a], nullptr, axis->tickLabels() ? &look.tickLabels[a] : nullptr);
    }
    std::vector<double>& drawn = look.drawn;
    drawn.push_back(legend->visible());
    drawn.push_back(legend->itemCount());
    for (const DatabaseGraphs& graphs : databases_) {
        look.data.push_back(graphs.data.get());
        for (QCPGraph* graph : graphs.graphs) {
            drawn.push_back(graph->visible());
            drawn.push_back(graph->scatterStyle().shape());
        }
        // The marks in view: those of the summary, and each one's place.
        const auto& entries = graphs.marks->Entries();
        const QCPRange keys = xAxis->range();
        const auto first = std::lower_bound(entries.begin(), entries.end(), keys.lower,
                                            [](const MarkLabels::Entry& e, double key) { return e.key < key; });
        const auto end = std::upper_bound(first, entries.end(), keys.upper,
                                          [](double key, const MarkLabels::Entry& e) { return key < e.key; });
        drawn.push_back(double(first - entries.begin()));
        drawn.push_back(double(end - entries.begin()));
    }
    for (int i = 0; i < itemCount(); ++i) {
        QCPAbstractItem* it = item(i);
        drawn.push_back(it->visible());
        for (QCPItemPosition* position : it->positions()) {
            drawn.push_back(position->coords().x());
            drawn.push_back(position->coords().y());
        }
        if (auto* line = qobject_cast<QCPItemStraightLine*>(it)) drawn.push_back(line->pen().style());
    }
    look.title = title_->text();
    return look;
}

void TRChart::DrawGrowth() {
    growthQueued_ = false;
    if (mReplotQueued || !drawnLook_) return; // a whole picture comes
    const QRect plot = axisRect()->rect();
    // Laid out since for a picture of another size (an export): the whole one.
    if (plot != drawnLook_->plot || viewport() != drawnLook_->viewport) return replot();
    const std::size_t columns = std::size_t(std::ceil(plot.width() * devicePixelRatioF()));
    double from = std::numeric_limits<double>::infinity();
    std::vector<SeriesGraph*> drawn;
    for (const DatabaseGraphs& graphs : databases_)
        for (QCPGraph* graph : graphs.graphs) {
            if (!graph->realVisibility()) continue;
            auto* series = static_cast<SeriesGraph*>(graph);
            series->Fit(xAxis->range(), columns);
            if (const auto changed = series->TakeChange()) from = std::min(from, *changed);
            drawn.push_back(series);
        }
    if (from == std::numeric_limits<double>::infinity()) return;
    // The layer's picture, as QCustomPlot lays the pictures out: one after
    // each buffered layer, and one for the layers after it.
    QCPLayer* lines = layer(QStringLiteral("main"));
    qsizetype buffer = 0;
    for (qsizetype i = 0; i < mLayers.size() && mLayers[i] != lines; ++i)
        if (mLayers[i]->mode() == QCPLayer::lmBuffered)
            buffer += i + 1 < mLayers.size() && mLayers[i + 1]->mode() == QCPLayer::lmLogical ? 2 : 1;
    ++buffer;
    const double pixel = xAxis->coordToPixel(from);
    const double ratio = devicePixelRatioF();
    // A part of a picture of fractional pixels would show its seam.
    if (!std::isfinite(pixel) || pixel - kGrowthMargin <= plot.left() || buffer >= mPaintBuffers.size() ||
        ratio != std::round(ratio) || hasInvalidatedPaintBuffers())
        return replot();
    const QRect part(QPoint(int(std::floor(pixel)) - kGrowthMargin, 0), viewport().bottomRight());
    if (part.isEmpty()) { // all of it beyond the plot
        emit afterReplot();
        return;
    }
    const QSharedPointer<QCPAbstractPaintBuffer> picture = mPaintBuffers[buffer];
    std::unique_ptr<QCPPainter> painter(picture->startPainting());
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->fillRect(part, Qt::transparent);
    painter->restore();
    for (SeriesGraph* series : drawn) series->SetDrawnFrom(part.left());
    for (QCPLayerable* object : lines->children())
        if (object->realVisibility()) LayerableAccess::Draw(object, painter.get(), part);
    for (SeriesGraph* series : drawn) series->SetDrawnFrom(-std::numeric_limits<double>::infinity());
    painter.reset();
    picture->donePainting();
    update(part);
    drawingGrowth_ = true;
    emit afterReplot();
    drawingGrowth_ = false;
}

void TRChart::SetLegendShown(bool shown) {
    const bool placed = plotLayout()->hasElement(2, 0) && plotLayout()->element(2, 0) == legend;
    if (shown) {
        std::vector<QCPGraph*> entries;
        for (const DatabaseGraphs& graphs : databases_)
            for (QCPGraph* graph : graphs.graphs)
                if (graph->visible()) entries.push_back(graph);
        // Items taken out and put back would make the whole picture be drawn again.
        std::vector<QCPGraph*> shown; // the cells of a wrapped legend can be empty
        for (int i = 0; i < legend->itemCount(); ++i)
            if (auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i)))
                shown.push_back(qobject_cast<QCPGraph*>(item->plottable()));
        if (shown != entries) {
            legend->clearItems();
            for (QCPGraph* graph : entries) graph->addToLegend();
        }
    }
    if (shown && !placed) {
        plotLayout()->insertRow(2);
        plotLayout()->addElement(2, 0, legend);
        plotLayout()->setRowStretchFactor(2, 0.001);
    } else if (!shown && placed) {
        plotLayout()->take(legend);
        plotLayout()->simplify();
    }
    legend->setVisible(shown);
}

int TRChart::RangeLineNear(const QPoint& position) const {
    if (!axisRect()->rect().contains(position)) return -1;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const DrawnLine& line = lines_[i];
        if (!line.item->visible() || !line.value) continue;
        const bool vertical = i == kStartTime || i == kEndTime;
        const double pixel = (vertical ? xAxis : yAxis)->coordToPixel(*line.value);
        const double along = vertical ? position.x() : position.y();
        if (std::abs(pixel - along) < kGrabDistance) return int(i);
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
        const bool vertical = draggedLine_ == kStartTime || draggedLine_ == kEndTime;
        emit rangeLineDragged(RangeLineId(draggedLine_),
                              vertical ? xAxis->pixelToCoord(position.x()) : yAxis->pixelToCoord(position.y()));
        return;
    }
    if (cursorOn_ && axisRect()->rect().contains(position.toPoint())) emit cursorMoved(xAxis->pixelToCoord(position.x()));
    const int near = RangeLineNear(position.toPoint());
    setCursor(near < 0 ? Qt::ArrowCursor : (near <= kEndTime ? Qt::SizeHorCursor : Qt::SizeVerCursor));
    QCustomPlot::mouseMoveEvent(event);
}

void TRChart::mouseReleaseEvent(QMouseEvent* event) {
    if (draggedLine_ >= 0) {
        draggedLine_ = -1;
        return;
    }
    QCustomPlot::mouseReleaseEvent(event);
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

void TRChart::FitSeriesFor(const QSize& size) {
    // Drawing fits the series one after another; a year's take a few
    // milliseconds, so they are fitted two at a time beforehand, on the
    // layout the picture will have (its drawing then finds them fitted).
    const QRect viewport = this->viewport();
    setViewport(QRect(QPoint(0, 0), size));
    updateLayout();
    std::vector<SeriesGraph*> shown;
    for (const DatabaseGraphs& database : databases_)
        for (QCPGraph* graph : database.graphs)
            if (graph && graph->realVisibility()) shown.push_back(static_cast<SeriesGraph*>(graph));
    const QCPRange keys = xAxis->range();
    const auto columns = std::size_t(std::ceil(axisRect()->width()));
    const auto fitEvery = [&](std::size_t first) {
        for (std::size_t i = first; i < shown.size(); i += 2) shown[i]->Fit(keys, columns);
    };
    std::future<void> other = std::async(std::launch::async | std::launch::deferred, fitEvery, 1);
    fitEvery(0);
    other.get();
    setViewport(viewport);
}

void TRChart::SetReportTitle(const QString& title) {
    reportTitle_ = title;
}

void TRChart::SetReportLook(bool report) {
    // On paper or in a file the chart must stand alone: which line is which,
    // and whose counters over which days.
    title_->setText(report && !reportTitle_.isEmpty() ? kTitle + QLatin1Char('\n') + reportTitle_ : kTitle);
    SetLegendShown(report || severalDatabases_);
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
        FitSeriesFor(size);
        saved = WritePng(toPixmap(size.width(), size.height()).toImage(), *device);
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
