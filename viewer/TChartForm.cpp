#include "TChartForm.h"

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
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "AboutBox.h"
#include "CompanionLauncher.h"
#include "DateTime.h"
#include "HelpLinks.h"
#include "ProfileFile.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TRChart.h"
#include "TransactionLogLoader.h"
#include "ViewMath.h"

namespace mirkal::viewer {

namespace {

const QString kApplicationTitle = QStringLiteral("MirkalView");
constexpr QChar kSeparator = QLatin1Char('/');

QString WithSeparator(QString directory) {
    if (!directory.endsWith(kSeparator)) directory += kSeparator;
    return directory;
}

// Tool button pictures drawn at run time: a glyph on a coloured tile.
QIcon ToolIcon(const QString& glyph, const QColor& colour) {
    QPixmap picture(24, 24);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(140));
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 4, 4);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(glyph.size() > 2 ? 9 : 13);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, glyph);
    return QIcon(picture);
}

QIcon SwatchIcon(const QColor& colour) {
    QPixmap picture(16, 16);
    picture.fill(colour);
    return QIcon(picture);
}

double NowAsDateTime() {
    const QDateTime now = QDateTime::currentDateTime();
    LocalDateTime t;
    t.year = now.date().year();
    t.month = now.date().month();
    t.day = now.date().day();
    t.hour = now.time().hour();
    t.minute = now.time().minute();
    t.second = now.time().second();
    return ToDateTimeValue(t);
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
    splitter->setSizes({153, 479});

    auto* centre = new QWidget(this);
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(splitter, 1);
    layout->addWidget(BuildBottomPanel());
    setCentralWidget(centre);

    connect(Chart, &TRChart::rangeLineDragged, this, &TChartForm::RangeLineDragged);
    connect(Chart, &TRChart::cursorChanged, this, &TChartForm::ctMarkerChange);

    FormCreate(settingsDirectory, logDirectory);
}

void TChartForm::FormCreate(const QString& settingsDirectory, const QString& logDirectory) {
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
        // Qt shows an action's text as its hint when it has none, so a button
        // without a hint gets no text either.
        auto* a = new QAction(icon, hint, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        return a;
    };
    QStyle* s = style();
    tbtnReload = action("tbtnReload", QStringLiteral("Reload current log file"), s->standardIcon(QStyle::SP_BrowserReload));
    tbtnChangeDir = action("tbtnChangeDir", QStringLiteral("Open directory with Mirkal log files"),
                           s->standardIcon(QStyle::SP_DirOpenIcon));
    tbtnRelative = action("tbtnRelative", QStringLiteral("Relative (oldest)"), ToolIcon(QStringLiteral("R"), QColor(50, 101, 101)));
    tbtnAbs = action("tbtnAbs", QString(), ToolIcon(QStringLiteral("A"), QColor(50, 101, 101)));
    tbtnAutoMin = action("tbtnAutoMin", QStringLiteral("Automatic mimimum"), ToolIcon(QStringLiteral("M"), QColor(50, 101, 101)));
    tbtnFull = action("tbtnFull", QStringLiteral("Main transaction data"), ToolIcon(QStringLiteral("T"), QColor(107, 107, 182)));
    tbtnDynamic = action("tbtnDynamic", QStringLiteral("Next dynamic graph"), ToolIcon(QStringLiteral("\u0394"), QColor(200, 170, 0)));
    tbtnRAMin = action("tbtnRAMin", QStringLiteral("Real Active absolute/relative view"), ToolIcon(QStringLiteral("0"), QColor(255, 128, 0)));
    tbtnZoomIn = action("tbtnZoomIn", QStringLiteral("Zoom In"), ToolIcon(QStringLiteral("+"), QColor(90, 90, 90)));
    tbtnZoomOut = action("tbtnZoomOut", QStringLiteral("Zoom Out"), ToolIcon(QStringLiteral("\u2212"), QColor(90, 90, 90)));
    tbtnReset = action("tbtnReset", QStringLiteral("Reset zoom"), ToolIcon(QStringLiteral("1:1"), QColor(90, 90, 90)));
    PrintButton = action("PrintButton", QStringLiteral("Print preview"), ToolIcon(QStringLiteral("P"), QColor(60, 60, 140)));
    OptionsButton = action("OptionsButton", QStringLiteral("Options"), ToolIcon(QStringLiteral("O"), QColor(128, 0, 0)));
    RunDastrel = action("RunDastrel", QStringLiteral("Run Dastrel"), ToolIcon(QStringLiteral("D"), QColor(0, 110, 160)));
    HelpButton = action("HelpButton", QStringLiteral("Help"), ToolIcon(QStringLiteral("?"), QColor(0, 90, 170)));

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

    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    item(file, "mChangeLogDir", QStringLiteral("Change log directory"), [this] { tbtnChangeDirClick(); });
    file->addSeparator();
    // Bound like the reload button's "Reload current log file".
    item(file, "Rereadcurrentlog1", QStringLiteral("Re-read current log"), [this] { FileListClick(); });
    item(file, "Reloadfilelist1", QStringLiteral("Refresg log list"), [this] { FillFileList(); });
    file->addSeparator();
    item(file, "mExit", QStringLiteral("Exit"), [this] { close(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("mHelp"));
    item(help, "Contactus2", QStringLiteral("Contact us"), [] { about::OpenContactMail(); });
    item(help, "UsingMirkal1", QStringLiteral("Using Mirkal"), [] { about::OpenHelpPage(); });
    help->addSeparator();
    item(help, "mAbout", QStringLiteral("About"), showAbout);

    auto* refreshMenu = new QMenu(this);
    refreshMenu->setObjectName(QStringLiteral("RefreshMenu"));
    item(refreshMenu, "Reloadcurrentlogfile1", QStringLiteral("Reload current log file"), [this] { FileListClick(); });
    item(refreshMenu, "Refreshlogfilelist1", QStringLiteral("Refresh log file list"), [this] { FillFileList(); });
    tbtnReload->setMenu(refreshMenu);

    auto* aboutMenu = new QMenu(this);
    aboutMenu->setObjectName(QStringLiteral("AboutMenu"));
    item(aboutMenu, "Contactus1", QStringLiteral("Contact us"), [] { about::OpenContactMail(); });
    item(aboutMenu, "A1", QStringLiteral("Using Mirkal"), [] { about::OpenHelpPage(); });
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

    FileList = new QListWidget(panel);
    FileList->setObjectName(QStringLiteral("FileList"));
    FileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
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
    connect(FileList, &QListWidget::itemSelectionChanged, this, &TChartForm::FileListClick);

    clbTrans = new QListWidget(panel);
    clbTrans->setObjectName(QStringLiteral("clbTrans"));
    clbTrans->setFixedHeight(149);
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
    FileList->blockSignals(true);
    FileList->clear();
    // Every kind of entry, directories too; sorted without regard to case
    // so one database's days stand in date order.
    QStringList names = QDir(dataDirectory_).entryList({QStringLiteral("*.") + logExtension_},
                                                       QDir::AllEntries | QDir::Hidden | QDir::System |
                                                           QDir::NoDotAndDotDot,
                                                       QDir::Name | QDir::IgnoreCase);
    FileList->addItems(names);
    FileList->blockSignals(false);
}

OffsetMode TChartForm::CurrentMode() const {
    if (tbtnRelative->isChecked()) return OffsetMode::Relative;
    if (tbtnAbs->isChecked()) return OffsetMode::Absolute;
    return OffsetMode::AutomaticMinimum;
}

void TChartForm::ShowFailure(const QString& message) {
    showError(message.endsWith('.') ? message : message + '.');
}

void TChartForm::FileListClick() {
    std::vector<std::string> paths;
    for (int row = 0; row < FileList->count(); ++row)
        if (FileList->item(row)->isSelected()) paths.push_back((dataDirectory_ + FileList->item(row)->text()).toStdString());

    const OffsetMode mode = CurrentMode();
    auto data = std::make_shared<ChartData>();
    const LoadOutcome outcome = TransactionLogLoader(mode).Load(paths, *data);
    Chart->SetData(data, mode);
    if (outcome.nextMove) lbNext->setText(QString::number(*outcome.nextMove));
    Chart->Repaint();
    if (outcome.error) {
        // The points read so far stay; the range lines and their labels keep their values.
        ShowFailure(QString::fromStdString(*outcome.error));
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

void TChartForm::setRelativeExecute() { FileListClick(); }

void TChartForm::setAbsExecute() { FileListClick(); }

void TChartForm::setAutoMinExecute() {
    FileListClick();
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
    connect(&preview, &QPrintPreviewDialog::paintRequested, Chart, &TRChart::PrintTo);
    preview.exec();
}

void TChartForm::StartCompanion(const CompanionProgram& program) {
    const LaunchResult result = LaunchCompanion(program);
    if (result.kind == LaunchResult::NotInstalled) showMessage(result.message);
    else if (result.kind == LaunchResult::Failed) showError(result.message);
}

void TChartForm::OptionsButtonClick() { StartCompanion(ConfiguratorProgram()); }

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
