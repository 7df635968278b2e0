/*
 * Builds the left panel from two stacked lists: a log file list with a context menu for choosing a
 * directory and refreshing, and a fixed list of checkable series entries, each with a colour
 * swatch. Neither list changes any view itself; file selection changes and the two menu actions
 * are forwarded as the panel's own signals, and a user's tick becomes seriesSwitched with the row
 * number as the series index. Ticks set from outside through ShowSeries run under syncing_, so
 * they raise no signal.
 */
#include "SelectionPanel.h"

#include <QAction>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "LogFileList.h"
#include "ViewState.h"

namespace mirkal::viewer {

namespace {

// A flat 16 by 16 pixel square in the series colour, used as the entry's icon.
QIcon SwatchIcon(const Rgb& colour) {
    QPixmap picture(16, 16);
    picture.fill(QColor(colour.r, colour.g, colour.b));
    return QIcon(picture);
}

} // namespace

SelectionPanel::SelectionPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SelectionPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    FileList = new LogFileList(this);
    FileList->setObjectName(QStringLiteral("FileList"));
    FileList->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* chooseDir = new QAction(QStringLiteral("Choose new directory"), FileList);
    chooseDir->setObjectName(QStringLiteral("mChooseDir"));
    auto* separator = new QAction(FileList);
    separator->setSeparator(true);
    auto* refresh = new QAction(QStringLiteral("Refresh file list"), FileList);
    refresh->setObjectName(QStringLiteral("Refreshfilelist1"));
    FileList->addActions({chooseDir, separator, refresh});
    connect(chooseDir, &QAction::triggered, this, &SelectionPanel::chooseDirectoryRequested);
    connect(refresh, &QAction::triggered, this, &SelectionPanel::refreshRequested);
    connect(FileList, &LogFileList::selectedLogsChanged, this, &SelectionPanel::selectionChanged);

    clbTrans = new QListWidget(this);
    clbTrans->setObjectName(QStringLiteral("clbTrans"));
    clbTrans->setFixedHeight(149);
    clbTrans->setAccessibleName(QStringLiteral("Series"));
    for (std::size_t i = 0; i < kSeriesCount; ++i) {
        // Row i is series i, which lets the itemChanged handler pass the row straight on as the
        // series index; the swatch uses colour set 0.
        auto* entry = new QListWidgetItem(SwatchIcon(SeriesColour(0, i)), QString::fromLatin1(SeriesTitle(i)), clbTrans);
        // Enabled and checkable but not selectable, so a click only toggles the tick.
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Unchecked);
        entry->setSizeHint(QSize(0, 24));
    }
    // itemChanged also fires for setCheckState calls, so ticks set by ShowSeries are filtered out
    // by syncing_ to avoid echoing them back as user changes.
    connect(clbTrans, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!syncing_) emit seriesSwitched(std::size_t(clbTrans->row(item)), item->checkState() == Qt::Checked);
    });

    // The file list takes all spare height; the series list keeps its fixed 149 pixels.
    layout->addWidget(FileList, 1);
    layout->addWidget(clbTrans);
    setMinimumWidth(100);
}

void SelectionPanel::Fill(const std::string& directory, const std::string& extension) {
    FileList->Fill(directory, extension);
}

std::vector<std::string> SelectionPanel::SelectedNames() const {
    return FileList->SelectedNames();
}

void SelectionPanel::ShowSelectedNames(const std::vector<std::string>& names) {
    FileList->ShowSelected(names);
}

void SelectionPanel::ShowSeries(const std::array<bool, kSeriesCount>& shown) {
    // Set for the whole loop so that no single programmatic tick is reported; shown must hold a
    // value for every row.
    syncing_ = true;
    for (int i = 0; i < clbTrans->count(); ++i)
        clbTrans->item(i)->setCheckState(shown[std::size_t(i)] ? Qt::Checked : Qt::Unchecked);
    syncing_ = false;
}

int SelectionPanel::PreferredListWidth() const {
    // Wide enough for a typical log name; longer ones lose their middle.
    return FileList->fontMetrics().horizontalAdvance(QStringLiteral("dbserver_employee_20240101.tmd")) +
           FileList->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16;
}

} // namespace mirkal::viewer
