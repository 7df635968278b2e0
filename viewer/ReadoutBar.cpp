/*
 * Builds the read-out bar: captioned value labels in a grid, a mouse-zoom direction chooser and a
 * cursor check box. AddValue makes each caption and value pair and names the caption after the
 * value with "Caption" appended. Show fills every value from one ReadOuts at once. Changes of the
 * chooser and the check box are passed on as the bar's own signals.
 */
#include "ReadoutBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "QtNames.h"

namespace mirkal::viewer {

ReadoutBar::ReadoutBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ReadoutBar"));
    // AddValue reaches this grid through layout(), so the grid must be set before the first
    // AddValue.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 2, 8, 2);
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(6);

    const QColor maroon(128, 0, 0), navy(0, 0, 128), desktop(0, 100, 100);
    // Captions sit in columns 0, 2 and 4 and their values in 1, 3 and 5; the cursor group takes
    // columns 7 and 8.
    lbNext = AddValue(0, 0, "lbNext", QStringLiteral("Next move:"));
    lbTranLow = AddValue(0, 2, "lbTranLow", QStringLiteral("Line 1:"), maroon);
    lbTranHigh = AddValue(1, 2, "lbTranHigh", QStringLiteral("Line 2:"), maroon);
    lbTranDiff = AddValue(2, 2, "lbTranDiff", QStringLiteral("Difference:"), Qt::black);
    lbStartTime = AddValue(0, 4, "lbStartTime", QStringLiteral("From:"), desktop);
    lbEndTime = AddValue(1, 4, "lbEndTime", QStringLiteral("To:"), navy);

    auto* zoomCaption = new QLabel(QStringLiteral("Mouse Zoom"), this);
    zoomCaption->setObjectName(QStringLiteral("Label5"));
    cbZoomScroll = new QComboBox(this);
    cbZoomScroll->setObjectName(QStringLiteral("cbZoomScroll"));
    cbZoomScroll->setAccessibleName(QStringLiteral("Mouse zoom direction"));
    cbZoomScroll->addItems({QStringLiteral("Horizontal"), QStringLiteral("Both"), QStringLiteral("Vertical")});
    zoomCaption->setBuddy(cbZoomScroll);
    grid->addWidget(zoomCaption, 0, 6);
    grid->addWidget(cbZoomScroll, 1, 6, 2, 1, Qt::AlignTop);

    cbCursor = new QCheckBox(QStringLiteral("Cursor"), this);
    cbCursor->setObjectName(QStringLiteral("cbCursor"));
    grid->addWidget(cbCursor, 0, 7, 1, 2);
    lbTranMarker = AddValue(1, 7, "lbTranMarker", QStringLiteral("Value:"));
    // The caption is found by the name AddValue gave it, so that Show can rename it after the
    // curve the cursor reads.
    lbTranMarkerCaption_ = findChild<QLabel*>(QStringLiteral("lbTranMarkerCaption"));
    lbTimeMarker = AddValue(2, 7, "lbTimeMarker", QStringLiteral("At:"));
    grid->setColumnStretch(9, 1);
    // Value columns are kept as wide as a date and time, so the layout does not shift as the texts
    // change.
    for (int column : {1, 3, 5}) grid->setColumnMinimumWidth(column, fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")));

    connect(cbZoomScroll, &QComboBox::currentIndexChanged, this, [this](int index) {
        // This follows the order of the items added above. Any other index, including -1 when the
        // list is cleared, counts as Horizontal.
        emit zoomDirectionChanged(index == 1 ? ZoomDirection::Both
                                  : index == 2 ? ZoomDirection::Vertical
                                               : ZoomDirection::Horizontal);
    });
    connect(cbCursor, &QCheckBox::toggled, this, &ReadoutBar::cursorSwitched);
    // The blank read-outs set every label's starting text; this needs lbTranMarkerCaption_ to be
    // found first.
    Show(ReadOuts{});
}

QLabel* ReadoutBar::AddValue(int row, int column, const char* name, const QString& caption, const QColor& colour) {
    auto* grid = static_cast<QGridLayout*>(layout());
    auto* captionLabel = new QLabel(caption, this);
    captionLabel->setObjectName(QString::fromLatin1(name) + QStringLiteral("Caption"));
    auto* value = new QLabel(this);
    value->setObjectName(QString::fromLatin1(name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A screen reader says what the number is.
    value->setAccessibleName(QString(caption).remove(QLatin1Char(':')));
    captionLabel->setBuddy(value);
    // Only a valid colour changes the palette; otherwise the value keeps the default text colour.
    if (colour.isValid()) {
        QPalette p = value->palette();
        p.setColor(QPalette::WindowText, colour);
        value->setPalette(p);
    }
    grid->addWidget(captionLabel, row, column);
    grid->addWidget(value, row, column + 1);
    return value;
}

void ReadoutBar::Show(const ReadOuts& texts) {
    lbNext->setText(ShownText(texts.nextMove));
    lbTranLow->setText(ShownText(texts.tranLow));
    lbTranHigh->setText(ShownText(texts.tranHigh));
    lbTranDiff->setText(ShownText(texts.tranDiff));
    lbStartTime->setText(ShownText(texts.startTime));
    lbEndTime->setText(ShownText(texts.endTime));
    // The cursor's caption names the curve it reads.
    lbTranMarkerCaption_->setText(texts.cursorSeries.empty() ? QStringLiteral("Value:") : ShownText(texts.cursorSeries + ":"));
    lbTranMarker->setText(ShownText(texts.cursorValue));
    lbTimeMarker->setText(ShownText(texts.cursorTime));
}

} // namespace mirkal::viewer
