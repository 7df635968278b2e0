/*
 * A panel that lists the log files of one directory, grouped by database, with a database chooser,
 * a name filter, day-range buttons and a multi-selection list; user-visible selection changes are
 * reported through selectedLogsChanged. Fill sets the directory and calls Read, which scans a
 * small directory at once and a large one on a worker thread; only the newest reading reaches
 * Show. Show swaps the shared catalog, refills the chooser and calls ShowRows, which rebuilds the
 * model's rows (indices into the catalog's names) and selects the same names again. Names
 * requested through ShowSelected wait in awaited_ until a reading lists them. Signals are blocked
 * during rebuilds, so one change emits selectedLogsChanged at most once.
 */
#include "LogFileList.h"

#include <numeric>
#include <unordered_set>

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "ChartData.h"
#include "common/DateTime.h"
#include "QtNames.h"

namespace mirkal::viewer {

namespace {

// Up to this many entries the window thread reads the directory itself.
constexpr std::size_t kReadHereUpTo = 2000;
// Files come in bursts (a new day of every database); one reading follows them.
constexpr int kRereadDelayMs = 300;

// The database name is stored as raw bytes because names are byte strings; the range is stored as
// its DayRangeWord text. The constructor reads both back.
const QString kDatabaseKey = QStringLiteral("FileList/Database");
const QString kRangeKey = QStringLiteral("FileList/Range");

// The viewer's own settings, not mirkal.ini, which it never writes.
std::unique_ptr<QSettings> UserSettings() {
    return std::make_unique<QSettings>(QStringLiteral("Velkora"), QStringLiteral("MirkalView"));
}

QString DayText(int day) { return QString::fromStdString(DateTimeText(day)); }

// For a database with three days, the entry reads "name  (3 days, first – last)"; a database whose
// first and last day are the same shows a single date.
QString DatabaseEntry(const LogDatabase& database) {
    const QString days = database.days.size() == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(database.days.size());
    const QString span = database.FirstDay() == database.LastDay()
                             ? DayText(database.FirstDay())
                             : QStringLiteral("%1 \u2013 %2").arg(DayText(database.FirstDay()), DayText(database.LastDay()));
    return QStringLiteral("%1  (%2, %3)").arg(ShownText(database.name), days, span);
}

// today_ holds this function rather than a value, so each SelectDays reads the clock again and a
// panel left open past midnight still gets the right day.
int LocalToday() {
    const QDate today = QDate::currentDate();
    return int(EncodeDate(today.year(), today.month(), today.day()));
}

// Describes one range button: the range it selects, its label, a name (used as the object name
// with blanks removed, and as the accessible name) and its tooltip.
struct RangeButton {
    DayRange range;
    const char* text;
    const char* name;
    const char* hint;
};
constexpr RangeButton kRangeButtons[] = {
    {DayRange::Today, "Today", "Today", "Select and load today's log of the database"},
    {DayRange::Last7Days, "7 days", "Last 7 days", "Select and load the last 7 days of the database"},
    {DayRange::Last30Days, "30 days", "Last 30 days", "Select and load the last 30 days of the database"},
    {DayRange::All, "All", "All days", "Select and load every day of the database"},
};

} // namespace

// Resetting the model clears the view's selection, so every caller selects rows again afterwards;
// the shared catalog keeps the names alive while rows_ refers to them.
void LogFileListModel::SetRows(std::shared_ptr<const LogCatalog> catalog, std::vector<std::size_t> rows) {
    beginResetModel();
    catalog_ = std::move(catalog);
    rows_ = std::move(rows);
    endResetModel();
}

int LogFileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

// The display role and the tooltip role both give the whole name, so a row elided in the middle
// can still be read in full on hover.
QVariant LogFileListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    return ShownText(Name(index.row()));
}

LogFileList::LogFileList(QWidget* parent)
    : QWidget(parent), model_(this), settings_(UserSettings()), today_(LocalToday) {
    chooser_ = new QComboBox(this);
    chooser_->setObjectName(QStringLiteral("DatabaseChooser"));
    chooser_->setAccessibleName(QStringLiteral("Database"));
    // The entries are long; the list keeps its width and the pop-up grows.
    chooser_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    chooser_->setMinimumContentsLength(12);
    // activated fires only on the user's pick, not on the setCurrentIndex calls made by
    // FillChooser and ChooseDatabase.
    connect(chooser_, &QComboBox::activated, this, &LogFileList::ChooserActivated);

    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("FileFilter"));
    filter_->setAccessibleName(QStringLiteral("Filter log names"));
    filter_->setPlaceholderText(QStringLiteral("Filter names"));
    filter_->setClearButtonEnabled(true);
    // Qt's own clear button has no name a screen reader could say.
    for (QAction* clear : filter_->findChildren<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
        clear->setText(QStringLiteral("Clear the filter"));
        clear->setToolTip(clear->text());
    }
    // Typing in the filter keeps every selected name that is still listed, plus the awaited ones.
    // It emits a single selectedLogsChanged, and only when some selected name has been filtered
    // out of the list.
    connect(filter_, &QLineEdit::textChanged, this, [this] {
        bool changed = false;
        {
            const QSignalBlocker quiet(this);
            changed = ShowRows(SelectedNames(), awaited_);
        }
        if (changed) emit selectedLogsChanged();
    });

    auto* ranges = new QHBoxLayout;
    ranges->setSpacing(2);
    for (const RangeButton& button : kRangeButtons) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromLatin1(button.text));
        // For example, "Last 7 days" becomes the object name "Last7days".
        b->setObjectName(QString::fromLatin1(button.name).remove(' '));
        b->setAccessibleName(QString::fromLatin1(button.name));
        b->setToolTip(QString::fromLatin1(button.hint));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(b, &QToolButton::clicked, this, [this, range = button.range] { SelectDays(range); });
        ranges->addWidget(b);
        rangeButtons_.push_back(b);
    }

    view_ = new QListView(this);
    view_->setObjectName(QStringLiteral("FileNames"));
    view_->setModel(&model_);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setUniformItemSizes(true);
    view_->setTextElideMode(Qt::ElideMiddle); // the date at the end stays visible
    view_->setAccessibleName(QStringLiteral("Log files"));
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // SelectRows blocks this widget's signals, so only a selection the user makes reaches the
        // lines below.
        if (signalsBlocked()) return;
        awaited_.clear(); // the user's own choice replaces what the window asked for
        emit selectedLogsChanged();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(chooser_);
    layout->addWidget(filter_);
    layout->addLayout(ranges);
    layout->addWidget(view_, 1);
    setFocusProxy(view_);

    rereadTimer_.setSingleShot(true);
    rereadTimer_.setInterval(kRereadDelayMs);
    // Each directory notice restarts the single-shot timer, so the reading begins 300 ms after the
    // last notice in a burst.
    connect(&directoryWatcher_, &QFileSystemWatcher::directoryChanged, &rereadTimer_, qOverload<>(&QTimer::start));
    connect(&rereadTimer_, &QTimer::timeout, this, [this] { Read(Keep::Selection); });

    // The saved database and range are restored before any Fill, so the first Show can apply them.
    chosen_ = settings_->value(kDatabaseKey).toByteArray().toStdString();
    lastRange_ = DayRangeFromWord(settings_->value(kRangeKey).toString().toStdString());
    FillChooser();
}

void LogFileList::Fill(const std::string& directory, const std::string& extension) {
    awaited_.clear();
    directory_ = directory;
    extension_ = extension;
    // Only one directory is watched at a time; the previous one is dropped before the new one is
    // added.
    if (!directoryWatcher_.directories().isEmpty()) directoryWatcher_.removePaths(directoryWatcher_.directories());
    // A directory Qt cannot name is listed, and read again on F5, but not watched.
    if (const std::optional<QString> watched = QtFileName(directory_); watched && QFileInfo(*watched).isDir())
        directoryWatcher_.addPath(*watched);
    // A new directory keeps nothing of the previous selection.
    Read(Keep::Nothing);
}

void LogFileList::Read(Keep keep) {
    // Each reading gets a number; a worker result whose number is no longer the latest is dropped,
    // so a slow older scan cannot replace a newer list.
    const unsigned reading = ++readings_;
    const std::string directory = directory_;
    const std::string extension = extension_;
    // A directory with at most 2000 entries is scanned here, and its result is shown before Read
    // returns.
    if (!HasMoreEntriesThan(directory, kReadHereUpTo)) {
        reading_ = false;
        Show(ScanLogDirectory(directory, extension), keep);
        return;
    }
    reading_ = true;
    // When nothing is kept, the old list is emptied at once; with reading_ set and no names,
    // FillChooser shows the disabled "Reading…" entry until the scan ends.
    if (keep == Keep::Nothing) {
        const QSignalBlocker quiet(this);
        catalog_ = std::make_shared<const LogCatalog>();
        FillChooser();
        ShowRows({});
    }
    // The thread owns its copies of the names; a panel gone by then drops the result.
    auto* watcher = new QFutureWatcher<LogCatalog>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, reading, keep] {
        watcher->deleteLater();
        if (reading != readings_) return;
        reading_ = false;
        Show(watcher->future().takeResult(), keep);
    });
    // directory and extension are passed as the local copies, not the members, so a later Fill
    // cannot change what the running scan reads.
    watcher->setFuture(QtConcurrent::run(&ScanLogDirectory, directory, extension));
}

void LogFileList::Show(LogCatalog catalog, Keep keep) {
    // A disabled chooser means the "Reading…" entry is showing, so the list must be rebuilt even
    // when the names have not changed.
    const bool placeholderShown = !chooser_->isEnabled();
    // A rereading that finds the same names rebuilds nothing, which leaves the selection and the
    // scroll position as they were; listed is still emitted.
    if (keep == Keep::Selection && catalog.names == catalog_->names && !placeholderShown) {
        emit listed();
        return;
    }
    const std::vector<std::string> selected = keep == Keep::Selection ? SelectedNames() : std::vector<std::string>{};
    // A second database that appears does not take the place of the one listed.
    if (const LogDatabase* listed = ListedDatabase(); keep == Keep::Selection && listed) chosen_ = listed->name;
    // The scroll position is taken before the model reset moves it, and it is put back only when
    // the selection is kept.
    const int scrolled = view_->verticalScrollBar()->value();
    catalog_ = std::make_shared<const LogCatalog>(std::move(catalog));
    bool changed = false;
    {
        const QSignalBlocker quiet(this);
        FillChooser();
        changed = ShowRows(selected, awaited_);
    }
    if (keep == Keep::Selection) view_->verticalScrollBar()->setValue(scrolled);
    // std::exchange returns the old value, so first is true on the first Show only.
    const bool first = !std::exchange(shownOnce_, true);
    emit listed();
    // The days last chosen come back at start.
    if (first && lastRange_ && ListedDatabase())
        SelectDays(*lastRange_);
    else if (changed)
        emit selectedLogsChanged();
}

// Each item's data is the database index; the "All databases" entry and the "Reading…" entry carry
// -1.
void LogFileList::FillChooser() {
    const QSignalBlocker quiet(chooser_);
    chooser_->clear();
    if (reading_ && catalog_->names.empty()) {
        chooser_->addItem(QStringLiteral("Reading the directory\u2026"), -1);
        chooser_->setEnabled(false);
        return;
    }
    const auto& databases = catalog_->databases;
    // The "All databases" entry is left out only when there is exactly one database and no undated
    // files; for example, three databases and 10 files give four entries.
    if (databases.size() != 1 || !catalog_->undated.empty())
        chooser_->addItem(QStringLiteral("All databases  (%1 files)").arg(catalog_->names.size()), -1);
    int popupWidth = 0;
    for (std::size_t i = 0; i < databases.size(); ++i) {
        chooser_->addItem(DatabaseEntry(databases[i]), int(i));
        // When chosen_ matches no database, the current entry stays on the first one added.
        if (databases[i].name == chosen_) chooser_->setCurrentIndex(chooser_->count() - 1);
        popupWidth = std::max(popupWidth, chooser_->fontMetrics().horizontalAdvance(chooser_->itemText(chooser_->count() - 1)));
    }
    // The pop-up is made as wide as the widest entry plus 32 pixels, while the closed chooser
    // keeps its narrow width.
    chooser_->view()->setMinimumWidth(popupWidth + 32);
    chooser_->setToolTip(chooser_->currentText());
    chooser_->setEnabled(true);
}

// Returns the database named by chosen_ when the catalog has it, otherwise the only database when
// there are no undated files; null means every file is listed.
const LogDatabase* LogFileList::ListedDatabase() const {
    if (!chosen_.empty())
        if (const LogDatabase* database = catalog_->Find(chosen_)) return database;
    if (catalog_->databases.size() == 1 && catalog_->undated.empty()) return &catalog_->databases.front();
    return nullptr;
}

std::string LogFileList::ChosenDatabase() const {
    const LogDatabase* database = ListedDatabase();
    return database ? database->name : std::string();
}

bool LogFileList::ShowRows(const std::vector<std::string>& selected, const std::vector<std::string>& awaited) {
    const LogDatabase* database = ListedDatabase();
    std::vector<std::size_t> rows;
    if (database) {
        rows = database->files;
    } else {
        rows.resize(catalog_->names.size());
        std::iota(rows.begin(), rows.end(), std::size_t(0));
    }
    if (const QString text = filter_->text(); !text.isEmpty()) {
        // The names are bytes: the text matches in either of the two ways they are shown.
        const std::string utf8 = text.toUtf8().toStdString();
        // The Latin-1 form is used only when every character is below 256; otherwise the UTF-8
        // text is tested twice. For example, "é" matches the bytes C3 A9 or the single byte E9.
        const bool latin1Too = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 256; });
        const std::string latin1 = latin1Too ? text.toLatin1().toStdString() : utf8;
        std::erase_if(rows, [&](std::size_t row) {
            const std::string& name = catalog_->names[row];
            return !NameContains(name, utf8) && !NameContains(name, latin1);
        });
    }
    model_.SetRows(catalog_, std::move(rows));
    // The day-range buttons need one database, so they are disabled while all files are listed.
    for (QToolButton* button : rangeButtons_) button->setEnabled(database != nullptr);

    const std::unordered_set<std::string_view> before(selected.begin(), selected.end());
    std::size_t kept = 0;
    // Counts the selected names that are still listed; for example, three selected names of which
    // the filter keeps two give kept = 2, so the call returns true.
    for (int row = 0; row < model_.rowCount(); ++row) kept += before.count(model_.Name(row));
    // The names are copied into wanted before SelectNames trims awaited_, which may be the very
    // vector passed here as awaited.
    std::vector<std::string> wanted = selected;
    wanted.insert(wanted.end(), awaited.begin(), awaited.end());
    SelectNames(wanted);
    return kept != selected.size();
}

// Selects whichever of the names are already listed; the rest wait in awaited_ for a later
// ShowRows.
void LogFileList::ShowSelected(const std::vector<std::string>& names) {
    awaited_ = names;
    SelectNames(names);
    // A file just written is listed by the next reading, which the
    // directory's notice starts; where none comes, this one does.
    if (!awaited_.empty() && !rereadTimer_.isActive()) rereadTimer_.start();
}

// Wanted names that are not among the rows stay in awaited_; the loop does not run at all when
// nothing is wanted.
void LogFileList::SelectNames(const std::vector<std::string>& names) {
    const std::unordered_set<std::string_view> wanted(names.begin(), names.end());
    std::vector<int> rows;
    std::unordered_set<std::string_view> listed;
    for (int row = 0; !wanted.empty() && row < model_.rowCount(); ++row)
        if (wanted.count(model_.Name(row))) {
            rows.push_back(row);
            listed.insert(model_.Name(row));
        }
    SelectRows(rows);
    std::erase_if(awaited_, [&listed](const std::string& name) { return listed.count(name) > 0; });
}

// Merges consecutive rows into ranges, so rows 2, 3, 4 and 7 become the ranges 2–4 and 7–7. The
// callers build rows in ascending order.
void LogFileList::SelectRows(const std::vector<int>& rows) {
    QItemSelection selection;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t last = i;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1) ++last;
        selection.select(model_.index(rows[i]), model_.index(rows[last]));
        i = last + 1;
    }
    const QSignalBlocker quiet(this);
    view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.empty()) {
        // The last selected row becomes current without changing the selection, and the view
        // scrolls to it.
        view_->selectionModel()->setCurrentIndex(model_.index(rows.back()), QItemSelectionModel::NoUpdate);
        view_->scrollTo(model_.index(rows.back()));
    }
}

void LogFileList::ChooserActivated(int index) {
    bool ok = false;
    const int database = chooser_->itemData(index).toInt(&ok);
    if (!ok) return;
    // A negative index is the "All databases" entry, which clears the choice.
    ChooseDatabase(database < 0 ? std::string() : catalog_->databases[std::size_t(database)].name);
}

void LogFileList::ChooseDatabase(const std::string& name) {
    chosen_ = name;
    SaveChoice();
    const LogDatabase* listed = ListedDatabase();
    {
        const QSignalBlocker quiet(chooser_);
        // The pointer difference gives the database index that FillChooser stored as item data;
        // when no entry matches, findData gives -1 and the first entry is shown.
        const int entry = chooser_->findData(listed ? int(listed - catalog_->databases.data()) : -1);
        chooser_->setCurrentIndex(std::max(entry, 0));
        chooser_->setToolTip(chooser_->currentText());
    }
    bool changed = false;
    {
        const QSignalBlocker quiet(this);
        changed = ShowRows(SelectedNames());
    }
    // A database comes with the days last chosen.
    if (lastRange_ && ListedDatabase())
        SelectDays(*lastRange_);
    else if (changed)
        emit selectedLogsChanged();
}

// Does nothing unless a single database is listed. Any filter is cleared first, with its own
// signal blocked so the filter handler does not run, so that every day of the database is a row
// that can be selected.
void LogFileList::SelectDays(DayRange range) {
    const LogDatabase* database = ListedDatabase();
    if (!database) return;
    lastRange_ = range;
    SaveChoice();
    if (!filter_->text().isEmpty()) {
        const QSignalBlocker quiet(filter_);
        filter_->clear();
        const QSignalBlocker quietToo(this);
        ShowRows({});
    }
    // FilesInRange returns catalog indices, so rows are matched through CatalogIndex, not by their
    // names.
    const std::vector<std::size_t> files = FilesInRange(*database, range, today_());
    const std::unordered_set<std::size_t> wanted(files.begin(), files.end());
    std::vector<int> rows;
    for (int row = 0; row < model_.rowCount(); ++row)
        if (wanted.count(model_.CatalogIndex(row))) rows.push_back(row);
    SelectRows(rows);
    // Loaded even when those days were selected already.
    emit selectedLogsChanged();
}

void LogFileList::SetFilter(const QString& text) { filter_->setText(text); }

// The names come back in row order.
std::vector<std::string> LogFileList::SelectedNames() const {
    std::vector<std::string> names;
    for (int row = 0; row < model_.rowCount(); ++row)
        if (view_->selectionModel()->isRowSelected(row)) names.push_back(model_.Name(row));
    return names;
}

void LogFileList::SaveChoice() {
    // Written to disk later, off the path of a click.
    settings_->setValue(kDatabaseKey, QByteArray::fromStdString(chosen_));
    // With no range chosen, an empty string is stored.
    const std::string_view range = lastRange_ ? DayRangeWord(*lastRange_) : std::string_view();
    settings_->setValue(kRangeKey, QString::fromLatin1(range.data(), qsizetype(range.size())));
}

} // namespace mirkal::viewer
