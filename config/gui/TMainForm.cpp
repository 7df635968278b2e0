#include "TMainForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCollator>
#include <QComboBox>
#include <QFocusEvent>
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
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "DateTime.h"
#include "EnabledDatabaseDelegate.h"
#include "Glyphs.h"
#include "IntervalTable.h"
#include "MainFormTexts.h"
#include "SettingsKeys.h"
#include "TimeWindow.h"
#include "ValueEncoding.h"

namespace mirkal::config {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

constexpr int kNodeRole = Qt::UserRole + 1;

QToolButton* GlyphButton(Glyph glyph, const QString& hint, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(GlyphIcon(glyph));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    return button;
}

QLineEdit* TimeField(const QString& name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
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
      logWatch_((services_.logDirectory.empty() ? services_.homeDirectory : services_.logDirectory) +
                    std::string(keys::kErrorLogFileName),
                *services_.clock) {
    setWindowTitle(kApplicationTitle);
    setObjectName("MainForm");
    CreateMenu();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->addWidget(CreateServiceBar());
    OptionsTabs = new QTabWidget(central);
    OptionsTabs->setObjectName("OptionsTabs");
    TabCommon = CreateCommonPage();
    TabDatabases = CreateDatabasesPage();
    TabErrLog = CreateErrorLogPage();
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

    resize(632, 404 + menuBar()->sizeHint().height());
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

QWidget* TMainForm::CreateServiceBar() {
    auto* bar = new QFrame(this);
    bar->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(new QLabel("Mirkal state: ", bar));
    lbService = new QLabel("not installed", bar);
    lbService->setObjectName("lbService");
    QFont bold = lbService->font();
    bold.setBold(true);
    lbService->setFont(bold);
    lbService->setMinimumWidth(90);
    row->addWidget(lbService);
    bStart = GlyphButton(Glyph::Start, "Start service", bar);
    bStop = GlyphButton(Glyph::Stop, "Stop service", bar);
    bPause = GlyphButton(Glyph::Pause, "Pause service", bar);
    bRestart = GlyphButton(Glyph::Restart, "Restart service", bar);
    HelpButton = GlyphButton(Glyph::Help, "Help", bar);
    bStart->setObjectName("bStart");
    bStop->setObjectName("bStop");
    bPause->setObjectName("bPause");
    bRestart->setObjectName("bRestart");
    HelpButton->setObjectName("HelpButton");
    for (QToolButton* b : {bStart, bStop, bPause, bRestart, HelpButton}) row->addWidget(b);
    // The look before the first refresh, kept when that refresh fails.
    bStop->setEnabled(false);
    bPause->setEnabled(false);
    bRestart->setEnabled(false);
    row->addStretch(1);
    row->addWidget(new QLabel("Start type", bar));
    cbMirkalStart = new QComboBox(bar);
    cbMirkalStart->setObjectName("cbMirkalStart");
    cbMirkalStart->addItems({"Automatic", "Manual"});
    cbMirkalStart->setCurrentIndex(0);
    row->addWidget(cbMirkalStart);
    btnSvcInst = new QPushButton("Uninstall", bar);
    btnSvcInst->setObjectName("btnSvcInst");
    row->addWidget(btnSvcInst);

    connect(bStart, &QToolButton::clicked, this, &TMainForm::bStartClick);
    connect(bStop, &QToolButton::clicked, this, &TMainForm::bStopClick);
    connect(bPause, &QToolButton::clicked, this, &TMainForm::bPauseClick);
    connect(bRestart, &QToolButton::clicked, this, &TMainForm::bRestartClick);
    connect(HelpButton, &QToolButton::clicked, this, [this] { services_.openHelp(); });
    connect(btnSvcInst, &QPushButton::clicked, this, &TMainForm::btnSvcInstClick);
    // Only the user's choices: a selection made from code calls no service.
    connect(cbMirkalStart, &QComboBox::activated, this, &TMainForm::cbMirkalStartChange);
    return bar;
}

QWidget* TMainForm::CreateCommonPage() {
    auto* page = new QWidget(this);
    page->setObjectName("TabCommon");
    auto* form = new QFormLayout(page);
    auto* pathRow = new QHBoxLayout;
    edDataPath = new QLineEdit(page);
    edDataPath->setObjectName("edDataPath");
    edDataPath->setToolTip("Path to store log files. If empty, current directory will be used");
    bChooseDir = new QToolButton(page);
    bChooseDir->setObjectName("bChooseDir");
    bChooseDir->setText("...");
    pathRow->addWidget(edDataPath, 1);
    pathRow->addWidget(bChooseDir);
    form->addRow("Data Path", pathRow);
    edLogExt = new QLineEdit(page);
    edLogExt->setObjectName("edLogExt");
    edLogExt->setMaximumWidth(80);
    form->addRow("Log file extention", edLogExt);
    cbKeepLogOpen = new QCheckBox("Keep log open", page);
    cbKeepLogOpen->setObjectName("cbKeepLogOpen");
    cbKeepLogOpen->setToolTip("If unchecked, log file will be reopened each time when statistics is written");
    form->addRow(QString(), cbKeepLogOpen);
    edMaxErrors = new QLineEdit("5", page);
    edMaxErrors->setObjectName("edMaxErrors");
    edMaxErrors->setMaximumWidth(80);
    edMaxErrors->setToolTip("Number of errors, when Pause on error applied");
    form->addRow("Error limit", edMaxErrors);
    edPauseOnError = new QLineEdit("600", page);
    edPauseOnError->setObjectName("edPauseOnError");
    edPauseOnError->setMaximumWidth(80);
    edPauseOnError->setToolTip("Delay in seconds when Error limit is reached");
    form->addRow("Pause on error", edPauseOnError);
    connect(bChooseDir, &QToolButton::clicked, this, &TMainForm::bChooseDirClick);
    return page;
}

QWidget* TMainForm::CreateDatabasesPage() {
    auto* page = new QWidget(this);
    page->setObjectName("TabDatabases");
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);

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

    tvDatabases = new QTreeWidget(page);
    tvDatabases->setObjectName("tvDatabases");
    tvDatabases->setHeaderHidden(true);
    tvDatabases->setColumnCount(1);
    tvDatabases->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    tvDatabases->setContextMenuPolicy(Qt::ActionsContextMenu);
    tvDatabases->setItemDelegate(new EnabledDatabaseDelegate(
        [this](const QModelIndex& index) {
            const DBRecord* record = config_.tree.Record(index.data(kNodeRole).toUInt());
            return record && record->Enabled;
        },
        tvDatabases));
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

    auto* right = new QVBoxLayout;
    auto* info = new QGroupBox("Transaction info", page);
    auto* grid = new QGridLayout(info);
    grid->addWidget(new QLabel("Get statistics method", info), 0, 0);
    cbStatMethod = new QComboBox(info);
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
    cbInterval = new QComboBox(info);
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
    lbTime = new QLabel("00:00:00", info);
    lbTime->setObjectName("lbTime");
    QFont bold = lbTime->font();
    bold.setBold(true);
    lbTime->setFont(bold);
    grid->addWidget(lbTime, 2, 1);

    cbTimeLimit = new QCheckBox("Use time interval", info);
    cbTimeLimit->setObjectName("cbTimeLimit");
    grid->addWidget(cbTimeLimit, 3, 0);
    meStart = TimeField("meStart", info);
    meEnd = TimeField("meEnd", info);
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
    edUser = new QLineEdit("SYSDBA", info);
    edUser->setObjectName("edUser");
    grid->addWidget(edUser, 5, 1);
    grid->addWidget(new QLabel("Password", info), 6, 0);
    edPassword = new QLineEdit(info);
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
    auto* fullInterval = new QComboBox(gbFullStatistics);
    fullInterval->addItems({"10 minutes", "20 minutes", "30 minutes", "1 hour", "2 hours", "3 hours", "4 hours",
                            "5 hours", "6 hours", "7 hours", "8 hours"});
    full->addWidget(fullInterval);
    auto* recordVersions = new QCheckBox("Include record version info", gbFullStatistics);
    recordVersions->setChecked(true);
    full->addWidget(recordVersions);
    gbFullStatistics->setEnabled(false);
    gbFullStatistics->setVisible(false);
    right->addWidget(gbFullStatistics);
    row->addLayout(right, 2);

    connect(bAddServer, &QToolButton::clicked, this, &TMainForm::bAddServerClick);
    connect(bRemoveServer, &QToolButton::clicked, this, &TMainForm::bRemoveServerClick);
    connect(bAddDB, &QToolButton::clicked, this, &TMainForm::bAddDBClick);
    connect(bRemoveDB, &QToolButton::clicked, this, &TMainForm::bRemoveDBClick);
    connect(tvDatabases, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { CurrentItemChanged(current); });
    connect(tvDatabases, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // A click refills the panel, also on the node already selected.
        if (!rebuilding_ && NodeOf(item) == selected_) ShowNode(selected_);
    });
    connect(tvDatabases, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (rebuilding_) return;
        tvDatabasesEdited(NodeOf(item), item->text(0));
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

QWidget* TMainForm::CreateErrorLogPage() {
    auto* page = new QWidget(this);
    page->setObjectName("TabErrLog");
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    ErrLogView = new QPlainTextEdit(page);
    ErrLogView->setObjectName("ErrLogView");
    ErrLogView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ErrLogView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ErrLogView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(ErrLogView);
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
    // error-log stamp was set when logWatch_ was made.
    LoadSettings();
    const PanelOutcome state = panel_.CheckService();
    Apply(state);
    if (state.state) {
        if (auto type = panel_.InitialStartType(*state.state)) {
            QSignalBlocker block(cbMirkalStart);
            cbMirkalStart->setCurrentIndex(*type == ServiceStartType::Automatic ? 0 : 1);
        }
    }
    ShowNode(0);
}

void TMainForm::LoadSettings() {
    // An installed mirkal.ini that only root and the service may read: say so
    // rather than show defaults that a save would then fail to store.
    std::string error;
    std::optional<ProfileFile> file = ProfileFile::Load(SettingsPath(), &error);
    if (!file) prompter_.Error(Q(error));
    config_ = LoadConfiguration(file ? *file : ProfileFile{});
    edDataPath->setText(Q(config_.common.DataPath));
    edLogExt->setText(Q(config_.common.LogExtention));
    cbKeepLogOpen->setChecked(config_.common.KeepLogOpen);
    edMaxErrors->setText(Q(config_.common.MaxErrors));
    edPauseOnError->setText(Q(config_.common.PauseOnError));
    RebuildTree();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Asked every time: the window keeps no record of unsaved changes.
    if (prompter_.Show(Prompter::Kind::Warning, Prompter::Buttons::OkCancel, kCloseQuestion))
        event->accept();
    else
        event->ignore();
}

// ---------------------------------------------------------------- tree

NodeId TMainForm::NodeOf(const QTreeWidgetItem* item) const { return item ? item->data(0, kNodeRole).toUInt() : 0; }

QTreeWidgetItem* TMainForm::ItemOf(NodeId node) const {
    for (QTreeWidgetItemIterator it(tvDatabases); *it; ++it)
        if (NodeOf(*it) == node) return *it;
    return nullptr;
}

void TMainForm::RebuildTree() {
    rebuilding_ = true;
    {
        QSignalBlocker block(tvDatabases);
        tvDatabases->clear();
        for (NodeId server : config_.tree.Servers()) {
            const TreeNode* node = config_.tree.Node(server);
            auto* item = new QTreeWidgetItem(tvDatabases, {Q(node->caption)});
            item->setData(0, kNodeRole, server);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            for (NodeId child : node->children) {
                auto* childItem = new QTreeWidgetItem(item, {Q(config_.tree.Node(child)->caption)});
                childItem->setData(0, kNodeRole, child);
                childItem->setFlags(childItem->flags() | Qt::ItemIsEditable);
            }
        }
        tvDatabases->expandAll();
        if (selected_ && !config_.tree.Node(selected_)) selected_ = 0;
        tvDatabases->setCurrentItem(ItemOf(selected_));
    }
    rebuilding_ = false;
    tvDatabases->viewport()->update();
}

void TMainForm::CurrentItemChanged(QTreeWidgetItem* current) {
    if (rebuilding_) return;
    // Leaving a database stores the panel into it; the move is never refused.
    if (DBRecord* left = CurrentDBRecord()) StorePanel(*left);
    selected_ = NodeOf(current);
    ShowNode(selected_);
}

void TMainForm::SelectNode(NodeId node) {
    if (QTreeWidgetItem* item = ItemOf(node))
        tvDatabases->setCurrentItem(item);
    else
        tvDatabases->setCurrentItem(nullptr);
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
    config_.tree.AddServer(S(*answer));
    RebuildTree();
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
    config_.tree.AddDatabase(server, NewDatabaseRecord(S(*answer), config_.tree.Node(server)->caption, *start, *end,
                                                       config_.NewDatabasePassword));
    RebuildTree();
}

void TMainForm::bRemoveDBClick() {
    const DBRecord* record = CurrentDBRecord();
    if (!record) return;
    const QString question = "Do you want to remove database \r\n" + Q(record->DatabaseName) + "\r\n from monitoring?";
    if (!prompter_.Show(Prompter::Kind::Confirmation, Prompter::Buttons::YesNo, question)) return;
    config_.tree.Remove(selected_);
    selected_ = 0;
    RebuildTree();
    ShowNode(0);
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
    config_.tree.Remove(server);
    selected_ = 0;
    RebuildTree();
    ShowNode(0);
}

void TMainForm::tvDatabasesEdited(NodeId node, const QString& caption) {
    if (!config_.tree.Node(node)) return;
    QCollator collator;
    config_.tree.Rename(node, S(caption), [&collator](const std::string& a, const std::string& b) {
        return collator.compare(Q(a), Q(b)) < 0;
    });
    // Not inside the item's own signal: the rebuild deletes the item.
    QTimer::singleShot(0, this, [this] { RebuildTree(); });
}

// ---------------------------------------------------------------- panel

void TMainForm::SetRecordControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{cbStatMethod, bCheckDB, cbInterval, cbEnable, cbTimeLimit, edUser,
                                                      edPassword})
        w->setEnabled(enabled);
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
    // One monitored database: enabling this one disables all others.
    if (cbEnable->isChecked())
        config_.tree.EnableOnly(selected_);
    else
        record->Enabled = false;
    tvDatabases->viewport()->update();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == meStart || watched == meEnd) && event->type() == QEvent::FocusOut && !checkingTimeField_) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window or a popup taking the focus is no leaving.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            auto* field = static_cast<QLineEdit*>(watched);
            QMetaObject::invokeMethod(this, [this, field] { TimeFieldLeft(field); }, Qt::QueuedConnection);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::TimeFieldLeft(QLineEdit* field) {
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

void TMainForm::bChooseDirClick() {
    auto dir = prompter_.ChooseDirectory(kChooseDirectoryTitle, edDataPath->text());
    if (!dir) return;
    while (dir->size() > 1 && dir->endsWith('/')) dir->chop(1);
    edDataPath->setText(*dir);
}

// ---------------------------------------------------------------- save

bool TMainForm::SaveAllClick() {
    if (DBRecord* record = CurrentDBRecord())
        if (!StorePanel(*record)) return false;
    const CommonPage common{S(edDataPath->text()), S(edLogExt->text()), cbKeepLogOpen->isChecked(),
                            S(edMaxErrors->text()), S(edPauseOnError->text())};
    if (auto error = SaveConfiguration(SettingsPath(), common, config_.tree)) {
        prompter_.Error(Q(*error));
        return false;
    }
    config_.common = common;
    return true;
}

void TMainForm::SaveButtonClick() {
    if (!SaveAllClick()) return;
    const PanelOutcome now = panel_.CheckService();
    if (now.error) return Apply(now);
    if (*now.state != ServiceState::Running && *now.state != ServiceState::Paused) return;
    if (!prompter_.Show(Prompter::Kind::Confirmation, Prompter::Buttons::YesNo, kRestartQuestion)) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PanelOutcome restarted = panel_.Restart();
    QApplication::restoreOverrideCursor();
    Apply(restarted);
}

// ---------------------------------------------------------------- connection check

void TMainForm::bCheckDBClick() {
    DBRecord* record = CurrentDBRecord();
    if (!record) return;
    if (edUser->text().isEmpty() || edPassword->text().isEmpty()) {
        prompter_.Information(kMissingCredentialsMessage);
        (edUser->text().isEmpty() ? edUser : edPassword)->setFocus();
        return;
    }
    std::string error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string connection = CheckConnectionString(record->ServerName, record->DatabaseName);
    const auto info = services_.infoReader->Read(connection, S(edUser->text()), S(edPassword->text()), error);
    QApplication::restoreOverrideCursor();
    if (!info) {
        prompter_.Show(Prompter::Kind::Plain, Prompter::Buttons::Ok, "Error " + Q(error));
        return;
    }
    const ConnectionReport report = BuildConnectionReport(*info);
    cbStatMethod->setCurrentIndex(report.accessMethod);
    prompter_.Information(Q(report.text));
    // The handler may have run while the record was removed: look it up again.
    if (DBRecord* checked = CurrentDBRecord()) checked->AccessMethod = report.accessMethod;
}

// ---------------------------------------------------------------- service bar

void TMainForm::SetButtonState(int code) {
    const auto look = LookOfState(code);
    if (!look) return;
    lbService->setText(look->stateText);
    QPalette palette = lbService->palette();
    if (look->colour)
        palette.setColor(QPalette::WindowText,
                         QColor((*look->colour >> 16) & 0xFF, (*look->colour >> 8) & 0xFF, *look->colour & 0xFF));
    else
        palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    lbService->setPalette(palette);
    btnSvcInst->setText(look->installCaption);
    bStart->setEnabled(look->start);
    bStop->setEnabled(look->stop);
    bPause->setEnabled(look->pause);
    bRestart->setEnabled(look->restart);
}

void TMainForm::Apply(const PanelOutcome& outcome) {
    if (outcome.error) {
        prompter_.Error(Q(outcome.error->Text()));
        return;
    }
    if (outcome.state) SetButtonState(static_cast<int>(*outcome.state));
}

ServiceStartType TMainForm::ChosenStartType() const {
    return cbMirkalStart->currentIndex() == 1 ? ServiceStartType::Manual : ServiceStartType::Automatic;
}

void TMainForm::bStartClick() { Apply(panel_.StartClick()); }
void TMainForm::bStopClick() { Apply(panel_.StopClick()); }
void TMainForm::bPauseClick() { Apply(panel_.PauseClick()); }
void TMainForm::bRestartClick() { Apply(panel_.RestartClick()); }

void TMainForm::btnSvcInstClick() {
    Apply(panel_.InstallOrRemove(ChosenStartType(), [this] {
        return prompter_.Show(Prompter::Kind::Warning, Prompter::Buttons::YesCancel, kRemoveQuestion);
    }));
}

void TMainForm::cbMirkalStartChange() {
    if (auto error = panel_.ChangeStartType(ChosenStartType())) prompter_.Error(Q(error->Text()));
}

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
        ErrLogView->clear();
        return;
    }
    SetErrorTabHighlighted(false);
    ErrLogView->clear();
    const ErrorLogContent content = ReadErrorLog(logWatch_.Path());
    switch (content.status) {
    case ErrorLogContent::Status::Unavailable: ErrLogView->setPlainText(kNoErrorsLine); break;
    case ErrorLogContent::Status::Failed: prompter_.Error(Q(content.error)); return;
    case ErrorLogContent::Status::Read: {
        QStringList lines;
        lines.reserve(static_cast<qsizetype>(content.lines.size()));
        for (const auto& line : content.lines) lines << QString::fromLocal8Bit(line);
        ErrLogView->setPlainText(lines.join('\n'));
        break;
    }
    }
    ErrLogView->moveCursor(QTextCursor::End);
}

void TMainForm::LogTimerTimer() {
    if (!logWatch_.Poll()) return;
    if (OptionsTabs->currentWidget() == TabErrLog)
        OptionsTabsChange();
    else
        SetErrorTabHighlighted(true);
}

} // namespace mirkal::config
