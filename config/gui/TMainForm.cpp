#include "TMainForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <mutex>
#include <thread>

#include "DateTime.h"
#include "EightBitText.h"
#include "DatabaseTreeModel.h"
#include "CommonSettingsPage.h"
#include "ErrorLogPage.h"
#include "ServiceBar.h"
#include "Glyphs.h"
#include "IntervalTable.h"
#include "MainFormTexts.h"
#include "SettingsKeys.h"
#include "SystemdUnit.h"
#include "TimeWindow.h"
#include "ValueEncoding.h"

namespace mirkal::config {
namespace {

QString Q(const std::string& text) { return FromSettingsText(text); }
std::string S(const QString& text) { return ToSettingsText(text); }


// Screen readers say the name; a control without a caption of its own gets
// the text of its label or hint.
template <typename W>
W* Named(W* widget, const QString& name) {
    widget->setAccessibleName(name);
    return widget;
}

QLineEdit* TimeField(const QString& name, const QString& label, QWidget* parent) {
    auto* field = Named(new QLineEdit(parent), label);
    field->setObjectName(name);
    // Hours in one or two digits, two for the minutes; blanks show as "_".
    field->setInputMask("90:00;_");
    field->setMaximumWidth(60);
    return field;
}

} // namespace

TMainForm::TMainForm(MainFormServices services, QWidget* parent)
    : QMainWindow(parent),
      services_(std::move(services)),
      prompter_(*services_.prompter),
      panel_(*services_.service, services_.wait),
      model_(new DatabaseTreeModel(config_.tree, this)),
      errorLog_(new ErrorLogPage(services_.homeDirectory + std::string(keys::kErrorLogFileName), *services_.clock,
                                 prompter_, this)) {
    setWindowTitle(kApplicationTitle);
    setObjectName("MainForm");
    CreateMenu();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 2, 4, 4);
    serviceBar_ = new ServiceBar(panel_, prompter_, services_.openHelp, central);
    layout->addWidget(serviceBar_);
    OptionsTabs = new QTabWidget(central);
    OptionsTabs->setObjectName("OptionsTabs");
    commonPage_ = new CommonSettingsPage(prompter_, this);
    TabCommon = commonPage_;
    TabDatabases = CreateDatabasesPage();
    TabErrLog = errorLog_;
    OptionsTabs->addTab(TabCommon, "Common");
    OptionsTabs->addTab(TabDatabases, "Databases");
    OptionsTabs->addTab(TabErrLog, "Error log");
    OptionsTabs->setCurrentWidget(TabDatabases);
    layout->addWidget(OptionsTabs, 1);
    layout->addWidget(CreateBottomBar());
    setCentralWidget(central);

    // The clock and the error-log watch run for the window's lifetime.
    TM = new QTimer(this);
    TM->setInterval(1000);
    connect(TM, &QTimer::timeout, this, &TMainForm::TMTimer);
    LogTimer = new QTimer(this);
    LogTimer->setInterval(5000);
    connect(LogTimer, &QTimer::timeout, this, &TMainForm::LogTimerTimer);
    connect(OptionsTabs, &QTabWidget::currentChanged, this, [this] { OptionsTabsChange(); });

    // The connection check runs on a thread of its own; the window looks
    // for its answer and gives up at the connect limit or on Cancel.
    bCancelCheck = Named(new QPushButton("Cancel", this), "Cancel connection check");
    bCancelCheck->setObjectName("bCancelCheck");
    bCancelCheck->setToolTip("Stop waiting for the connection check");
    bCancelCheck->setVisible(false);
    statusBar()->addPermanentWidget(bCancelCheck);
    connect(bCancelCheck, &QPushButton::clicked, this, &TMainForm::CancelCheck);
    checkPoll_ = new QTimer(this);
    checkPoll_->setInterval(50);
    connect(checkPoll_, &QTimer::timeout, this, &TMainForm::PollCheck);
    checkLimit_ = new QTimer(this);
    checkLimit_->setSingleShot(true);
    connect(checkLimit_, &QTimer::timeout, this, &TMainForm::CheckTimedOut);

    resize(632, 404 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
    TM->start();
    LogTimer->start();
}

TMainForm::~TMainForm() = default;

std::string TMainForm::SettingsPath() const { return services_.homeDirectory + std::string(keys::kSettingsFileName); }

// ---------------------------------------------------------------- layout

void TMainForm::CreateMenu() {
    QMenu* help = menuBar()->addMenu("Help");
    help->setObjectName("Help1");
    QAction* using1 = help->addAction("Using Mirkal");
    using1->setObjectName("UsingMirkal1");
    connect(using1, &QAction::triggered, this, [this] { services_.openHelp(); });
    QAction* contact = help->addAction("Contact us");
    contact->setObjectName("Contactus1");
    connect(contact, &QAction::triggered, this, [this] { services_.openContact(); });
    help->addSeparator();
    QAction* about = help->addAction("About");
    about->setObjectName("About1");
    connect(about, &QAction::triggered, this, [this] { services_.showAbout(); });
}

QWidget* TMainForm::CreateDatabasesPage() {
    auto* page = new QWidget(this);
    page->setObjectName("TabDatabases");
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    // The user moves the border when long paths are cut.
    auto* splitter = new QSplitter(Qt::Horizontal, page);
    splitter->setObjectName("DatabasesSplitter");
    splitter->setChildrenCollapsible(false);
    pageLayout->addWidget(splitter);
    auto* treeSide = new QWidget(splitter);
    auto* row = new QHBoxLayout(treeSide);
    row->setContentsMargins(0, 0, 0, 0);

    auto* treeBar = new QVBoxLayout;
    bAddServer = GlyphButton(Glyph::AddServer, "Add server", page);
    bRemoveServer = GlyphButton(Glyph::RemoveServer, "Remove server from list", page);
    bAddDB = GlyphButton(Glyph::AddDatabase, "Add database", page);
    bRemoveDB = GlyphButton(Glyph::RemoveDatabase, "Remove database from list", page);
    bAddServer->setObjectName("bAddServer");
    bRemoveServer->setObjectName("bRemoveServer");
    bAddDB->setObjectName("bAddDB");
    bRemoveDB->setObjectName("bRemoveDB");
    for (QToolButton* b : {bAddServer, bRemoveServer, bAddDB, bRemoveDB}) treeBar->addWidget(b);
    treeBar->addStretch(1);
    row->addLayout(treeBar);

    tvDatabases = Named(new QTreeView(page), "Servers and databases");
    tvDatabases->setObjectName("tvDatabases");
    tvDatabases->setHeaderHidden(true);
    tvDatabases->setModel(model_);
    tvDatabases->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    tvDatabases->setContextMenuPolicy(Qt::ActionsContextMenu);
    row->addWidget(tvDatabases, 1);
    auto addMenuItem = [this](const QString& caption, void (TMainForm::*handler)()) {
        auto* action = new QAction(caption, tvDatabases);
        connect(action, &QAction::triggered, this, handler);
        tvDatabases->addAction(action);
    };
    addMenuItem("Add Server", &TMainForm::bAddServerClick);
    addMenuItem("Add Database", &TMainForm::bAddDBClick);
    auto* separator = new QAction(tvDatabases);
    separator->setSeparator(true);
    tvDatabases->addAction(separator);
    addMenuItem("Remove Database", &TMainForm::bRemoveDBClick);
    addMenuItem("Remove Server", &TMainForm::bRemoveServerClick);

    auto* rightSide = new QWidget(splitter);
    auto* right = new QVBoxLayout(rightSide);
    right->setContentsMargins(0, 0, 0, 0);
    auto* info = new QGroupBox("Transaction info", page);
    auto* grid = new QGridLayout(info);
    grid->addWidget(new QLabel("Get statistics method", info), 0, 0);
    cbStatMethod = Named(new QComboBox(info), "Get statistics method");
    cbStatMethod->setObjectName("cbStatMethod");
    cbStatMethod->addItems({"Services API", "Firebird - isc_database_info", "InterBase 7.x - temp sys tables"});
    cbStatMethod->setCurrentIndex(0);
    bCheckDB = GlyphButton(Glyph::Check, "Check server or database connection", info);
    bCheckDB->setObjectName("bCheckDB");
    auto* methodRow = new QHBoxLayout;
    methodRow->addWidget(cbStatMethod, 1);
    methodRow->addWidget(bCheckDB);
    grid->addLayout(methodRow, 0, 1, 1, 3);

    grid->addWidget(new QLabel("Check interval", info), 1, 0);
    cbInterval = Named(new QComboBox(info), "Check interval");
    cbInterval->setObjectName("cbInterval");
    cbInterval->setEditable(true);
    cbInterval->setInsertPolicy(QComboBox::NoInsert);
    for (const auto& entry : kIntervalTable) cbInterval->addItem(QString::fromUtf8(entry.caption.data(), entry.caption.size()));
    cbInterval->setCurrentIndex(-1);
    cbInterval->setEditText("1 minute");
    grid->addWidget(cbInterval, 1, 1);
    cbRoundTime = new QCheckBox("Start at round time", info);
    cbRoundTime->setObjectName("cbRoundTime");
    cbRoundTime->setEnabled(false);
    cbRoundTime->setVisible(false);
    grid->addWidget(cbRoundTime, 1, 2, 1, 2);
    lbTime = Named(new QLabel("00:00:00", info), "Current time");
    lbTime->setObjectName("lbTime");
    QFont bold = lbTime->font();
    bold.setBold(true);
    lbTime->setFont(bold);
    grid->addWidget(lbTime, 2, 1);

    cbTimeLimit = new QCheckBox("Use time interval", info);
    cbTimeLimit->setObjectName("cbTimeLimit");
    grid->addWidget(cbTimeLimit, 3, 0);
    meStart = TimeField("meStart", "Start time", info);
    meEnd = TimeField("meEnd", "End time", info);
    meStart->setText("08:00");
    meEnd->setText("18:00");
    auto* times = new QHBoxLayout;
    times->addWidget(new QLabel("Start time", info));
    times->addWidget(meStart);
    times->addSpacing(12);
    times->addWidget(new QLabel("End time", info));
    times->addWidget(meEnd);
    times->addStretch(1);
    grid->addLayout(times, 3, 1, 1, 3);
    SetTimeFieldsEnabled(false);

    cbEnable = new QCheckBox("Enabled", info);
    cbEnable->setObjectName("cbEnable");
    cbEnable->setFont(bold);
    grid->addWidget(cbEnable, 4, 0);
    grid->addWidget(new QLabel("User name", info), 5, 0);
    edUser = Named(new QLineEdit("SYSDBA", info), "User name");
    edUser->setObjectName("edUser");
    grid->addWidget(edUser, 5, 1);
    grid->addWidget(new QLabel("Password", info), 6, 0);
    edPassword = Named(new QLineEdit(info), "Password");
    edPassword->setObjectName("edPassword");
    // Shown masked only; the real text never appears on screen.
    edPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(edPassword, 6, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(7, 1);
    right->addWidget(info, 1);

    // Kept for its look; nothing reads it and none of it is saved.
    gbFullStatistics = new QGroupBox("Full statistics", page);
    gbFullStatistics->setObjectName("gbFullStatistics");
    auto* full = new QHBoxLayout(gbFullStatistics);
    full->addWidget(new QCheckBox("Get full statistics", gbFullStatistics));
    auto* fullInterval = Named(new QComboBox(gbFullStatistics), "Full statistics interval");
    fullInterval->addItems({"10 minutes", "20 minutes", "30 minutes", "1 hour", "2 hours", "3 hours", "4 hours",
                            "5 hours", "6 hours", "7 hours", "8 hours"});
    full->addWidget(fullInterval);
    auto* recordVersions = new QCheckBox("Include record version info", gbFullStatistics);
    recordVersions->setChecked(true);
    full->addWidget(recordVersions);
    gbFullStatistics->setEnabled(false);
    gbFullStatistics->setVisible(false);
    right->addWidget(gbFullStatistics);
    splitter->addWidget(treeSide);
    splitter->addWidget(rightSide);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);

    connect(bAddServer, &QToolButton::clicked, this, &TMainForm::bAddServerClick);
    connect(bRemoveServer, &QToolButton::clicked, this, &TMainForm::bRemoveServerClick);
    connect(bAddDB, &QToolButton::clicked, this, &TMainForm::bAddDBClick);
    connect(bRemoveDB, &QToolButton::clicked, this, &TMainForm::bRemoveDBClick);
    connect(tvDatabases->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { CurrentNodeChanged(model_->NodeOf(current)); });
    connect(tvDatabases, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        // A click refills the panel, also on the node already selected.
        if (model_->NodeOf(index) == selected_) ShowNode(selected_);
    });
    connect(cbStatMethod, &QComboBox::activated, this, &TMainForm::cbStatMethodChange);
    connect(cbInterval, &QComboBox::currentIndexChanged, this, &TMainForm::cbIntervalChange);
    connect(cbInterval, &QComboBox::editTextChanged, this, &TMainForm::cbIntervalChange);
    connect(cbTimeLimit, &QCheckBox::clicked, this, &TMainForm::cbTimeLimitClick);
    connect(cbEnable, &QCheckBox::clicked, this, &TMainForm::cbEnableClick);
    connect(bCheckDB, &QToolButton::clicked, this, &TMainForm::bCheckDBClick);
    meStart->installEventFilter(this);
    meEnd->installEventFilter(this);
    return page;
}

QWidget* TMainForm::CreateBottomBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    SaveAllButton = new QPushButton("Save all info", bar);
    SaveAllButton->setObjectName("SaveAllButton");
    SaveButton = new QPushButton("Apply Changes", bar);
    SaveButton->setObjectName("SaveButton");
    row->addWidget(SaveAllButton);
    row->addStretch(1);
    row->addWidget(SaveButton);
    connect(SaveAllButton, &QPushButton::clicked, this, [this] { SaveAllClick(); });
    connect(SaveButton, &QPushButton::clicked, this, &TMainForm::SaveButtonClick);
    return bar;
}

// ---------------------------------------------------------------- start and close

void TMainForm::FormCreate() {
    // Time texts are "hh:mm:ss" whatever the locale (FormatTimeOfDay); the
    // error-log stamp was set when the page's watch was made.
    LoadSettings();
    serviceBar_->ShowInitialState();
    ShowNode(0);
}

void TMainForm::LoadSettings() {
    std::string error;
    const auto file = ProfileFile::Load(SettingsPath(), &error);
    if (!file) {
        // Shown empty, and never saved over: a save would lose what the file holds.
        settingsReadError_ = error;
        prompter_.Error(Q(error) + "\r\n" + kUnreadableSettingsNote);
    }
    Configuration loaded = LoadConfiguration(file ? *file : ProfileFile{});
    config_.common = loaded.common;
    config_.NewDatabasePassword = loaded.NewDatabasePassword;
    config_.ConnectTimeout = loaded.ConnectTimeout;
    commonPage_->Fill(config_.common);
    model_->Replace(std::move(loaded.tree));
    tvDatabases->expandAll();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Asked every time: the window keeps no record of unsaved changes.
    if (prompter_.Show(Prompter::Kind::Warning, Prompter::Buttons::OkCancel, kCloseQuestion))
        event->accept();
    else
        event->ignore();
}

// ---------------------------------------------------------------- tree

void TMainForm::CurrentNodeChanged(NodeId current) {
    if (changingTree_ || current == selected_) return;
    if (DBRecord* left = CurrentDBRecord()) {
        // A time field that cannot be stored keeps the selection where it
        // is, so nothing typed for this database is lost.
        if (const auto problem = PanelTimeProblem()) {
            // The view finishes its own click first; then the move is undone.
            QTimer::singleShot(0, this, [this] { SelectNode(selected_); });
            problem->field->setFocus();
            if (!fieldCheckPending_) {
                prompter_.Beep();
                prompter_.Error(problem->message);
            }
            return;
        }
        StorePanel(*left);
    }
    selected_ = current;
    ShowNode(selected_);
}

std::optional<TMainForm::TimeFieldProblem> TMainForm::PanelTimeProblem() const {
    for (QLineEdit* field : {meStart, meEnd}) {
        const std::string text = S(field->text());
        if (!FillsTimePattern(text)) return TimeFieldProblem{field, kInvalidInputValue};
        if (!ParsePanelTime(text)) return TimeFieldProblem{field, Q(InvalidTimeMessage(text))};
    }
    return std::nullopt;
}

void TMainForm::SelectNode(NodeId node) {
    tvDatabases->setCurrentIndex(model_->IndexOf(node));
}

DBRecord* TMainForm::CurrentDBRecord() { return config_.tree.Record(selected_); }

void TMainForm::bAddServerClick() {
    const auto answer = prompter_.AskText("Add server name", "Server name");
    if (!answer || answer->isEmpty()) return;
    if (NodeId existing = config_.tree.FindServerNode(S(*answer))) {
        prompter_.Show(Prompter::Kind::Information, Prompter::Buttons::Ok, kAlreadyExist);
        SelectNode(existing);
        return;
    }
    model_->AddServer(S(*answer));
}

void TMainForm::bAddDBClick() {
    if (!selected_) {
        prompter_.Error(kNoServerSelected);
        return;
    }
    const NodeId server = config_.tree.ServerOf(selected_);
    const auto answer = prompter_.AskText("Add database name", "DB name");
    if (!answer || answer->isEmpty()) return;
    const auto start = TimeFieldValue(meStart);
    if (!start) return;
    const auto end = TimeFieldValue(meEnd);
    if (!end) return;
    model_->AddDatabase(server, NewDatabaseRecord(S(*answer), config_.tree.Node(server)->caption, *start, *end,
                                                  config_.NewDatabasePassword));
    tvDatabases->expand(model_->IndexOf(server));
}

void TMainForm::bRemoveDBClick() {
    const DBRecord* record = CurrentDBRecord();
    if (!record) return;
    const QString question = "Do you want to remove database \r\n" + Q(record->DatabaseName) + "\r\n from monitoring?";
    if (!prompter_.Show(Prompter::Kind::Confirmation, Prompter::Buttons::YesNo, question)) return;
    RemoveNode(selected_);
}

void TMainForm::bRemoveServerClick() {
    if (!selected_) {
        prompter_.Error(kNoServerSelected);
        return;
    }
    const NodeId server = config_.tree.ServerOf(selected_);
    const QString question =
        "Do you want to remove server " + Q(config_.tree.Node(server)->caption) + " and all its databases from monitoring?";
    if (!prompter_.Show(Prompter::Kind::Confirmation, Prompter::Buttons::YesNo, question)) return;
    RemoveNode(server);
}

void TMainForm::tvDatabasesEdited(NodeId node, const QString& caption) { model_->Rename(node, S(caption)); }

void TMainForm::RemoveNode(NodeId node) {
    // Nothing is selected afterwards; what the panel held for the removed
    // database goes with it, so the selection is cleared without a store.
    changingTree_ = true;
    tvDatabases->selectionModel()->clear();
    selected_ = 0;
    model_->Remove(node);
    changingTree_ = false;
    ShowNode(0);
}

// ---------------------------------------------------------------- panel

void TMainForm::SetRecordControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{cbStatMethod, bCheckDB, cbInterval, cbEnable, cbTimeLimit, edUser,
                                                      edPassword})
        w->setEnabled(enabled);
    if (IsCheckRunning()) bCheckDB->setEnabled(false);
    if (!enabled) {
        cbRoundTime->setEnabled(false);
        SetTimeFieldsEnabled(false);
    }
}

void TMainForm::ShowNode(NodeId node) {
    const DBRecord* record = config_.tree.Record(node);
    // Edits made while no database is selected would be stored nowhere, so
    // the record's controls are only open on a database.
    SetRecordControlsEnabled(record != nullptr);
    if (record) FillPanel(*record);
}

int TMainForm::IntervalPosition() const {
    // Typed text that names no item selects nothing.
    return cbInterval->findText(cbInterval->currentText(), Qt::MatchExactly);
}

void TMainForm::SetTimeFieldsEnabled(bool enabled) {
    for (QLineEdit* field : {meStart, meEnd}) {
        field->setEnabled(enabled);
        QFont font = field->font();
        font.setBold(enabled);
        field->setFont(font);
    }
}

void TMainForm::FillPanel(const DBRecord& record) {
    {
        QSignalBlocker methodBlock(cbStatMethod);
        QSignalBlocker intervalBlock(cbInterval);
        // An unknown method shows as no item and is kept as it is.
        cbStatMethod->setCurrentIndex(record.AccessMethod >= 0 && record.AccessMethod < cbStatMethod->count()
                                          ? record.AccessMethod
                                          : -1);
        cbInterval->setCurrentIndex(IntervalToIndex(record.LogInterval));
    }
    cbRoundTime->setEnabled(RoundTimeAllowed(IntervalPosition()));
    cbRoundTime->setChecked(record.RoundTime);
    const bool useTimeLimit = record.UseTimeLimit;
    const bool enabled = record.Enabled;
    const std::string userName = record.UserName;
    const std::string password = record.Password;
    SetTimeFieldsEnabled(cbTimeLimit->isChecked());
    if (cbTimeLimit->isChecked() != useTimeLimit) {
        cbTimeLimit->setChecked(useTimeLimit);
        cbTimeLimitClick();
    }
    meStart->setText(Q(PanelTimeText(record.StartTime)));
    meEnd->setText(Q(PanelTimeText(record.EndTime)));
    lastGoodTime_[meStart] = meStart->text();
    lastGoodTime_[meEnd] = meEnd->text();
    if (cbEnable->isChecked() != enabled) {
        cbEnable->setChecked(enabled);
        cbEnableClick();
    }
    edUser->setText(Q(userName));
    edPassword->setText(Q(password));
}

bool TMainForm::StorePanel(DBRecord& record) {
    record.UseTimeLimit = cbTimeLimit->isChecked();
    // A time that does not parse stops here; what came before stays stored.
    const auto start = TimeFieldValue(meStart);
    if (!start) return false;
    record.StartTime = *start;
    const auto end = TimeFieldValue(meEnd);
    if (!end) return false;
    record.EndTime = *end;
    if (cbStatMethod->currentIndex() >= 0) record.AccessMethod = cbStatMethod->currentIndex();
    record.LogInterval = IndexToInterval(IntervalPosition());
    record.RoundTime = cbRoundTime->isChecked();
    record.Enabled = cbEnable->isChecked();
    record.UserName = S(edUser->text());
    record.Password = S(edPassword->text());
    return true;
}

std::optional<double> TMainForm::TimeFieldValue(QLineEdit* field) {
    const std::string text = S(field->text());
    const auto time = ParsePanelTime(text);
    if (!time) prompter_.Error(Q(InvalidTimeMessage(text)));
    return time;
}

void TMainForm::cbStatMethodChange() {
    if (DBRecord* record = CurrentDBRecord())
        if (cbStatMethod->currentIndex() >= 0) record->AccessMethod = cbStatMethod->currentIndex();
}

void TMainForm::cbIntervalChange() {
    const int position = IntervalPosition();
    cbRoundTime->setEnabled(RoundTimeAllowed(position));
    if (DBRecord* record = CurrentDBRecord()) record->LogInterval = IndexToInterval(position);
}

void TMainForm::cbTimeLimitClick() {
    SetTimeFieldsEnabled(cbTimeLimit->isChecked());
    if (DBRecord* record = CurrentDBRecord()) record->UseTimeLimit = cbTimeLimit->isChecked();
}

void TMainForm::cbEnableClick() {
    DBRecord* record = CurrentDBRecord();
    if (!record) return;
    // Unless the collector samples every enabled database, it monitors one:
    // enabling this one disables all others.
    if (cbEnable->isChecked() && !commonPage_->SampleAllDatabases())
        config_.tree.EnableOnly(selected_);
    else
        record->Enabled = cbEnable->isChecked();
    model_->EnabledChanged();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != meStart && watched != meEnd) return QMainWindow::eventFilter(watched, event);
    auto* field = static_cast<QLineEdit*>(watched);
    switch (event->type()) {
    case QEvent::FocusIn:
        if (ParsePanelTime(S(field->text()))) lastGoodTime_[field] = field->text();
        break;
    case QEvent::KeyPress:
        // Escape abandons the edit, as the invalid-input message says.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            field->setText(lastGoodTime_[field]);
            return true;
        }
        break;
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window or a popup taking the focus is no leaving.
        if (!checkingTimeField_ && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            fieldCheckPending_ = true;
            QMetaObject::invokeMethod(this, [this, field] { TimeFieldLeft(field); }, Qt::QueuedConnection);
        }
        break;
    }
    default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::TimeFieldLeft(QLineEdit* field) {
    fieldCheckPending_ = false;
    checkingTimeField_ = true;
    if (!FillsTimePattern(S(field->text()))) {
        prompter_.Beep();
        field->setFocus();
        prompter_.Error(kInvalidInputValue);
    } else if (field == meStart) {
        meStartExit();
    } else {
        meEndExit();
    }
    checkingTimeField_ = false;
}

void TMainForm::meStartExit() { CheckTimeFields(meStart); }
void TMainForm::meEndExit() { CheckTimeFields(meEnd); }

void TMainForm::CheckTimeFields(QLineEdit* left) {
    const std::string leftText = S(left->text());
    switch (CheckTimeWindow(leftText, S(meStart->text()), S(meEnd->text()))) {
    case TimeWindowProblem::None: return;
    case TimeWindowProblem::EndBeforeStart: prompter_.Error(QString::fromUtf8(kEndBeforeStartMessage.data())); return;
    case TimeWindowProblem::LeftFieldInvalid:
        left->setFocus();
        prompter_.Error(Q(InvalidTimeMessage(leftText)));
        return;
    case TimeWindowProblem::EndInvalid:
        left->setFocus();
        prompter_.Error(Q(InvalidTimeMessage(S(meEnd->text()))));
        return;
    case TimeWindowProblem::StartInvalid:
        left->setFocus();
        prompter_.Error(Q(InvalidTimeMessage(S(meStart->text()))));
        return;
    }
}

// ---------------------------------------------------------------- save

bool TMainForm::SaveAllClick() {
    if (settingsReadError_) {
        prompter_.Error(Q(*settingsReadError_) + "\r\n" + kUnreadableSettingsNote);
        return false;
    }
    if (DBRecord* record = CurrentDBRecord())
        if (!StorePanel(*record)) return false;
    const CommonPage common = commonPage_->Values();
    if (auto error = SaveConfiguration(SettingsPath(), common, config_.tree)) {
        prompter_.Error(Q(*error));
        return false;
    }
    config_.common = common;
    statusBar()->showMessage("Saved to " + Q(SettingsPath()));
    return true;
}

void TMainForm::SaveButtonClick() {
    if (!SaveAllClick()) return;
    serviceBar_->OfferRestart();
}

// ---------------------------------------------------------------- connection check

// What the check's thread hands back. The thread keeps it alive, so a check
// the window gave up on ends harmlessly.
struct TMainForm::PendingCheck {
    std::mutex mutex;
    bool done = false;
    std::optional<DatabaseInfo> info;
    std::string error;
};

void TMainForm::bCheckDBClick() {
    DBRecord* record = CurrentDBRecord();
    if (!record || IsCheckRunning()) return;
    if (edUser->text().isEmpty() || edPassword->text().isEmpty()) {
        prompter_.Information(kMissingCredentialsMessage);
        (edUser->text().isEmpty() ? edUser : edPassword)->setFocus();
        return;
    }
    const ConnectionSettings connection{record->ServerName, record->DatabaseName, S(edUser->text()),
                                        S(edPassword->text())};
    const int limit = config_.ConnectTimeout > 0 ? config_.ConnectTimeout : CommonSettings{}.ConnectTimeout;
    check_ = std::make_shared<PendingCheck>();
    checkNode_ = selected_;
    std::thread([reader = services_.infoReader, connection, limit, check = check_] {
        std::string error;
        auto info = reader->Read(connection, limit, error);
        const std::lock_guard lock(check->mutex);
        check->info = std::move(info);
        check->error = std::move(error);
        check->done = true;
    }).detach();
    bCheckDB->setEnabled(false);
    bCancelCheck->setVisible(true);
    statusBar()->showMessage("Checking the connection to " + Q(connection.ConnectionString()) + " ...");
    checkPoll_->start();
    // A little beyond the attach's own limit, so the client's message wins
    // when it gives up in time.
    checkLimitSeconds_ = limit;
    checkLimit_->start((limit + 1) * 1000);
}

bool TMainForm::IsCheckRunning() const { return check_ != nullptr; }

void TMainForm::EndCheck(const QString& status) {
    check_.reset();
    checkPoll_->stop();
    checkLimit_->stop();
    bCancelCheck->setVisible(false);
    bCheckDB->setEnabled(CurrentDBRecord() != nullptr);
    statusBar()->showMessage(status);
}

void TMainForm::CancelCheck() {
    if (IsCheckRunning()) EndCheck("Connection check cancelled");
}

void TMainForm::CheckTimedOut() {
    if (!IsCheckRunning()) return;
    const int limit = checkLimitSeconds_;
    EndCheck(QString());
    prompter_.Show(Prompter::Kind::Plain, Prompter::Buttons::Ok,
                   "Error The server did not answer within " + QString::number(limit) + " seconds");
}

void TMainForm::PollCheck() {
    if (!IsCheckRunning()) return;
    std::optional<DatabaseInfo> info;
    std::string error;
    {
        const std::lock_guard lock(check_->mutex);
        if (!check_->done) return;
        info = std::move(check_->info);
        error = std::move(check_->error);
    }
    const NodeId checked = checkNode_;
    EndCheck(QString());
    if (!info) {
        prompter_.Show(Prompter::Kind::Plain, Prompter::Buttons::Ok, "Error " + Q(error));
        return;
    }
    const ConnectionReport report = BuildConnectionReport(*info);
    if (selected_ == checked) cbStatMethod->setCurrentIndex(report.accessMethod);
    prompter_.Information(Q(report.text));
    // The database may have gone while the box was open: look it up again.
    if (DBRecord* record = config_.tree.Record(checked)) record->AccessMethod = report.accessMethod;
}

// ---------------------------------------------------------------- service bar

void TMainForm::TMTimer() { lbTime->setText(Q(FormatTimeOfDay(TimeOfDay(services_.clock->Now())))); }

// ---------------------------------------------------------------- error log

bool TMainForm::IsErrorTabHighlighted() const { return errorTabHighlighted_; }

void TMainForm::SetErrorTabHighlighted(bool highlighted) {
    errorTabHighlighted_ = highlighted;
    const int index = OptionsTabs->indexOf(TabErrLog);
    OptionsTabs->tabBar()->setTabTextColor(index, highlighted ? QColor(200, 0, 0) : QColor());
    OptionsTabs->setTabIcon(index, highlighted ? GlyphIcon(Glyph::Stop) : QIcon());
}

void TMainForm::OptionsTabsChange() {
    if (OptionsTabs->currentWidget() != TabErrLog) {
        // The text is held only while the page is shown.
        errorLog_->Clear();
        return;
    }
    SetErrorTabHighlighted(false);
    errorLog_->Load();
}

void TMainForm::LogTimerTimer() {
    if (!errorLog_->LogChanged()) return;
    if (OptionsTabs->currentWidget() == TabErrLog)
        OptionsTabsChange();
    else
        SetErrorTabHighlighted(true);
}

} // namespace mirkal::config
