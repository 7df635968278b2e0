#include "TChartForm.h"

#include <iostream>

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QCloseEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSplitter>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "AboutBox.h"
#include "ChartExporter.h"
#include "CompanionLauncher.h"
#include "DateTime.h"
#include "ExportTarget.h"
#include "HelpLinks.h"
#include "LogFileList.h"
#include "ProfileFile.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "ChartTitle.h"
#include "TRChart.h"
#include "TransactionLogLoader.h"
#include "ViewMath.h"

namespace mirkal::viewer {

namespace {

const QString kApplicationTitle = QStringLiteral("MirkalView");
// A message box lists this many skipped lines; the error output all of them.
constexpr std::size_t kListedInWindow = 15;
constexpr QChar kSeparator = QLatin1Char('/');

QString WithSeparator(QString directory) {
    if (!directory.endsWith(kSeparator)) directory += kSeparator;
    return directory;
}

// The desktop's icon where its theme has a fitting one, ours otherwise.
QIcon ToolIcon(const char* themeName, const char* ownName) {
    const QIcon own(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(ownName)));
    return themeName ? QIcon::fromTheme(QLatin1String(themeName), own) : own;
}

QIcon SwatchIcon(const QColor& colour) {
    QPixmap picture(16, 16);
    picture.fill(colour);
    return QIcon(picture);
}

// Now as a position on the time line (UTC; the labels show it in local time).
double NowAsDateTime() {
    constexpr double kUnixEpochDay = 25569; // 1 January 1970
    return kUnixEpochDay + double(QDateTime::currentMSecsSinceEpoch()) / 86400000.0;
}

} // namespace

QString DateTimeLabel(double dateTime) {
    return QString::fromStdString(DateTimeText(dateTime));
}

TChartForm::TChartForm(const QString& settingsDirectory, const QString& logDirectory, QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Transaction state viewer"));
    resize(632, 510);

    showError = [this](const QString& message) {
        QMessageBox::critical(this, kApplicationTitle, message);
    };
    showMessage = [this](const QString& message) {
        QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, message, QMessageBox::Ok, this);
        box.exec();
    };

    Chart = new TRChart(this);
    Chart->setObjectName(QStringLiteral("TRChart"));
    BuildActions();
    BuildMenus();
    BuildToolBar();

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setHandleWidth(4);
    splitter->addWidget(BuildLeftPanel());
    splitter->addWidget(Chart);
    splitter->setStretchFactor(1, 1);
    // Wide enough for a typical log name; longer ones lose their middle.
    const int listWidth = FileList->fontMetrics().horizontalAdvance(QStringLiteral("dbserver_employee_20240101.tmd")) +
                          FileList->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16;
    splitter->setSizes({listWidth, 632});
    splitter_ = splitter;

    auto* centre = new QWidget(this);
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(splitter, 1);
    layout->addWidget(BuildBottomPanel());
    setCentralWidget(centre);
    dataDirectoryLabel_ = new QLabel(this);
    dataDirectoryLabel_->setObjectName(QStringLiteral("DataDirectoryLabel"));
    dataDirectoryLabel_->setAccessibleName(QStringLiteral("Data directory"));
    statusBar()->addWidget(dataDirectoryLabel_, 1);
    RestoreWindowState();

    connect(Chart, &TRChart::rangeLineMoved, this, &TChartForm::RangeLineDragged);
    connect(Chart, &TRChart::cursorChanged, this, &TChartForm::ctMarkerChange);

    FormCreate(settingsDirectory, logDirectory);
}

namespace {

// Where the window's size and place are kept between runs: the user's own
// settings, not mirkal.ini, which the viewer never writes.
std::unique_ptr<QSettings> WindowSettings() {
    return std::make_unique<QSettings>(QStringLiteral("Velkora"), QStringLiteral("MirkalView"));
}

} // namespace

void TChartForm::RestoreWindowState() {
    const auto settings = WindowSettings();
    restoreGeometry(settings->value(QStringLiteral("Window/Geometry")).toByteArray());
    splitter_->restoreState(settings->value(QStringLiteral("Window/Splitter")).toByteArray());
}

void TChartForm::closeEvent(QCloseEvent* event) {
    const auto settings = WindowSettings();
    settings->setValue(QStringLiteral("Window/Geometry"), saveGeometry());
    settings->setValue(QStringLiteral("Window/Splitter"), splitter_->saveState());
    QMainWindow::closeEvent(event);
}

void TChartForm::FormCreate(const QString& settingsDirectory, const QString& logDirectory) {
    // A home holds both; the system's layout is found by the configurator itself.
    if (settingsDirectory == logDirectory) homeDirectory_ = settingsDirectory;
    const ProfileFile settings =
        ProfileFile::LoadOrEmpty(settingsDirectory.toStdString() + std::string(keys::kSettingsFileName));
    const CommonSettings common = ReadCommonSettings(settings, Program::Viewer, logDirectory.toStdString());
    dataDirectory_ = WithSeparator(QString::fromStdString(common.DataPath));
    logExtension_ = QString::fromStdString(common.LogExtention);
    FillFileList();
}

void TChartForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TChartForm::FormShow() {
    const QString now = DateTimeLabel(NowAsDateTime());
    lbStartTime->setText(now);
    lbEndTime->setText(now);
}

void TChartForm::BuildActions() {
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
    tbtnZoomIn->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    tbtnZoomOut->setShortcut(QKeySequence::ZoomOut);
    tbtnReset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    PrintButton->setShortcut(QKeySequence::Print);

    auto* offsetGroup = new QActionGroup(this);
    for (QAction* a : {tbtnRelative, tbtnAbs, tbtnAutoMin}) {
        a->setCheckable(true);
        offsetGroup->addAction(a);
    }
    tbtnAutoMin->setChecked(true);
    auto* curveGroup = new QActionGroup(this);
    for (QAction* a : {tbtnFull, tbtnDynamic}) {
        a->setCheckable(true);
        curveGroup->addAction(a);
    }
    tbtnFull->setChecked(true);
    tbtnRAMin->setCheckable(true);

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
    connect(HelpButton, &QAction::triggered, this, [this] { about::ShowAboutBox(about::AboutProduct::Viewer, this); });
}

void TChartForm::BuildMenus() {
    const auto showAbout = [this] { about::ShowAboutBox(about::AboutProduct::Viewer, this); };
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
        if (!ToolBar1->actions().isEmpty()) ToolBar1->addSeparator();
        for (QAction* a : group) {
            ToolBar1->addAction(a);
            if (auto* button = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(a))) {
                button->setObjectName(a->objectName());
                button->setMinimumSize(31, 30);
                if (a->menu()) button->setPopupMode(QToolButton::MenuButtonPopup);
            }
        }
    }
}

QWidget* TChartForm::BuildLeftPanel() {
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    FileList = new LogFileList(panel);
    FileList->setObjectName(QStringLiteral("FileList"));
    FileList->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* chooseDir = new QAction(QStringLiteral("Choose new directory"), FileList);
    chooseDir->setObjectName(QStringLiteral("mChooseDir"));
    auto* separator = new QAction(FileList);
    separator->setSeparator(true);
    auto* refresh = new QAction(QStringLiteral("Refresh file list"), FileList);
    refresh->setObjectName(QStringLiteral("Refreshfilelist1"));
    FileList->addActions({chooseDir, separator, refresh});
    connect(chooseDir, &QAction::triggered, this, &TChartForm::mChooseDirClick);
    connect(refresh, &QAction::triggered, this, &TChartForm::FillFileList);
    connect(FileList, &LogFileList::selectedLogsChanged, this, &TChartForm::FileListClick);

    clbTrans = new QListWidget(panel);
    clbTrans->setObjectName(QStringLiteral("clbTrans"));
    clbTrans->setFixedHeight(149);
    clbTrans->setAccessibleName(QStringLiteral("Series"));
    for (std::size_t i = 0; i < kSeriesCount; ++i) {
        auto* entry = new QListWidgetItem(SwatchIcon(Chart->Series(i)->pen().color()),
                                          QString::fromLatin1(SeriesTitle(i)), clbTrans);
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        entry->setSizeHint(QSize(0, 24));
    }
    SyncSeriesList();
    connect(clbTrans, &QListWidget::itemChanged, this, &TChartForm::SeriesListItemChanged);

    layout->addWidget(FileList, 1);
    layout->addWidget(clbTrans);
    panel->setMinimumWidth(100);
    return panel;
}

QWidget* TChartForm::BuildBottomPanel() {
    auto* panel = new QWidget(this);
    panel->setFixedHeight(54);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(8, 2, 8, 2);
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(24);

    const auto label = [panel](const char* name, const QString& text, const QColor& colour = QColor()) {
        auto* l = new QLabel(text, panel);
        l->setObjectName(QString::fromLatin1(name));
        if (colour.isValid()) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, colour);
            l->setPalette(p);
        }
        return l;
    };
    const QColor maroon(128, 0, 0), navy(0, 0, 128), desktop(0, 128, 128);
    LbNextLB = label("LbNextLB", QStringLiteral("Next move"));
    lbNext = label("lbNext", QStringLiteral("999999999"));
    lbTranLow = label("lbTranLow", QStringLiteral("tr. number 1"), maroon);
    lbTranHigh = label("lbTranHigh", QStringLiteral("tr. number 2"), maroon);
    lbTranDiff = label("lbTranDiff", QStringLiteral("difference"), Qt::black);
    lbStartTime = label("lbStartTime", QStringLiteral("30.12.2006 23:59:59"), desktop);
    lbEndTime = label("lbEndTime", QStringLiteral("30.12.2006 23:59:59"), navy);
    Label5 = label("Label5", QStringLiteral("Mouse Zoom"));
    cbZoomScroll = new QComboBox(panel);
    cbZoomScroll->setObjectName(QStringLiteral("cbZoomScroll"));
    cbZoomScroll->addItems({QStringLiteral("Horizontal"), QStringLiteral("Both"), QStringLiteral("Vertical")});
    cbCursor = new QCheckBox(QStringLiteral("Cursor"), panel);
    cbCursor->setObjectName(QStringLiteral("cbCursor"));
    lbTranMarker = label("lbTranMarker", QStringLiteral("tr. number"));
    lbTimeMarker = label("lbTimeMarker", QStringLiteral("date/time"));

    grid->addWidget(LbNextLB, 0, 0);
    grid->addWidget(lbNext, 1, 0);
    grid->addWidget(lbTranLow, 0, 1);
    grid->addWidget(lbTranHigh, 1, 1);
    grid->addWidget(lbTranDiff, 2, 1);
    grid->addWidget(lbStartTime, 0, 2);
    grid->addWidget(lbEndTime, 1, 2);
    grid->addWidget(Label5, 0, 3);
    grid->addWidget(cbZoomScroll, 1, 3, 2, 1, Qt::AlignTop);
    grid->addWidget(cbCursor, 0, 4);
    grid->addWidget(lbTranMarker, 1, 4);
    grid->addWidget(lbTimeMarker, 2, 4);
    grid->setColumnStretch(5, 1);

    connect(cbZoomScroll, &QComboBox::currentIndexChanged, this, [this](int index) {
        Chart->SetZoomDirection(index == 1 ? ZoomDirection::Both
                                           : index == 2 ? ZoomDirection::Vertical : ZoomDirection::Horizontal);
    });
    connect(cbCursor, &QCheckBox::toggled, this, &TChartForm::cbCursorClick);
    return panel;
}

void TChartForm::SetDataDirectory(const QString& directory) {
    dataDirectory_ = WithSeparator(directory);
}

void TChartForm::FillFileList() {
    FileList->Fill(dataDirectory_, logExtension_);
    dataDirectoryLabel_->setText(QDir::toNativeSeparators(dataDirectory_));
    dataDirectoryLabel_->setToolTip(dataDirectoryLabel_->text());
}

OffsetMode TChartForm::CurrentMode() const {
    if (tbtnRelative->isChecked()) return OffsetMode::Relative;
    if (tbtnAbs->isChecked()) return OffsetMode::Absolute;
    return OffsetMode::AutomaticMinimum;
}

void TChartForm::ShowFailure(const QString& message) {
    showError(message.endsWith('.') ? message : message + '.');
}

std::vector<std::string> TChartForm::SelectedPaths() const {
    const std::string directory = QFile::encodeName(dataDirectory_).toStdString();
    std::vector<std::string> paths;
    for (const std::string& name : FileList->SelectedNames()) paths.push_back(directory + name);
    return paths;
}

void TChartForm::FileListClick() {
    // The counters are read once per selection; the offset modes are
    // derived from them without touching the disk again.
    auto samples = std::make_shared<LogSamples>();
    ReadLogSamples(SelectedPaths(), *samples, mSkipBadLines->isChecked());
    samples_ = std::move(samples);
    ShowSamples();
    // Told after the chart shows the rest: lines passed over or placed out of order.
    if (const std::string notes = LoadNotesText(*samples_); !notes.empty()) {
        std::cerr << notes;
        showMessage(QString::fromLocal8Bit(LoadNotesText(*samples_, kListedInWindow)).trimmed());
    }
}

void TChartForm::ShowSamples() {
    const OffsetMode mode = CurrentMode();
    auto data = std::make_shared<ChartData>();
    const LoadOutcome outcome = DeriveChartData(samples_, mode, *data);
    std::vector<std::string> paths;
    for (const LogSamples::File& file : samples_->files) paths.push_back(file.path);
    Chart->SetReportTitle(QString::fromLocal8Bit(ChartTitleText(paths, *data)));
    Chart->SetData(data, mode);
    if (outcome.nextMove) lbNext->setText(QString::number(*outcome.nextMove));
    Chart->Repaint();
    if (outcome.error) {
        // The points read so far stay; the range lines and their labels keep their values.
        ShowFailure(QString::fromLocal8Bit(*outcome.error));
        return;
    }

    const AxisRange time = Chart->VisibleRange(Chart->xAxis);
    const AxisRange transactions = Chart->VisibleRange(Chart->yAxis);
    Chart->SetRangeLineValue(TRChart::ctStartTime, time.lower);
    Chart->SetRangeLineValue(TRChart::ctEndTime, time.upper);
    Chart->SetRangeLineValue(TRChart::ctTranLow, transactions.lower);
    Chart->SetRangeLineValue(TRChart::ctTranHigh, transactions.upper);
    Chart->replot();
    lbStartTime->setText(DateTimeLabel(time.lower));
    lbEndTime->setText(DateTimeLabel(time.upper));
    lbTranLow->setText(QString::fromStdString(FloorText(transactions.lower)));
    lbTranHigh->setText(QString::fromStdString(FloorText(transactions.upper)));
    lbTranDiff->setText(QString::fromStdString(DifferenceText(transactions.lower, transactions.upper)));
}

void TChartForm::tbtnChangeDirClick() {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setDirectory(dataDirectory_);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Transaction monitor data (*.tmd)"));
    dialog.setDefaultSuffix(QStringLiteral("tmd"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    SetDataDirectory(QFileInfo(dialog.selectedFiles().first()).absolutePath());
    FillFileList();
    FileListClick();
}

void TChartForm::mChooseDirClick() {
    const QString directory =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Choose directory where Mirkal log files are"),
                                          dataDirectory_);
    if (directory.isEmpty()) return;
    SetDataDirectory(directory);
    FillFileList();
}

void TChartForm::setRelativeExecute() { ShowSamples(); }

void TChartForm::setAbsExecute() { ShowSamples(); }

void TChartForm::setAutoMinExecute() {
    ShowSamples();
    Chart->Bounds(Chart->yAxis).automaticMinimum = tbtnAutoMin->isChecked();
    QString error;
    if (!Chart->SetStoredMinimum(Chart->yAxis, 0, error)) ShowFailure(error);
    Chart->Repaint();
}

void TChartForm::setVisibleTransExecute() {
    Chart->SetSeriesActive(kNextDynamic, tbtnDynamic->isChecked());
    for (std::size_t s : {kOldest, kOldestSnapshot, kOldestActive, kNext}) Chart->SetSeriesActive(s, tbtnFull->isChecked());
    SyncSeriesList();
    Chart->Repaint();
}

void TChartForm::setRealMinExecute() {
    Chart->Bounds(Chart->yAxis2).automaticMinimum = !tbtnRAMin->isChecked();
    // Reset zoom leaves the right axis as it is; this button is the way
    // back to a right axis that shows all of its series.
    Chart->Bounds(Chart->yAxis2).automaticMaximum = true;
    QString error;
    if (!Chart->SetStoredMinimum(Chart->yAxis2, 0, error)) ShowFailure(error);
    Chart->Repaint();
}

void TChartForm::tbtnZoomInClick() { Chart->ZoomPercent(110); }

void TChartForm::tbtnZoomOutClick() { Chart->ZoomPercent(90); }

void TChartForm::tbtnResetClick() { Chart->ResetZoom(); }

void TChartForm::PrintButtonClick() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("CP"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &TChartForm::PrintPage);
    preview.exec();
}

void TChartForm::PrintPage(QPrinter* printer) {
    if (printer->outputFormat() != QPrinter::PdfFormat || printer->outputFileName().isEmpty()) {
        Chart->PrintTo(printer);
        return;
    }
    std::vector<std::string> inputs;
    for (const LogSamples::File& file : samples_->files) inputs.push_back(file.path);
    const std::string target = QFile::encodeName(printer->outputFileName()).toStdString();
    if (const auto problem =
            ExportTargetProblem("printed page", target, inputs, LogExtensions(inputs, logExtension_.toStdString()))) {
        ShowFailure(QString::fromLocal8Bit(*problem));
        return;
    }
    QString error;
    if (!PrintToFile(*Chart, *printer, error)) ShowFailure(error);
}

void TChartForm::ShowHelpPage() {
    if (!about::OpenHelpPage())
        showMessage(QStringLiteral("No web browser could be started to show the help page. Open \"%1\" in a browser.")
                        .arg(QDir::toNativeSeparators(about::HelpPagePath())));
}

void TChartForm::StartCompanion(const CompanionProgram& program) {
    const LaunchResult result = LaunchCompanion(program);
    if (result.kind == LaunchResult::NotInstalled) showMessage(result.message);
    else if (result.kind == LaunchResult::Failed) showError(result.message);
}

// The configurator edits the same mirkal.ini as this window reads.
void TChartForm::OptionsButtonClick() { StartCompanion(ConfiguratorProgram(homeDirectory_)); }

void TChartForm::RunDastrelClick() { StartCompanion(DastrelProgram()); }

void TChartForm::cbCursorClick() {
    Chart->SetCursorActive(cbCursor->isChecked());
    if (!cbCursor->isChecked()) {
        lbTranMarker->setText(QString());
        lbTimeMarker->setText(QString());
    }
}

void TChartForm::ctMarkerChange(double x, double y) {
    if (!Chart->CursorActive()) return;
    lbTranMarker->setText(QString::fromStdString(FloorText(y)));
    lbTimeMarker->setText(DateTimeLabel(x));
}

void TChartForm::RangeLineDragged(int id, double value) {
    switch (id) {
    case TRChart::ctStartTime: lbStartTime->setText(DateTimeLabel(value)); return;
    case TRChart::ctEndTime: lbEndTime->setText(DateTimeLabel(value)); return;
    case TRChart::ctTranLow: lbTranLow->setText(QString::fromStdString(FloorText(value))); break;
    case TRChart::ctTranHigh: lbTranHigh->setText(QString::fromStdString(FloorText(value))); break;
    }
    lbTranDiff->setText(QString::fromStdString(DifferenceText(Chart->RangeLineValue(TRChart::ctTranLow),
                                                              Chart->RangeLineValue(TRChart::ctTranHigh))));
}

void TChartForm::SyncSeriesList() {
    syncingSeriesList_ = true;
    for (int i = 0; i < clbTrans->count(); ++i)
        clbTrans->item(i)->setCheckState(Chart->SeriesActive(std::size_t(i)) ? Qt::Checked : Qt::Unchecked);
    syncingSeriesList_ = false;
}

void TChartForm::SeriesListItemChanged(QListWidgetItem* item) {
    if (syncingSeriesList_) return;
    Chart->SetSeriesActive(std::size_t(clbTrans->row(item)), item->checkState() == Qt::Checked);
    Chart->Repaint();
}

} // namespace mirkal::viewer
