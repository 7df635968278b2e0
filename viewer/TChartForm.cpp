/*
 * Main window of the viewer: it builds the actions, menus and toolbar, a three-pane splitter of
 * selection, chart and summary above a read-out bar, and keeps every view decision in the view
 * state held in state_. Nearly every handler takes the same path: a widget's signal reaches a slot
 * here, the slot changes state_ (loading logs, switching modes, moving lines or zoom), Refresh()
 * pushes state_ back into all the widgets, and any failure text is shown after that redraw. Window
 * geometry, splitter layout, thresholds and the threshold-line switch persist in per-user
 * QSettings, while the data directory and log extension come from the settings file. Followed logs
 * are watched through one watcher slot per loaded database, rebuilt on every new selection.
 */
#include "TChartForm.h"

#include <iostream>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "AboutBox.h"
#include "ChartExporter.h"
#include "ChartTitle.h"
#include "CompanionLauncher.h"
#include "ExportTarget.h"
#include "common/DateTime.h"
#include "HelpLinks.h"
#include "LogFollowWatcher.h"
#include "common/ProfileFile.h"
#include "QtNames.h"
#include "ReadoutBar.h"
#include "SelectionPanel.h"
#include "common/Settings.h"
#include "common/SettingsKeys.h"
#include "TRChart.h"
#include "WhatHappenedPanel.h"

namespace mirkal::viewer {

namespace {

// Title of every message box this window opens.
const QString kApplicationTitle = QStringLiteral("MirkalView");
// A message box lists this many skipped lines; the error output all of them.
constexpr std::size_t kListedInWindow = 15;
// Appended to directories so a log name can be joined to them by plain concatenation, as
// SelectedPaths does.
constexpr char kSeparator = '/';

// For example "/data/logs" becomes "/data/logs/", while "/data/logs/" is returned unchanged.
std::string WithSeparator(std::string directory) {
    if (!directory.ends_with(kSeparator)) directory += kSeparator;
    return directory;
}

// Decodes with QFile's file-name encoding, the reverse of encodeName in SetDataDirectory, so a
// stored byte path round-trips to the QString the dialogs need.
QString DirectoryName(const std::string& directory) { return QFile::decodeName(QByteArray::fromStdString(directory)); }

// The desktop's icon where its theme has a fitting one, ours otherwise.
QIcon ToolIcon(const char* themeName, const char* ownName) {
    // The own icon comes from the resources; a null theme name skips the theme lookup and always
    // uses it.
    const QIcon own(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(ownName)));
    return themeName ? QIcon::fromTheme(QLatin1String(themeName), own) : own;
}

// Where the window's size and place are kept between runs: the user's own
// settings, not mirkal.ini, which the viewer never writes.
std::unique_ptr<QSettings> WindowSettings() {
    return std::make_unique<QSettings>(QStringLiteral("Velkora"), QStringLiteral("MirkalView"));
}

} // namespace

// Text for a time value as DateTimeText formats it; used for the last sample in the live label.
QString DateTimeLabel(double dateTime) {
    return QString::fromStdString(DateTimeText(dateTime));
}

TChartForm::TChartForm(const std::string& settingsDirectory, const std::string& logDirectory, QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Transaction state viewer"));

    // Every error and notice box in this window goes through these two: a critical box with icon,
    // or a plain one.
    showError = [this](const QString& message) {
        QMessageBox::critical(this, kApplicationTitle, message);
    };
    showMessage = [this](const QString& message) {
        QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, message, QMessageBox::Ok, this);
        box.exec();
    };

    // The four parts exist before the actions, menus and toolbar are built, and before the
    // splitter and layout take them over as children.
    chart_ = new TRChart(this);
    chart_->setObjectName(QStringLiteral("TRChart"));
    chart_->setAccessibleName(QStringLiteral("Chart"));
    selection_ = new SelectionPanel(this);
    readouts_ = new ReadoutBar(this);
    summary_ = new WhatHappenedPanel(this);
    BuildActions();
    BuildMenus();
    BuildToolBar();

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("Splitter1"));
    splitter_->setHandleWidth(4);
    splitter_->addWidget(selection_);
    splitter_->addWidget(chart_);
    splitter_->addWidget(summary_);
    // Index 1 is the chart, so it takes all width gained or lost when the window is resized.
    splitter_->setStretchFactor(1, 1);
    // First widths: the selection list sized for a log name, 900 for the chart, 260 for the
    // summary; RestoreWindowState may replace them.
    splitter_->setSizes({selection_->PreferredListWidth(), 900, 260});

    auto* centre = new QWidget(this);
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(splitter_, 1);
    layout->addWidget(readouts_);
    setCentralWidget(centre);
    // The directory label takes the status bar's spare width; the live label sits at the right and
    // stays hidden until ShowLiveState finds a followed log.
    dataDirectoryLabel_ = new QLabel(this);
    dataDirectoryLabel_->setObjectName(QStringLiteral("DataDirectoryLabel"));
    dataDirectoryLabel_->setAccessibleName(QStringLiteral("Data directory"));
    statusBar()->addWidget(dataDirectoryLabel_, 1);
    liveLabel_ = new QLabel(this);
    liveLabel_->setObjectName(QStringLiteral("LiveLabel"));
    liveLabel_->setAccessibleName(QStringLiteral("Live view"));
    liveLabel_->hide();
    statusBar()->addPermanentWidget(liveLabel_);
    // Needs splitter_ built, since it restores the splitter's saved sizes too.
    RestoreWindowState();

    connect(selection_, &SelectionPanel::selectionChanged, this, &TChartForm::FileListClick);
    connect(selection_, &SelectionPanel::seriesSwitched, this, &TChartForm::clbTransClickCheck);
    connect(selection_, &SelectionPanel::chooseDirectoryRequested, this, &TChartForm::mChooseDirClick);
    connect(selection_, &SelectionPanel::refreshRequested, this, &TChartForm::FillFileList);
    // Each of the four range lines is routed to its own slot, which moves that line in state_ and
    // redraws.
    connect(chart_, &TRChart::rangeLineDragged, this, [this](RangeLineId line, double value) {
        switch (line) {
        case kStartTime: return ctStartTimeDragLine(value);
        case kEndTime: return ctEndTimeDragLine(value);
        case kTranLow: return ctTranLowDragLine(value);
        case kTranHigh: return ctTranHighDragLine(value);
        }
    });
    // A drag-zoom sets the time axis and both value axes in one step.
    connect(chart_, &TRChart::zoomDragged, this, [this](AxisRange time, AxisRange left, AxisRange right) {
        state_.ZoomTo(time, left, right);
        Refresh();
    });
    connect(chart_, &TRChart::cursorMoved, this, &TChartForm::ctMarkerChange);
    connect(readouts_, &ReadoutBar::zoomDirectionChanged, this, &TChartForm::cbZoomScrollChange);
    connect(readouts_, &ReadoutBar::cursorSwitched, this, &TChartForm::cbCursorClick);
    connect(summary_, &WhatHappenedPanel::spanChosen, this, &TChartForm::SummaryItemClick);
    connect(summary_, &WhatHappenedPanel::thresholdChanged, this, &TChartForm::ThresholdChange);
    connect(summary_, &WhatHappenedPanel::thresholdShownChanged, this, &TChartForm::ThresholdLineClick);
    // Read before the first Refresh so the chart opens with the threshold line as it was left.
    state_.SetThresholdShown(WindowSettings()->value(QStringLiteral("Window/ThresholdLine"), false).toBool());

    // FormCreate only reads settings and fills the file list; nothing is selected yet, so this
    // Refresh draws the state as it is before any log is loaded.
    FormCreate(settingsDirectory, logDirectory);
    Refresh();
}

TChartForm::~TChartForm() = default;

void TChartForm::RestoreWindowState() {
    const auto settings = WindowSettings();
    const QByteArray geometry = settings->value(QStringLiteral("Window/Geometry")).toByteArray();
    // With no saved geometry, or one Qt cannot restore, the size comes from FirstWindowSize of the
    // screen's free area, or of 1280 by 800 when no screen is known.
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        // A first start: room for the chart on a small laptop screen too.
        const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
        const WindowSize size = FirstWindowSize(available.width(), available.height());
        resize(size.width, size.height);
    }
    // An empty or unreadable saved state leaves the constructor's sizes in place.
    splitter_->restoreState(settings->value(QStringLiteral("Window/Splitter")).toByteArray());
    // A layout saved before the summary part was there leaves it no room.
    if (const QList<int> sizes = splitter_->sizes(); sizes.size() == 3 && sizes[2] == 0 && sizes[1] > 520)
        splitter_->setSizes({sizes[0], sizes[1] - 260, 260});
}

void TChartForm::closeEvent(QCloseEvent* event) {
    const auto settings = WindowSettings();
    // Saved on every close and read back by RestoreWindowState on the next start.
    settings->setValue(QStringLiteral("Window/Geometry"), saveGeometry());
    settings->setValue(QStringLiteral("Window/Splitter"), splitter_->saveState());
    QMainWindow::closeEvent(event);
}

void TChartForm::FormCreate(const std::string& settingsDirectory, const std::string& logDirectory) {
    // A home holds both; the system's layout is found by the configurator itself.
    if (settingsDirectory == logDirectory) homeDirectory_ = settingsDirectory;
    // The file name is appended directly, so settingsDirectory is expected to end with a separator
    // already.
    const ProfileFile settings = ProfileFile::LoadOrEmpty(settingsDirectory + std::string(keys::kSettingsFileName));
    const CommonSettings common = ReadCommonSettings(settings, Program::Viewer, logDirectory);
    // Stored with a trailing separator so SelectedPaths and FollowedLogNextDay can join and strip
    // names by plain string operations.
    dataDirectory_ = WithSeparator(common.DataPath);
    logExtension_ = common.LogExtention;
    FillFileList();
}

// Directory and extension are kept as raw bytes; these give their display form, with Latin-1
// standing in for bytes that are not UTF-8.
QString TChartForm::DataDirectory() const { return ShownText(dataDirectory_); }

QString TChartForm::LogExtension() const { return ShownText(logExtension_); }

void TChartForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    Refresh(); // the chart's size is known now
}

void TChartForm::BuildActions() {
    // The hint serves as both the action's text and its tooltip, and the object name matches the
    // member it is stored in.
    const auto action = [this](const char* name, const QString& hint, const QIcon& icon) {
        auto* a = new QAction(icon, hint, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        return a;
    };
    tbtnReload = action("tbtnReload", QStringLiteral("Reload current log file"), ToolIcon("view-refresh", "reload"));
    tbtnChangeDir = action("tbtnChangeDir", QStringLiteral("Open directory with Mirkal log files"),
                           ToolIcon("folder-open", "folder-open"));
    tbtnRelative = action("tbtnRelative", QStringLiteral("Relative (oldest)"), ToolIcon(nullptr, "relative"));
    tbtnAbs = action("tbtnAbs", QString(), ToolIcon(nullptr, "absolute"));
    tbtnAutoMin = action("tbtnAutoMin", QStringLiteral("Automatic mimimum"), ToolIcon(nullptr, "automin"));
    tbtnFull = action("tbtnFull", QStringLiteral("Main transaction data"), ToolIcon(nullptr, "counters"));
    tbtnDynamic = action("tbtnDynamic", QStringLiteral("Next dynamic graph"), ToolIcon(nullptr, "dynamic"));
    tbtnRAMin = action("tbtnRAMin", QStringLiteral("Real Active absolute/relative view"), ToolIcon(nullptr, "active-zero"));
    tbtnZoomIn = action("tbtnZoomIn", QStringLiteral("Zoom In"), ToolIcon("zoom-in", "zoom-in"));
    tbtnZoomOut = action("tbtnZoomOut", QStringLiteral("Zoom Out"), ToolIcon("zoom-out", "zoom-out"));
    tbtnReset = action("tbtnReset", QStringLiteral("Reset zoom"), ToolIcon("zoom-original", "zoom-reset"));
    PrintButton = action("PrintButton", QStringLiteral("Print preview"), ToolIcon("document-print-preview", "print-preview"));
    OptionsButton = action("OptionsButton", QStringLiteral("Options"), ToolIcon("preferences-system", "options"));
    RunDastrel = action("RunDastrel", QStringLiteral("Run Dastrel"), ToolIcon(nullptr, "analysis"));
    HelpButton = action("HelpButton", QStringLiteral("Help"), ToolIcon("help-browser", "help"));
    // An icon-only button needs a hint and a name for screen readers.
    tbtnAbs->setText(QStringLiteral("Absolute"));
    tbtnAbs->setToolTip(QStringLiteral("Absolute"));

    // What a user does all the time, from the keyboard too; the menu items
    // carry the others (a key on two actions would work on neither).
    tbtnReload->setShortcut(QKeySequence::Refresh);
    // Ctrl+= is a second zoom-in key beside the platform's own.
    tbtnZoomIn->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    tbtnZoomOut->setShortcut(QKeySequence::ZoomOut);
    tbtnReset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    PrintButton->setShortcut(QKeySequence::Print);

    // QActionGroup is exclusive by default, so checking one offset mode unchecks the other two;
    // automatic minimum is checked first.
    auto* offsetGroup = new QActionGroup(this);
    for (QAction* a : {tbtnRelative, tbtnAbs, tbtnAutoMin}) {
        a->setCheckable(true);
        offsetGroup->addAction(a);
    }
    tbtnAutoMin->setChecked(true);
    auto* curveGroup = new QActionGroup(this);
    // Main and dynamic curves exclude each other too; both trigger the same slot, which reads only
    // tbtnDynamic's check.
    for (QAction* a : {tbtnFull, tbtnDynamic}) {
        a->setCheckable(true);
        curveGroup->addAction(a);
    }
    tbtnFull->setChecked(true);
    tbtnRAMin->setCheckable(true);

    // Reload reads the current selection from disk again through the same path as a new selection.
    connect(tbtnReload, &QAction::triggered, this, &TChartForm::FileListClick);
    connect(tbtnChangeDir, &QAction::triggered, this, &TChartForm::tbtnChangeDirClick);
    connect(tbtnRelative, &QAction::triggered, this, &TChartForm::setRelativeExecute);
    connect(tbtnAbs, &QAction::triggered, this, &TChartForm::setAbsExecute);
    connect(tbtnAutoMin, &QAction::triggered, this, &TChartForm::setAutoMinExecute);
    connect(tbtnFull, &QAction::triggered, this, &TChartForm::setVisibleTransExecute);
    connect(tbtnDynamic, &QAction::triggered, this, &TChartForm::setVisibleTransExecute);
    connect(tbtnRAMin, &QAction::triggered, this, &TChartForm::setRealMinExecute);
    connect(tbtnZoomIn, &QAction::triggered, this, &TChartForm::tbtnZoomInClick);
    connect(tbtnZoomOut, &QAction::triggered, this, &TChartForm::tbtnZoomOutClick);
    connect(tbtnReset, &QAction::triggered, this, &TChartForm::tbtnResetClick);
    connect(PrintButton, &QAction::triggered, this, &TChartForm::PrintButtonClick);
    connect(OptionsButton, &QAction::triggered, this, &TChartForm::OptionsButtonClick);
    connect(RunDastrel, &QAction::triggered, this, &TChartForm::RunDastrelClick);
    // The button itself opens the about box; the menu attached in BuildMenus holds the other help
    // entries.
    connect(HelpButton, &QAction::triggered, this, [this] { about::ShowAboutBox(about::AboutProduct::Viewer, this); });
}

void TChartForm::BuildMenus() {
    const auto showAbout = [this] { about::ShowAboutBox(about::AboutProduct::Viewer, this); };
    // Adds a named entry, connects it to the handler and returns the action so a caller can give
    // it a shortcut or check state.
    const auto item = [this](QMenu* menu, const char* name, const QString& caption, auto handler) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    item(file, "mChangeLogDir", QStringLiteral("&Change log directory"), [this] { tbtnChangeDirClick(); })
        ->setShortcut(QKeySequence::Open);
    file->addSeparator();
    // Bound like the reload button's "Reload current log file".
    item(file, "Rereadcurrentlog1", QStringLiteral("&Re-read current log"), [this] { FileListClick(); });
    item(file, "Reloadfilelist1", QStringLiteral("Refresg log &list"), [this] { FillFileList(); });
    // Toggling reloads at once, so the choice applies to the logs already selected.
    mSkipBadLines = item(file, "mSkipBadLines", QStringLiteral("&Skip bad lines"), [this] { FileListClick(); });
    mSkipBadLines->setCheckable(true);
    mSkipBadLines->setStatusTip(QStringLiteral("Load the rest of the logs past a line that cannot be read, and list such lines"));
    file->addSeparator();
    // Not QKeySequence::Quit: some platforms have none.
    item(file, "mExit", QStringLiteral("E&xit"), [this] { close(); })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mHelp"));
    item(help, "Contactus2", QStringLiteral("&Contact us"), [] { about::OpenContactMail(); });
    item(help, "UsingMirkal1", QStringLiteral("&Using Mirkal"), [this] { ShowHelpPage(); })
        ->setShortcut(QKeySequence::HelpContents);
    help->addSeparator();
    item(help, "mAbout", QStringLiteral("&About"), showAbout);

    // Attached to the reload button; with MenuButtonPopup set in BuildToolBar, the button's arrow
    // opens this menu while a click still reloads.
    auto* refreshMenu = new QMenu(this);
    refreshMenu->setObjectName(QStringLiteral("RefreshMenu"));
    item(refreshMenu, "Reloadcurrentlogfile1", QStringLiteral("Reload current log file"), [this] { FileListClick(); });
    item(refreshMenu, "Refreshlogfilelist1", QStringLiteral("Refresh log file list"), [this] { FillFileList(); });
    tbtnReload->setMenu(refreshMenu);

    auto* aboutMenu = new QMenu(this);
    aboutMenu->setObjectName(QStringLiteral("AboutMenu"));
    item(aboutMenu, "Contactus1", QStringLiteral("Contact us"), [] { about::OpenContactMail(); });
    item(aboutMenu, "A1", QStringLiteral("Using Mirkal"), [this] { ShowHelpPage(); });
    aboutMenu->addSeparator();
    item(aboutMenu, "About1", QStringLiteral("About"), showAbout);
    HelpButton->setMenu(aboutMenu);
}

void TChartForm::BuildToolBar() {
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setMovable(false);
    // Each inner list is one group of buttons, separated from the group before it.
    const QList<QList<QAction*>> groups = {
        {tbtnReload, tbtnChangeDir},
        {tbtnRelative, tbtnAbs, tbtnAutoMin},
        {tbtnFull, tbtnDynamic},
        {tbtnRAMin},
        {tbtnZoomIn, tbtnZoomOut, tbtnReset},
        {PrintButton},
        {OptionsButton, RunDastrel},
        {HelpButton},
    };
    // The button that shows the tools a narrow window has no room for.
    if (auto* more = ToolBar1->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(QStringLiteral("More tools"));
        more->setToolTip(QStringLiteral("More tools"));
    }
    for (const auto& group : groups) {
        // No separator before the first group, since the toolbar has no actions yet.
        if (!ToolBar1->actions().isEmpty()) ToolBar1->addSeparator();
        for (QAction* a : group) {
            ToolBar1->addAction(a);
            // The button Qt made for the action gets its object name and a minimum size; a button
            // with a menu becomes a split button.
            if (auto* button = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(a))) {
                button->setObjectName(a->objectName());
                button->setMinimumSize(31, 30);
                if (a->menu()) button->setPopupMode(QToolButton::MenuButtonPopup);
            }
        }
    }
}

void TChartForm::SetDataDirectory(const QString& directory) {
    // The QString path is turned back into file-system bytes, the form all paths here are kept in,
    // then given its trailing separator.
    dataDirectory_ = WithSeparator(QFile::encodeName(directory).toStdString());
}

void TChartForm::FillFileList() {
    // Per SelectionPanel::Fill the selection goes without a signal, so the loaded logs stay until
    // the next load.
    selection_->Fill(dataDirectory_, logExtension_);
    dataDirectoryLabel_->setText(QDir::toNativeSeparators(DataDirectory()));
    // The tooltip repeats the full path for when the status bar cuts it short.
    dataDirectoryLabel_->setToolTip(dataDirectoryLabel_->text());
}

// No failure, no box; otherwise a final period is added when missing, so "Cannot read x" is shown
// as "Cannot read x.".
void TChartForm::ShowFailure(const std::optional<std::string>& failure) {
    if (!failure) return;
    const QString message = QString::fromLocal8Bit(*failure);
    showError(message.endsWith('.') ? message : message + '.');
}

std::vector<std::string> TChartForm::SelectedPaths() const {
    std::vector<std::string> paths;
    // Relies on dataDirectory_ ending with the separator: "/logs/" and "a.tmd" give "/logs/a.tmd".
    for (const std::string& name : selection_->SelectedNames()) paths.push_back(dataDirectory_ + name);
    return paths;
}

// Pushes state_ into every widget in turn; the series ticks come last and go through ShowSeries,
// which raises no seriesSwitched, so this never loops back into a handler.
void TChartForm::Refresh() {
    chart_->SetReportTitle(ShownText(ChartTitleText(state_)));
    chart_->Show(state_);
    readouts_->Show(state_.Texts());
    summary_->Show(state_);
    std::array<bool, kSeriesCount> shown{};
    for (std::size_t s = 0; s < kSeriesCount; ++s) shown[s] = state_.SeriesShown(s);
    selection_->ShowSeries(shown);
}

void TChartForm::FileListClick() {
    // The counters are read once per selection; the offset modes are
    // derived from them without touching the disk again.
    const QDate day = today();
    const std::optional<std::string> failure =
        state_.SetSelection(SelectedPaths(), mSkipBadLines->isChecked(), EncodeDate(day.year(), day.month(), day.day()));
    // Thresholds are per database, so they are applied again for each newly loaded set, before
    // watchers start and before the redraw.
    ApplyThresholds();
    StartFollowing();
    Refresh();
    // The failure box opens only after the chart shows whatever did load.
    ShowFailure(failure);
    // Told after the chart shows the rest: lines passed over or placed out of order.
    if (const std::string notes = state_.LoadNotes(); !notes.empty()) {
        // The error output gets every note, the box only the first kListedInWindow of them.
        std::cerr << notes;
        showMessage(QString::fromLocal8Bit(state_.LoadNotes(kListedInWindow)).trimmed());
    }
}

void TChartForm::StartFollowing() {
    // One slot per loaded database, in the same order, so slot d always belongs to database d;
    // unfollowed databases keep a null slot.
    watchers_.clear();
    for (std::size_t d = 0; d < state_.Databases().size(); ++d) {
        watchers_.emplace_back();
        if (!state_.Followed(d)) continue;
        auto watcher = std::make_unique<LogFollowWatcher>();
        // d is captured by value so each watcher reports its own database index.
        connect(watcher.get(), &LogFollowWatcher::Grew, this, [this, d] { FollowedLogGrew(d); });
        connect(watcher.get(), &LogFollowWatcher::NextDayAppeared, this,
                [this, d, shown = watcher.get()] { FollowedLogNextDay(d, shown->nextDay()); });
        // Only the last path of a followed database is watched.
        watcher->Follow(state_.Databases()[d].paths.back());
        watchers_.back() = std::move(watcher);
    }
    ShowLiveState();
}

void TChartForm::FollowedLogGrew(std::size_t database) {
    const std::optional<std::string> failure = state_.ReadFollowed(database);
    // When ReadFollowed ends following for this database, its watcher is dropped, which may turn
    // the live label off below.
    if (!state_.Followed(database)) watchers_[database].reset();
    Refresh();
    ShowLiveState();
    ShowFailure(failure);
}

void TChartForm::FollowedLogNextDay(std::size_t database, std::string path) {
    const std::optional<std::string> failure = state_.FollowNextDay(database, path);
    // The same watcher moves on to the new day's file; if following ended, the slot is emptied
    // instead.
    if (state_.Followed(database)) watchers_[database]->Follow(path);
    else watchers_[database].reset();
    // The list shows the new day selected, so that a reload keeps it.
    std::vector<std::string> names;
    // Paths inside the data directory are listed by their name alone; for example "/logs/" plus
    // "b.tmd" gives "b.tmd", and paths elsewhere are left out.
    for (const DatabaseView& view : state_.Databases())
        for (const std::string& shown : view.paths)
            if (shown.starts_with(dataDirectory_)) names.push_back(shown.substr(dataDirectory_.size()));
    selection_->ShowSelectedNames(names);
    Refresh();
    ShowLiveState();
    ShowFailure(failure);
}

void TChartForm::ShowLiveState() {
    // The newest sample of the followed logs.
    std::optional<double> last;
    for (std::size_t d = 0; d < state_.Databases().size(); ++d) {
        const DatabaseView& view = state_.Databases()[d];
        // The newest last sample over all followed databases with data; for last samples of 5.2
        // and 5.3 the result is 5.3, and with none the label says no sample yet.
        if (!state_.Followed(d) || view.data->empty()) continue;
        last = std::max(last.value_or(view.data->x.back()), view.data->x.back());
    }
    // Live means at least one watcher slot is filled.
    const bool live = std::any_of(watchers_.begin(), watchers_.end(), [](const auto& w) { return w != nullptr; });
    liveLabel_->setVisible(live);
    if (!live) return;
    liveLabel_->setText(last ? QStringLiteral("Live \u2022 last sample %1").arg(DateTimeLabel(*last))
                             : QStringLiteral("Live \u2022 no sample yet"));
    liveLabel_->setToolTip(QStringLiteral("The chart follows today's log as the collector writes it"));
}

namespace {

QString ThresholdKey(const DatabaseView& view) {
    // A key per database; '/' would start a group of keys.
    return QStringLiteral("Thresholds/") + ShownText(view.source).replace(QLatin1Char('/'), QLatin1Char('_'));
}

} // namespace

void TChartForm::ApplyThresholds() {
    const auto settings = WindowSettings();
    for (std::size_t d = 0; d < state_.Databases().size(); ++d) {
        bool ok = false;
        const qlonglong value = settings->value(ThresholdKey(state_.Databases()[d])).toLongLong(&ok);
        // A stored value is used only when it reads as a positive whole number; a missing, zero or
        // unreadable one gives kDefaultGapThreshold.
        state_.SetThreshold(d, ok && value > 0 ? value : kDefaultGapThreshold);
    }
}

// One value from the summary panel sets every loaded database's threshold and is stored under each
// database's key.
void TChartForm::ThresholdChange(std::int64_t value) {
    const auto settings = WindowSettings();
    for (std::size_t d = 0; d < state_.Databases().size(); ++d) {
        state_.SetThreshold(d, value);
        settings->setValue(ThresholdKey(state_.Databases()[d]), qlonglong(value));
    }
    Refresh();
}

void TChartForm::ThresholdLineClick(bool shown) {
    state_.SetThresholdShown(shown);
    WindowSettings()->setValue(QStringLiteral("Window/ThresholdLine"), shown);
    Refresh();
}

void TChartForm::SummaryItemClick(double from, double to) {
    const AxisRange visible = state_.VisibleRange(Axis::Time);
    // The view moves only when the chosen span is not already fully visible.
    if (from < visible.lower || to > visible.upper) {
        // Shown with a margin of a tenth on each side, within the data.
        const double margin = std::max(to - from, 1.0 / 1440) / 10;
        state_.SetVisibleRange(Axis::Time, {from - margin, to + margin});
    }
    // The range lines always mark the chosen span, whether or not the view moved.
    state_.SetRangeLine(kStartTime, from);
    state_.SetRangeLine(kEndTime, to);
    Refresh();
}

void TChartForm::tbtnChangeDirClick() {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setDirectory(DirectoryName(dataDirectory_));
    // A single existing log file is picked, but only its directory is used.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Transaction monitor data (*.tmd)"));
    dialog.setDefaultSuffix(QStringLiteral("tmd"));
    // A cancelled dialog, or one without a chosen file, changes nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    SetDataDirectory(QFileInfo(dialog.selectedFiles().first()).absolutePath());
    FillFileList();
    FileListClick();
}

void TChartForm::mChooseDirClick() {
    const QString directory =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Choose directory where Mirkal log files are"),
                                          DirectoryName(dataDirectory_));
    // An empty result means the dialog was cancelled.
    if (directory.isEmpty()) return;
    SetDataDirectory(directory);
    FillFileList();
}

void TChartForm::SetSkipBadLines(bool skip) {
    // setChecked emits no triggered signal, so this does not reload; the choice applies at the
    // next load.
    mSkipBadLines->setChecked(skip);
}

void TChartForm::SetMode(OffsetMode mode) {
    // Checking the button unchecks the other offset modes through their group, but emits no
    // triggered signal, so the mode is applied directly.
    QAction* button = mode == OffsetMode::Relative ? tbtnRelative : mode == OffsetMode::Absolute ? tbtnAbs : tbtnAutoMin;
    button->setChecked(true);
    ApplyMode(mode);
}

void TChartForm::ApplyMode(OffsetMode mode) {
    const std::optional<std::string> failure = state_.SetMode(mode);
    Refresh();
    ShowFailure(failure);
}

void TChartForm::setRelativeExecute() { ApplyMode(OffsetMode::Relative); }

void TChartForm::setAbsExecute() { ApplyMode(OffsetMode::Absolute); }

void TChartForm::setAutoMinExecute() { ApplyMode(OffsetMode::AutomaticMinimum); }

void TChartForm::setVisibleTransExecute() {
    state_.SetCurves(tbtnDynamic->isChecked() ? CurveSet::Dynamic : CurveSet::Main);
    Refresh();
}

void TChartForm::clbTransClickCheck(std::size_t series, bool shown) {
    state_.SetSeriesShown(series, shown);
    Refresh();
}

void TChartForm::setRealMinExecute() {
    // The failure, if any, is shown after the redraw, as everywhere else here.
    const std::optional<std::string> failure = state_.SetRightAxisFromZero(tbtnRAMin->isChecked());
    Refresh();
    ShowFailure(failure);
}

void TChartForm::tbtnZoomInClick() {
    state_.Zoom(110);
    Refresh();
}

void TChartForm::tbtnZoomOutClick() {
    state_.Zoom(90);
    Refresh();
}

void TChartForm::tbtnResetClick() {
    state_.ResetZoom();
    Refresh();
}

void TChartForm::cbZoomScrollChange(ZoomDirection direction) {
    // No redraw: the direction only affects later zoom steps, and nothing on screen changes.
    state_.SetZoomDirection(direction);
}

void TChartForm::PrintButtonClick() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("CP"));
    // The preview is sized relative to the main window.
    preview.resize(size() * 9 / 10); // a page that can be read, not a stamp
    // Called for the preview and again for the actual print.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &TChartForm::PrintPage);
    preview.exec();
}

void TChartForm::PrintPage(QPrinter* printer) {
    // Anything but a PDF file goes straight to the chart; the file case is checked before writing.
    if (printer->outputFormat() != QPrinter::PdfFormat || printer->outputFileName().isEmpty()) {
        chart_->PrintTo(printer);
        return;
    }
    // Every path of every loaded database goes into the check of the target file.
    std::vector<std::string> inputs;
    for (const DatabaseView& view : state_.Databases())
        inputs.insert(inputs.end(), view.paths.begin(), view.paths.end());
    const std::string target = QFile::encodeName(printer->outputFileName()).toStdString();
    if (const auto problem =
            ExportTargetProblem("printed page", target, inputs, LogExtensions(inputs, logExtension_))) {
        // When the target is refused, the problem is shown and nothing is written.
        ShowFailure(problem);
        return;
    }
    QString error;
    // Writing errors arrive as Qt text and go through the same failure box.
    if (!PrintToFile(*chart_, *printer, error)) ShowFailure(error.toLocal8Bit().toStdString());
}

void TChartForm::ShowHelpPage() {
    // When no browser starts, the help page's path is shown so it can be opened by hand.
    if (!about::OpenHelpPage())
        showMessage(QStringLiteral("No web browser could be started to show the help page. Open \"%1\" in a browser.")
                        .arg(QDir::toNativeSeparators(about::HelpPagePath())));
}

void TChartForm::StartCompanion(const CompanionProgram& program) {
    const LaunchResult result = LaunchCompanion(program);
    // Not installed gets a plain notice, a failed start an error box, and any other result
    // nothing.
    if (result.kind == LaunchResult::NotInstalled) showMessage(result.message);
    else if (result.kind == LaunchResult::Failed) showError(result.message);
}

// The configurator edits the same mirkal.ini as this window reads: a home
// it would be handed under another name is not handed at all.
void TChartForm::OptionsButtonClick() {
    // No value means the home path cannot be given to Qt as a file name.
    const std::optional<QString> home = QtFileName(homeDirectory_);
    if (!home) {
        showError(QStringLiteral("The settings directory \"%1\" is not UTF-8 text and cannot be passed to the "
                                 "configurator; start it with --home yourself.")
                      .arg(ShownText(homeDirectory_)));
        return;
    }
    StartCompanion(ConfiguratorProgram(*home));
}

void TChartForm::RunDastrelClick() { StartCompanion(DastrelProgram()); }

void TChartForm::cbCursorClick(bool on) {
    state_.SetCursorOn(on);
    Refresh();
}

void TChartForm::ctMarkerChange(double time) {
    // Cursor moves from the chart are ignored while the cursor is switched off.
    if (!state_.CursorOn()) return;
    state_.MoveCursor(time);
    Refresh();
}

void TChartForm::ctStartTimeDragLine(double value) {
    // Each of these four drag slots moves one range line in state_ and redraws everything.
    state_.SetRangeLine(kStartTime, value);
    Refresh();
}

void TChartForm::ctEndTimeDragLine(double value) {
    state_.SetRangeLine(kEndTime, value);
    Refresh();
}

void TChartForm::ctTranLowDragLine(double value) {
    state_.SetRangeLine(kTranLow, value);
    Refresh();
}

void TChartForm::ctTranHighDragLine(double value) {
    state_.SetRangeLine(kTranHigh, value);
    Refresh();
}

} // namespace mirkal::viewer
