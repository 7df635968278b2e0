/*
 * Builds a tree of per-database summary items from the view state and keeps a threshold spin box
 * and a check box in step with it. Show copies what the state holds into a Shown snapshot. When
 * only the growth counters moved, it leaves the work to a single-shot timer; otherwise Update runs
 * at once. Update compares the snapshot with what is on screen, recomputes the whole-selection
 * summaries only when samples, growth or thresholds changed, and calls Rebuild. Rebuild refills
 * the model and restores the expanded rows and scroll position. Clicks, threshold edits and check
 * box toggles become signals, except while Show itself is setting the controls.
 */
#include "WhatHappenedPanel.h"

#include <functional>

#include <QCheckBox>
#include <QScrollBar>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "SummaryReport.h"
#include "QtNames.h"

namespace mirkal::viewer {

namespace {

// The range an item moves the lines to is stored under these two roles; an item missing either is
// ignored when clicked.
constexpr int kFromRole = Qt::UserRole + 1;
constexpr int kToRole = Qt::UserRole + 2;
// Date-time values count days, so a minute is 1/1440 of one; all spans built here are in those day
// units.
constexpr double kMinute = 1.0 / 1440;

// Date and minute: the log's own resolution.
QString Time(double at) {
    return QString::fromStdString(DateText(at) + " " + TimeText(at));
}

QString Duration(std::int64_t minutes) {
    return QString::fromStdString(DurationText(minutes));
}

QString Span(double from, double to) {
    return QStringLiteral("%1 \u2013 %2").arg(Time(from), Time(to));
}

// A headline and, on a second line, when; clicked, the range lines go to `span`.
QStandardItem* Item(const QString& text, std::optional<std::pair<double, double>> span = std::nullopt) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    // The tooltip joins the two lines into one, so the whole headline stays readable when the tree
    // elides it in the middle.
    item->setToolTip(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    // Only items given a span carry the roles, which is what makes them clickable.
    if (span) {
        item->setData(span->first, kFromRole);
        item->setData(span->second, kToRole);
    }
    return item;
}

// The items of one summary under `parent`; a point in time (a mark, a
// largest gap) is given the width of the usual step on each side.
void AddSummary(QStandardItem* parent, const ActivitySummary& s) {
    // With no samples in the span the other fields keep their defaults, so one item says so and
    // nothing else is added.
    if (s.samples == 0) {
        parent->appendRow(Item(QStringLiteral("No samples")));
        return;
    }
    // The usual step, but at least one minute, in days: a usual step of 5 minutes makes a mark at
    // t select t − 5 min to t + 5 min, and a usual step of 0 still gives one minute on each side.
    const double step = double(std::max<std::int64_t>(1, s.usualStepMinutes)) * kMinute;
    parent->appendRow(Item(QStringLiteral("%1 samples\n%2").arg(s.samples).arg(Span(s.first, s.last)),
                           std::pair(s.first, s.last)));
    if (const auto& stall = s.longestStall)
        parent->appendRow(Item(QStringLiteral("Oldest active stood still %1, %2 started\n%3")
                                   .arg(Duration(stall->minutes)).arg(stall->transactionsStarted)
                                   .arg(Span(stall->from, stall->to)),
                               std::pair(stall->from, stall->to)));
    else
        parent->appendRow(Item(QStringLiteral("Oldest active never stood still")));
    // An absent gap adds no item at all, unlike the stall and the crossings, which say when
    // nothing was found.
    const auto largest = [&](const QString& what, const std::optional<LargestGap>& gap) {
        if (gap)
            parent->appendRow(Item(QStringLiteral("Largest %1: %2\nat %3").arg(what).arg(gap->value).arg(Time(gap->at)),
                                   std::pair(gap->at - step, gap->at + step)));
    };
    largest(QStringLiteral("Next \u2212 oldest active"), s.largestActiveGap);
    largest(QStringLiteral("oldest snapshot \u2212 oldest interesting"), s.largestGarbageGap);
    const StartedTransactions& t = s.started;
    // The started group selects the whole summarized span; its two children select just the peak
    // minute or the peak clock hour.
    auto* started = Item(QStringLiteral("%1 transactions started").arg(t.total), std::pair(s.first, s.last));
    started->appendRow(Item(QStringLiteral("Peak %1 a minute (mean %2)\nat %3")
                                .arg(t.peakPerMinute).arg(t.meanPerMinute, 0, 'f', 1).arg(Time(t.peakMinute)),
                            std::pair(t.peakMinute, t.peakMinute + kMinute)));
    // The peak hour's item spans 60 minutes from the start of that clock hour.
    started->appendRow(Item(QStringLiteral("Peak %1 an hour (mean %2)\nat %3")
                                .arg(t.peakPerHour).arg(t.meanPerHour, 0, 'f', 1).arg(Time(t.peakHour)),
                            std::pair(t.peakHour, t.peakHour + 60 * kMinute)));
    parent->appendRow(started);
    // The group is added even with no marks, showing a count of 0 and no children.
    auto* marks = Item(QStringLiteral("Marks: %1").arg(s.marks.size()));
    for (const SummaryMark& mark : s.marks)
        marks->appendRow(Item(QStringLiteral("%1 at %2").arg(QLatin1String(MarkText(mark.mark)), Time(mark.at)),
                              std::pair(mark.at - step, mark.at + step)));
    parent->appendRow(marks);
    auto* gaps = Item(QStringLiteral("Pauses in collection: %1").arg(s.collectionGaps.size()));
    for (const CollectionGap& gap : s.collectionGaps)
        gaps->appendRow(Item(QStringLiteral("No samples for %1\n%2").arg(Duration(gap.minutes), Span(gap.from, gap.to)),
                             std::pair(gap.from, gap.to)));
    parent->appendRow(gaps);
    // A missing crossing gets an item without a span, so clicking it does not move the lines; a
    // found one selects a step either side of its sample.
    const auto crossing = [&](const QString& what, const std::optional<ThresholdCrossing>& c) {
        if (!c) {
            parent->appendRow(Item(QStringLiteral("%1 stayed within %2").arg(what).arg(s.threshold)));
            return;
        }
        // atSpanStart tells apart a gap already above the threshold at the span's first sample
        // from one that rose above it later.
        parent->appendRow(Item(QStringLiteral("%1 above %2\n%3 %4 (%5)")
                                   .arg(what).arg(s.threshold)
                                   .arg(c->atSpanStart ? QStringLiteral("already at") : QStringLiteral("first at"))
                                   .arg(Time(c->at)).arg(c->value),
                               std::pair(c->at - step, c->at + step)));
    };
    crossing(QStringLiteral("Next \u2212 oldest interesting"), s.sweepGapCrossing);
    crossing(QStringLiteral("Oldest snapshot \u2212 oldest interesting"), s.snapshotGapCrossing);
}

} // namespace

WhatHappenedPanel::WhatHappenedPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WhatHappened"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* title = new QLabel(QStringLiteral("What happened"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    // The model and every widget are parented to the panel, which deletes them with it.
    model_ = new QStandardItemModel(this);
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("SummaryTree"));
    tree_->setAccessibleName(QStringLiteral("What happened"));
    tree_->setToolTip(QStringLiteral("Click an item to move the range lines to it"));
    tree_->setModel(model_);
    tree_->setHeaderHidden(true);
    tree_->setWordWrap(true);
    // Middle elision keeps both the start of a headline and the end of its time span visible in a
    // narrow panel.
    tree_->setTextElideMode(Qt::ElideMiddle);
    tree_->setUniformRowHeights(false);
    title->setBuddy(tree_);
    layout->addWidget(tree_, 1);

    auto* thresholdLabel = new QLabel(QStringLiteral("Gap &threshold:"), this);
    threshold_ = new QSpinBox(this);
    threshold_->setObjectName(QStringLiteral("ThresholdBox"));
    threshold_->setAccessibleName(QStringLiteral("Gap threshold"));
    // The upper bound keeps the value within int; a larger threshold from the state is clamped to
    // it in Show.
    threshold_->setRange(1, 2000000000);
    threshold_->setSingleStep(1000);
    threshold_->setValue(int(kDefaultGapThreshold));
    threshold_->setGroupSeparatorShown(true);
    threshold_->setToolTip(QStringLiteral("The gap Next \u2212 oldest interesting to watch for (the sweep interval)"));
    thresholdLabel->setBuddy(threshold_);
    thresholdLine_ = new QCheckBox(QStringLiteral("Threshold &line in relative mode"), this);
    thresholdLine_->setObjectName(QStringLiteral("ThresholdLine"));
    thresholdLine_->setAccessibleName(QStringLiteral("Threshold line in relative mode"));
    auto* row = new QHBoxLayout;
    row->addWidget(thresholdLabel);
    row->addWidget(threshold_, 1);
    layout->addLayout(row);
    layout->addWidget(thresholdLine_);

    // Single-shot, so a stream of growth triggers at most one summary per interval.
    later_.setSingleShot(true);
    later_.setInterval(kGrowthDelayMs);
    // A timeout while the panel is hidden does nothing; showEvent catches up when it is shown
    // again.
    connect(&later_, &QTimer::timeout, this, [this] {
        if (state_ && isVisible()) Update(*state_, latest_);
    });
    connect(tree_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        const QVariant from = index.data(kFromRole), to = index.data(kToRole);
        // Headings, the database row and items without a span carry no roles and do nothing when
        // clicked.
        if (!from.isValid() || !to.isValid()) return;
        // After the click is done with: the lines moved, the items are built again.
        QMetaObject::invokeMethod(
            this, [this, f = from.toDouble(), t = to.toDouble()] { emit spanChosen(f, t); }, Qt::QueuedConnection);
    });
    // Told when the editing ends, not at every key: each value is remembered.
    connect(threshold_, &QSpinBox::editingFinished, this, [this] {
        // syncing_ is set while Show writes the controls, so its own changes are not sent back as
        // the reader's.
        if (!syncing_) emit thresholdChanged(threshold_->value());
    });
    connect(thresholdLine_, &QCheckBox::toggled, this, [this](bool on) {
        if (!syncing_) emit thresholdShownChanged(on);
    });
}

// The snapshot lists each field per database in the order of Databases(), so equal vectors mean
// the same selection in the same order.
void WhatHappenedPanel::Show(const ViewState& state) {
    Shown now;
    for (const DatabaseView& view : state.Databases()) {
        now.sources.push_back(view.source);
        now.samples.push_back(view.samples);
        now.grown.push_back(view.grown);
        now.thresholds.push_back(view.threshold);
    }
    now.from = state.RangeLine(kStartTime);
    now.to = state.RangeLine(kEndTime);
    now.data = state.DataTimeRange();
    syncing_ = true;
    // Only the first database's threshold is shown, clamped to the box's maximum, so a threshold
    // of 3,000,000,000 shows as 2,000,000,000.
    if (!now.thresholds.empty()) threshold_->setValue(int(std::min<std::int64_t>(now.thresholds[0], threshold_->maximum())));
    // setChecked may raise toggled; syncing_ keeps that from being emitted as
    // thresholdShownChanged.
    thresholdLine_->setChecked(state.ThresholdShown());
    syncing_ = false;
    // Samples that grew (a followed log, at every line) are summarized
    // again later, at most once per kGrowthDelayMs and only while the panel
    // is shown: a year's summary takes tens of milliseconds. Everything
    // else is shown at once.
    const bool grew = now.grown != latest_.grown && now.sources == latest_.sources && now.samples == latest_.samples;
    // Kept for the timer and showEvent, which summarize later from it.
    state_ = &state;
    latest_ = now;
    // When the same sources and sample objects only grew, the timer is started if it is not
    // already running, so new lines within a second are summarized together.
    if (grew) {
        if (!later_.isActive()) later_.start();
        return;
    }
    // Any other change cancels a pending growth update, because the Update below already covers
    // it.
    later_.stop();
    Update(state, std::move(now));
}

void WhatHappenedPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A growth deferred while the panel was hidden is summarized now.
    if (state_ && !(latest_ == shown_)) Update(*state_, latest_);
}

void WhatHappenedPanel::Update(const ViewState& state, Shown now) {
    // An unchanged snapshot returns at once, so a repeated Show does no work.
    if (now == shown_) return;
    const bool sameSamples =
        now.samples == shown_.samples && now.grown == shown_.grown && now.thresholds == shown_.thresholds;
    // A different set of sources means the rows now stand for other databases, so their old open
    // state is not restored.
    const bool sameSelection = now.sources == shown_.sources;
    shown_ = std::move(now);
    // whole_ holds one outcome per database in the order of Databases(), which is how Rebuild
    // finds it by index.
    if (!sameSamples) {
        // The whole selection's summaries change only with the samples.
        whole_.clear();
        for (const DatabaseView& view : state.Databases())
            whole_.push_back(SummarizeActivity(*view.samples, SummarySpan{}, view.threshold));
    }
    Rebuild(state, !sameSelection);
}

void WhatHappenedPanel::Rebuild(const ViewState& state, bool newSelection) {
    // What the reader opened and where the list stood survive a rebuild
    // (a live view rebuilds at every sample).
    std::vector<std::vector<int>> expanded;
    // Records the row path of each expanded item: {0, 2} is the third child of the first database.
    // It recurses through every level.
    const std::function<void(const QModelIndex&, std::vector<int>&)> collect = [&](const QModelIndex& parent,
                                                                                std::vector<int>& path) {
        for (int row = 0; row < model_->rowCount(parent); ++row) {
            const QModelIndex index = model_->index(row, 0, parent);
            path.push_back(row);
            if (tree_->isExpanded(index)) expanded.push_back(path);
            collect(index, path);
            path.pop_back();
        }
    };
    std::vector<int> path;
    // On a new selection no paths are collected, because row numbers would point at other items.
    if (!newSelection) collect(QModelIndex(), path);
    const int scrolled = tree_->verticalScrollBar()->value();

    // Clearing deletes every item, so the paths and scroll value above are all that survives.
    model_->clear();
    const auto& views = state.Databases();
    for (std::size_t d = 0; d < views.size(); ++d) {
        const DatabaseView& view = views[d];
        QStandardItem* database = Item(ShownText(view.source));
        QFont bold = database->font();
        bold.setBold(true);
        database->setFont(bold);
        const auto add = [&](const QString& caption, const SummaryOutcome& outcome) {
            QStandardItem* group = Item(caption);
            if (outcome.error) group->appendRow(Item(QString::fromLocal8Bit(*outcome.error)));
            else AddSummary(group, outcome.summary);
            database->appendRow(group);
        };
        add(QStringLiteral("Whole selection"), whole_.at(d));
        // Lines at the ends of the data would only repeat the whole.
        if (shown_.from && shown_.to && shown_.data) {
            // The lines may stand in either order: from 10 and to 5 give the span 5 to 10.
            const SummarySpan span{std::min(*shown_.from, *shown_.to), std::max(*shown_.from, *shown_.to)};
            // The span is summarized only when it cuts off at least one end of the data; otherwise
            // it would match the whole selection.
            if (span.from > shown_.data->lower || span.to < shown_.data->upper)
                add(QStringLiteral("Between the range lines\n%1").arg(Span(span.from, span.to)),
                    SummarizeActivity(*view.samples, span, view.threshold));
        }
        model_->appendRow(database);
    }
    // Every database and its groups open; deeper lists as the reader left them.
    tree_->expandToDepth(1);
    if (newSelection) return;
    // Each saved path is followed again by row number in the new tree, so an item that kept its
    // place is opened again.
    for (const std::vector<int>& rows : expanded) {
        QModelIndex index;
        for (int row : rows) index = model_->index(row, 0, index);
        if (index.isValid()) tree_->expand(index);
    }
    // The scroll position is set after expanding, once the content has its old height again.
    tree_->verticalScrollBar()->setValue(scrolled);
}

} // namespace mirkal::viewer
