/*
 * Builds the databases tab: a tree of servers and databases on the left, backed by a
 * DatabaseTreeModel over config_.tree, and a panel on the right showing the selected database's
 * settings. The selection drives the panel. Leaving a database runs PanelProblem and either stores
 * the panel with StorePanel or sends the selection back, and arriving at a node fills the panel
 * with FillPanel. The method, interval, time-limit and enabled controls also write to the record
 * as soon as the user changes them. An event filter on the two time fields queues a check whenever
 * focus leaves them. A connection check runs on a detached thread that fills a shared
 * PendingCheck, which one timer polls and a second timer bounds.
 */
#include "DatabasesPage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <mutex>
#include <thread>

#include "DatabaseTreeModel.h"
#include "EightBitText.h"
#include "Glyphs.h"
#include "IntervalTable.h"
#include "MainFormTexts.h"
#include "Prompter.h"
#include "TimeWindow.h"
#include "common/ValueEncoding.h"

namespace mirkal::config {
namespace {

// Shorthands converting between the settings' 8-bit text and QString.
QString Q(const std::string& text) { return FromSettingsText(text); }
std::string S(const QString& text) { return ToSettingsText(text); }

// Screen readers say the name; a control without a caption of its own gets
// the text of its label or hint.
template <typename W>
W* Named(W* widget, const QString& name) {
    widget->setAccessibleName(name);
    return widget;
}

// A label that a screen reader links to its field; its underlined letter
// takes the focus there.
QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

QLineEdit* TimeField(const QString& name, const QString& label, QWidget* parent) {
    // The label text serves as the accessible name, because the field has no caption of its own.
    auto* field = Named(new QLineEdit(parent), label);
    field->setObjectName(name);
    // Hours in one or two digits, two for the minutes; blanks show as "_".
    field->setInputMask("90:00;_");
    // Wide enough for a time with seconds, in the bold of an enabled field.
    QFont bold = field->font();
    bold.setBold(true);
    field->setFixedWidth(QFontMetrics(bold).horizontalAdvance("00:00:00") + 16);
    return field;
}

} // namespace

// model_ is parented to the page and wraps config_.tree in place, so every tree change made
// through it changes the configuration.
DatabasesPage::DatabasesPage(Configuration& config, DatabaseInfoReader& reader, Prompter& prompter,
                             std::function<bool()> sampleAll, QWidget* parent)
    : QWidget(parent),
      config_(config),
      reader_(reader),
      prompter_(prompter),
      sampleAll_(std::move(sampleAll)),
      model_(new DatabaseTreeModel(config_.tree, this)) {
    setObjectName("TabDatabases");
    auto* pageLayout = new QHBoxLayout(this);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    // The user moves the border when long paths are cut.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName("DatabasesSplitter");
    // Neither side can be dragged down to zero width.
    splitter->setChildrenCollapsible(false);
    pageLayout->addWidget(splitter);
    auto* treeSide = new QWidget(splitter);
    auto* row = new QHBoxLayout(treeSide);
    row->setContentsMargins(0, 0, 0, 0);

    auto* treeBar = new QVBoxLayout;
    bAddServer = GlyphButton(Glyph::AddServer, "Add server", this);
    bRemoveServer = GlyphButton(Glyph::RemoveServer, "Remove server from list", this);
    bAddDB = GlyphButton(Glyph::AddDatabase, "Add database", this);
    bRemoveDB = GlyphButton(Glyph::RemoveDatabase, "Remove database from list", this);
    bAddServer->setObjectName("bAddServer");
    bRemoveServer->setObjectName("bRemoveServer");
    bAddDB->setObjectName("bAddDB");
    bRemoveDB->setObjectName("bRemoveDB");
    for (QToolButton* b : {bAddServer, bRemoveServer, bAddDB, bRemoveDB}) treeBar->addWidget(b);
    treeBar->addStretch(1);
    row->addLayout(treeBar);

    tvDatabases = Named(new QTreeView(this), "Servers and databases");
    tvDatabases->setObjectName("tvDatabases");
    tvDatabases->setHeaderHidden(true);
    tvDatabases->setModel(model_);
    // A plain click only selects. Renaming starts on a click on the already selected item or on
    // the platform's edit key.
    tvDatabases->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // The actions added to the view below form its context menu.
    tvDatabases->setContextMenuPolicy(Qt::ActionsContextMenu);
    row->addWidget(tvDatabases, 1);
    auto addMenuItem = [this](const QString& caption, void (DatabasesPage::*handler)()) {
        // Each action is parented to the view, which owns it.
        auto* action = new QAction(caption, tvDatabases);
        connect(action, &QAction::triggered, this, handler);
        tvDatabases->addAction(action);
    };
    addMenuItem("Add Server", &DatabasesPage::bAddServerClick);
    addMenuItem("Add Database", &DatabasesPage::bAddDBClick);
    auto* separator = new QAction(tvDatabases);
    separator->setSeparator(true);
    tvDatabases->addAction(separator);
    addMenuItem("Remove Database", &DatabasesPage::bRemoveDBClick);
    addMenuItem("Remove Server", &DatabasesPage::bRemoveServerClick);

    auto* rightSide = new QWidget(splitter);
    auto* right = new QVBoxLayout(rightSide);
    right->setContentsMargins(0, 0, 0, 0);
    auto* info = new QGroupBox("Transaction info", this);
    auto* grid = new QGridLayout(info);
    cbStatMethod = Named(new QComboBox(info), "Get statistics method");
    grid->addWidget(BuddyLabel("&Get statistics method", cbStatMethod, info), 0, 0);
    cbStatMethod->setObjectName("cbStatMethod");
    cbStatMethod->addItems({"Services API", "Firebird - isc_database_info", "InterBase 7.x - temp sys tables"});
    cbStatMethod->setCurrentIndex(0);
    bCheckDB = GlyphButton(Glyph::Check, "Check server or database connection", info);
    bCheckDB->setObjectName("bCheckDB");
    // The check runs on a thread of its own; the this looks for its answer
    // and gives up at the connect limit or on Cancel.
    bCancelCheck = Named(new QPushButton("Canc&el", info), "Cancel connection check");
    bCancelCheck->setObjectName("bCancelCheck");
    bCancelCheck->setToolTip("Stop waiting for the connection check");
    // Shown only while a check runs.
    bCancelCheck->setVisible(false);
    checkPoll_ = new QTimer(this);
    // Every 50 ms PollCheck looks at whether the thread has finished.
    checkPoll_->setInterval(50);
    connect(checkPoll_, &QTimer::timeout, this, &DatabasesPage::PollCheck);
    checkLimit_ = new QTimer(this);
    // Fired once per check by bCheckDBClick and stopped by EndCheck.
    checkLimit_->setSingleShot(true);
    connect(checkLimit_, &QTimer::timeout, this, &DatabasesPage::CheckTimedOut);
    auto* methodRow = new QHBoxLayout;
    methodRow->addWidget(cbStatMethod, 1);
    methodRow->addWidget(bCheckDB);
    methodRow->addWidget(bCancelCheck);
    grid->addLayout(methodRow, 0, 1, 1, 3);

    cbInterval = Named(new QComboBox(info), "Check interval");
    grid->addWidget(BuddyLabel("Check inter&val", cbInterval, info), 1, 0);
    cbInterval->setObjectName("cbInterval");
    cbInterval->setEditable(true);
    cbInterval->lineEdit()->setAccessibleName("Check interval");
    // Typed text is never added to the list; it is only parsed as an interval.
    cbInterval->setInsertPolicy(QComboBox::NoInsert);
    for (const auto& entry : kIntervalTable) cbInterval->addItem(QString::fromUtf8(entry.caption.data(), entry.caption.size()));
    // No item is current, so the default shows as free text even if the list holds the same
    // caption.
    cbInterval->setCurrentIndex(-1);
    cbInterval->setEditText("1 minute");
    grid->addWidget(cbInterval, 1, 1);
    cbRoundTime = new QCheckBox("Start at round time", info);
    cbRoundTime->setObjectName("cbRoundTime");
    // Hidden from the start. FillPanel and cbIntervalChange still set its enabled state, and
    // StorePanel stores whether it is checked.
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
    times->addWidget(BuddyLabel("Sta&rt time", meStart, info));
    times->addWidget(meStart);
    times->addSpacing(12);
    times->addWidget(BuddyLabel("End ti&me", meEnd, info));
    times->addWidget(meEnd);
    times->addStretch(1);
    grid->addLayout(times, 3, 1, 1, 3);
    // Matches cbTimeLimit, which starts unchecked.
    SetTimeFieldsEnabled(false);

    cbEnable = new QCheckBox("Enabled", info);
    cbEnable->setObjectName("cbEnable");
    // Shares the bold used for enabled databases in the tree.
    cbEnable->setFont(bold);
    grid->addWidget(cbEnable, 4, 0);
    edUser = Named(new QLineEdit("SYSDBA", info), "User name");
    grid->addWidget(BuddyLabel("User &name", edUser, info), 5, 0);
    edUser->setObjectName("edUser");
    grid->addWidget(edUser, 5, 1);
    edPassword = Named(new QLineEdit(info), "Password");
    grid->addWidget(BuddyLabel("&Password", edPassword, info), 6, 0);
    edPassword->setObjectName("edPassword");
    // Shown masked only; the real text never appears on screen.
    edPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(edPassword, 6, 1);
    grid->setColumnStretch(1, 1);
    // The empty row below the fields takes the spare height, so the fields stay at the top.
    grid->setRowStretch(7, 1);
    right->addWidget(info, 1);

    // Kept for its look; nothing reads it and none of it is saved.
    gbFullStatistics = new QGroupBox("Full statistics", this);
    gbFullStatistics->setObjectName("gbFullStatistics");
    auto* full = new QHBoxLayout(gbFullStatistics);
    full->addWidget(new QCheckBox("Get full statistics", gbFullStatistics));
    auto* fullInterval = Named(new QComboBox(gbFullStatistics), "Full statistics interval");
    full->addWidget(BuddyLabel("Interval", fullInterval, gbFullStatistics));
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
    // Starting widths in the same 1:2 ratio as the stretch factors.
    splitter->setSizes({200, 400});

    connect(bAddServer, &QToolButton::clicked, this, &DatabasesPage::bAddServerClick);
    connect(bRemoveServer, &QToolButton::clicked, this, &DatabasesPage::bRemoveServerClick);
    connect(bAddDB, &QToolButton::clicked, this, &DatabasesPage::bAddDBClick);
    connect(bRemoveDB, &QToolButton::clicked, this, &DatabasesPage::bRemoveDBClick);
    connect(tvDatabases->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { CurrentNodeChanged(model_->NodeOf(current)); });
    // activated fires only on a user's choice. The setCurrentIndex calls in FillPanel and
    // PollCheck therefore do not reach the handler.
    connect(cbStatMethod, &QComboBox::activated, this, &DatabasesPage::cbStatMethodChange);
    // Picking a list item and typing both go through the same handler.
    connect(cbInterval, &QComboBox::currentIndexChanged, this, &DatabasesPage::cbIntervalChange);
    connect(cbInterval, &QComboBox::editTextChanged, this, &DatabasesPage::cbIntervalChange);
    // clicked fires only on user clicks, so FillPanel's setChecked does not run these handlers;
    // FillPanel calls cbTimeLimitClick itself.
    connect(cbTimeLimit, &QCheckBox::clicked, this, &DatabasesPage::cbTimeLimitClick);
    connect(cbEnable, &QCheckBox::clicked, this, &DatabasesPage::cbEnableClick);
    connect(bCheckDB, &QToolButton::clicked, this, &DatabasesPage::bCheckDBClick);
    connect(bCancelCheck, &QPushButton::clicked, this, &DatabasesPage::CancelCheck);
    // The filter below handles focus changes and Escape for these two fields.
    meStart->installEventFilter(this);
    meEnd->installEventFilter(this);
    // Seeds the texts that Escape restores.
    lastGoodTime_[meStart] = meStart->text();
    lastGoodTime_[meEnd] = meEnd->text();
    // Nothing is selected yet, so the record controls start disabled.
    ShowNode(0);
}

void DatabasesPage::Load(Configuration loaded) {
    // Only these members and the tree are taken from the loaded configuration; the rest of config_
    // stays as it is.
    config_.NewDatabasePassword = loaded.NewDatabasePassword;
    config_.ConnectTimeout = loaded.ConnectTimeout;
    config_.baseline = std::move(loaded.baseline);
    // The tree goes through the model, so the view resets rather than reading a tree that changed
    // underneath it.
    model_->Replace(std::move(loaded.tree));
    tvDatabases->expandAll();
}

bool DatabasesPage::StoreSelected() {
    // With no database selected there is nothing to store, and the result is success.
    DBRecord* record = CurrentDBRecord();
    if (!record) return true;
    if (const auto problem = PanelProblem()) {
        // The first failing field gets the focus and its message, and false tells the caller not
        // to proceed.
        problem->field->setFocus();
        prompter_.Error(problem->message);
        return false;
    }
    StorePanel(*record);
    return true;
}

void DatabasesPage::ShowTime(const QString& time) {
    lbTime->setText(time);
    // The name carries the time: a name alone would hide the text.
    lbTime->setAccessibleName("Current time " + time);
}

// ---------------------------------------------------------------- tree

void DatabasesPage::CurrentNodeChanged(NodeId current) {
    // changingTree_ mutes the signals RemoveNode causes. The bounce back in SelectNode(selected_)
    // arrives with current equal to selected_, so it ends here too.
    if (changingTree_ || current == selected_) return;
    if (DBRecord* left = CurrentDBRecord()) {
        // A field that cannot be stored keeps the selection where it is, so
        // nothing typed for this database is lost.
        if (const auto problem = PanelProblem()) {
            // The view finishes its own click first; then the move is undone.
            QTimer::singleShot(0, this, [this] { SelectNode(selected_); });
            problem->field->setFocus();
            // A time field just left says its own message.
            if (!fieldCheckPending_ || problem->field == cbInterval) {
                prompter_.Beep();
                prompter_.Error(problem->message);
            }
            return;
        }
        // The panel's edits land in the record being left before the panel shows the next node.
        StorePanel(*left);
    }
    selected_ = current;
    ShowNode(selected_);
}

std::optional<DatabasesPage::PanelFieldProblem> DatabasesPage::PanelProblem() const {
    // Checks run in a fixed order and the first failure wins: each time field's mask, then whether
    // it parses, then the interval, then the order of the window.
    for (QLineEdit* field : {meStart, meEnd}) {
        const std::string text = S(field->text());
        if (!FillsTimePattern(text)) return PanelFieldProblem{field, kInvalidInputValue};
        if (!ParsePanelTime(text)) return PanelFieldProblem{field, Q(InvalidTimeMessage(text))};
    }
    if (const auto problem = IntervalProblem(S(cbInterval->currentText())))
        return PanelFieldProblem{cbInterval, Q(*problem)};
    // A window that ends before it starts is never sampled in. One the file
    // already had passes, so that looking at a database does not trap the
    // user in it; any edit of it must mend it.
    const double start = *ParsePanelTime(S(meStart->text()));
    const double end = *ParsePanelTime(S(meEnd->text()));
    if (cbTimeLimit->isChecked() && start > end) {
        // The baseline is keyed by NodeId and compared as shown text. Suppose the file held 18:00
        // to 08:00 with the limit on. Unchanged, the database can be left. Changing the start to
        // 19:00 gives the message on meEnd.
        const auto stored = config_.baseline.databases.find(selected_);
        const bool asStored = stored != config_.baseline.databases.end() && stored->second.record.UseTimeLimit &&
                              PanelTimeText(stored->second.record.StartTime) == S(meStart->text()) &&
                              PanelTimeText(stored->second.record.EndTime) == S(meEnd->text());
        if (!asStored) return PanelFieldProblem{meEnd, QString::fromUtf8(kEndBeforeStartMessage.data())};
    }
    return std::nullopt;
}

void DatabasesPage::SelectNode(NodeId node) {
    // Setting the current index emits currentChanged, so this goes through CurrentNodeChanged and
    // its checks.
    tvDatabases->setCurrentIndex(model_->IndexOf(node));
}

// Null unless selected_ is a database, which includes 0, where nothing is selected.
DBRecord* DatabasesPage::CurrentDBRecord() { return config_.tree.Record(selected_); }

void DatabasesPage::bAddServerClick() {
    const auto answer = prompter_.AskText("Add server name", "Server name");
    // Cancel and empty input both do nothing.
    if (!answer || answer->isEmpty()) return;
    // Captions are unique among servers. For a duplicate, the existing server is selected instead.
    if (NodeId existing = config_.tree.FindServerNode(S(*answer))) {
        prompter_.Show(Prompter::Kind::Information, Prompter::Buttons::Ok, kAlreadyExist);
        SelectNode(existing);
        return;
    }
    model_->AddServer(S(*answer));
}

void DatabasesPage::bAddDBClick() {
    if (!selected_) {
        prompter_.Error(kNoServerSelected);
        return;
    }
    // Whether a server or one of its databases is selected, the new database goes under that
    // server.
    const NodeId server = config_.tree.ServerOf(selected_);
    const auto answer = prompter_.AskText("Add database name", "DB name");
    if (!answer || answer->isEmpty()) return;
    // The new record's window comes from the panel's time fields. A field that does not parse
    // shows its message and cancels the add.
    const auto start = TimeFieldValue(meStart);
    if (!start) return;
    const auto end = TimeFieldValue(meEnd);
    if (!end) return;
    // The new record takes the server's caption and the configured password for new databases.
    model_->AddDatabase(server, NewDatabaseRecord(S(*answer), config_.tree.Node(server)->caption, *start, *end,
                                                  config_.NewDatabasePassword));
    // The server is expanded so the new row is visible.
    tvDatabases->expand(model_->IndexOf(server));
}

void DatabasesPage::bRemoveDBClick() {
    const DBRecord* record = CurrentDBRecord();
    if (!record) return;
    const QString question = "Do you want to remove database \r\n" + Q(record->DatabaseName) + "\r\n from monitoring?";
    if (!prompter_.Show(Prompter::Kind::Confirmation, Prompter::Buttons::YesNo, question)) return;
    // Only the selected database is removed, not its server.
    RemoveNode(selected_);
}

void DatabasesPage::bRemoveServerClick() {
    if (!selected_) {
        prompter_.Error(kNoServerSelected);
        return;
    }
    // Even with one of its databases selected, the whole server goes.
    const NodeId server = config_.tree.ServerOf(selected_);
    const QString question =
        "Do you want to remove server " + Q(config_.tree.Node(server)->caption) + " and all its databases from monitoring?";
    if (!prompter_.Show(Prompter::Kind::Confirmation, Prompter::Buttons::YesNo, question)) return;
    RemoveNode(server);
}

// An in-place rename from the view goes through the model, so the level is re-sorted.
void DatabasesPage::tvDatabasesEdited(NodeId node, const QString& caption) { model_->Rename(node, S(caption)); }

void DatabasesPage::RemoveNode(NodeId node) {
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

void DatabasesPage::SetRecordControlsEnabled(bool enabled) {
    // These controls are opened or closed together. The round-time box and time fields are handled
    // separately, because their state also depends on the interval and the time-limit box.
    for (QWidget* w : std::initializer_list<QWidget*>{cbStatMethod, bCheckDB, cbInterval, cbEnable, cbTimeLimit, edUser,
                                                      edPassword})
        w->setEnabled(enabled);
    // While a check runs, its button stays off whatever the selection.
    if (IsCheckRunning()) bCheckDB->setEnabled(false);
    // On enabling, FillPanel sets the round-time box and time fields from the record.
    if (!enabled) {
        cbRoundTime->setEnabled(false);
        SetTimeFieldsEnabled(false);
    }
}

void DatabasesPage::ShowNode(NodeId node) {
    const DBRecord* record = config_.tree.Record(node);
    // Edits made while no database is selected would be stored nowhere, so
    // the record's controls are only open on a database.
    SetRecordControlsEnabled(record != nullptr);
    if (record) FillPanel(*record);
}

std::optional<int32_t> DatabasesPage::IntervalSeconds() const {
    const auto seconds = ParseIntervalText(S(cbInterval->currentText()));
    // An interval that does not parse, or one below kShortestInterval, counts as none.
    if (!seconds || *seconds < kShortestInterval) return std::nullopt;
    return seconds;
}

void DatabasesPage::SetTimeField(QLineEdit* field, double time) {
    // The seconds are shown, and can be edited, only where a time has them.
    const std::string text = PanelTimeText(time);
    // For example "08:00" has 5 characters and gets the hours-and-minutes mask, while "08:00:30"
    // gets the mask with seconds.
    field->setInputMask(text.size() > 5 ? "90:00:00;_" : "90:00;_");
    field->setText(Q(text));
    // Escape restores the value last loaded.
    lastGoodTime_[field] = field->text();
}

void DatabasesPage::SetTimeFieldsEnabled(bool enabled) {
    for (QLineEdit* field : {meStart, meEnd}) {
        field->setEnabled(enabled);
        // Bold follows the enabled state, which is why TimeField sizes the field for bold text.
        QFont font = field->font();
        font.setBold(enabled);
        field->setFont(font);
    }
}

void DatabasesPage::FillPanel(const DBRecord& record) {
    {
        QSignalBlocker methodBlock(cbStatMethod);
        // Switching items passes through intermediate texts that would otherwise reach
        // cbIntervalChange and write to the current record.
        QSignalBlocker intervalBlock(cbInterval);
        // An unknown method shows as no item and is kept as it is.
        cbStatMethod->setCurrentIndex(record.AccessMethod >= 0 && record.AccessMethod < cbStatMethod->count()
                                          ? record.AccessMethod
                                          : -1);
        // The interval the collector samples at, also one not in the list.
        const QString interval = Q(IntervalCaption(IntervalInUse(record.LogInterval)));
        const int position = cbInterval->findText(interval, Qt::MatchExactly);
        // With no match the index is -1 and the text is set by hand, so an interval missing from
        // the list still shows.
        cbInterval->setCurrentIndex(position);
        if (position < 0) cbInterval->setEditText(interval);
    }
    // Round time depends on the interval the record samples at.
    cbRoundTime->setEnabled(RoundTimeAllowedAt(IntervalInUse(record.LogInterval)));
    cbRoundTime->setChecked(record.RoundTime);
    // These are read before any control changes, because cbTimeLimitClick below writes to the
    // current record, which can be this one.
    const bool useTimeLimit = record.UseTimeLimit;
    const bool enabled = record.Enabled;
    const std::string userName = record.UserName;
    const std::string password = record.Password;
    // The fields first follow the box as it stands. If the box changes, cbTimeLimitClick sets them
    // again.
    SetTimeFieldsEnabled(cbTimeLimit->isChecked());
    if (cbTimeLimit->isChecked() != useTimeLimit) {
        cbTimeLimit->setChecked(useTimeLimit);
        // setChecked emits no clicked, so the handler is called directly.
        cbTimeLimitClick();
    }
    SetTimeField(meStart, record.StartTime);
    SetTimeField(meEnd, record.EndTime);
    // Only shown: the enabling of a click would disable every other enabled
    // database, and so change what the collector samples by a mere look.
    cbEnable->setChecked(enabled);
    edUser->setText(Q(userName));
    edPassword->setText(Q(password));
}

void DatabasesPage::StorePanel(DBRecord& record) {
    // Checked by PanelProblem first. A field showing what the record holds
    // leaves it as it is, so a stored value the panel shows otherwise (an
    // interval under 30 seconds) is kept.
    record.UseTimeLimit = cbTimeLimit->isChecked();
    // ParsePanelTime is dereferenced because PanelProblem has already passed.
    if (S(meStart->text()) != PanelTimeText(record.StartTime)) record.StartTime = *ParsePanelTime(S(meStart->text()));
    if (S(meEnd->text()) != PanelTimeText(record.EndTime)) record.EndTime = *ParsePanelTime(S(meEnd->text()));
    // An index of -1, an unknown method, leaves the stored method unchanged.
    if (cbStatMethod->currentIndex() >= 0) record.AccessMethod = cbStatMethod->currentIndex();
    if (const auto seconds = IntervalSeconds(); seconds && *seconds != IntervalInUse(record.LogInterval))
        record.LogInterval = *seconds;
    record.RoundTime = cbRoundTime->isChecked();
    // Stored as shown, without the EnableOnly rule, which cbEnableClick has already applied on the
    // click.
    record.Enabled = cbEnable->isChecked();
    record.UserName = S(edUser->text());
    record.Password = S(edPassword->text());
}

std::optional<double> DatabasesPage::TimeFieldValue(QLineEdit* field) {
    const std::string text = S(field->text());
    const auto time = ParsePanelTime(text);
    // The message is shown here, so callers only check for an empty result.
    if (!time) prompter_.Error(Q(InvalidTimeMessage(text)));
    return time;
}

void DatabasesPage::cbStatMethodChange() {
    if (DBRecord* record = CurrentDBRecord())
        if (cbStatMethod->currentIndex() >= 0) record->AccessMethod = cbStatMethod->currentIndex();
}

void DatabasesPage::cbIntervalChange() {
    // Text that names no interval changes nothing yet; leaving the database
    // or saving refuses it.
    const auto seconds = IntervalSeconds();
    // The round-time box follows the interval as it is typed, and is closed while the text names
    // none.
    cbRoundTime->setEnabled(seconds && RoundTimeAllowedAt(*seconds));
    if (DBRecord* record = CurrentDBRecord())
        if (seconds && *seconds != IntervalInUse(record->LogInterval)) record->LogInterval = *seconds;
}

void DatabasesPage::cbTimeLimitClick() {
    SetTimeFieldsEnabled(cbTimeLimit->isChecked());
    // Written at once, so the record follows the box even before the panel is stored.
    if (DBRecord* record = CurrentDBRecord()) record->UseTimeLimit = cbTimeLimit->isChecked();
}

void DatabasesPage::cbEnableClick() {
    DBRecord* record = CurrentDBRecord();
    if (!record) return;
    // Unless the collector samples every enabled database, it monitors one:
    // enabling this one disables all others.
    if (cbEnable->isChecked() && !sampleAll_())
        config_.tree.EnableOnly(selected_);
    else
        record->Enabled = cbEnable->isChecked();
    // Tree rows redraw their bold, colour and description for the new flags.
    model_->EnabledChanged();
}

bool DatabasesPage::eventFilter(QObject* watched, QEvent* event) {
    // Other watched objects get the default handling.
    if (watched != meStart && watched != meEnd) return QWidget::eventFilter(watched, event);
    auto* field = static_cast<QLineEdit*>(watched);
    switch (event->type()) {
    case QEvent::FocusIn:
        // Only text that parses becomes the value Escape restores.
        if (ParsePanelTime(S(field->text()))) lastGoodTime_[field] = field->text();
        break;
    case QEvent::KeyPress:
        // Escape abandons the edit, as the invalid-input message says.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            field->setText(lastGoodTime_[field]);
            // Consumed, so the field does not also handle the key.
            return true;
        }
        break;
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window or a popup taking the focus is no leaving.
        if (!checkingTimeField_ && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            fieldCheckPending_ = true;
            // Queued, so the focus change finishes first. Until the call runs, fieldCheckPending_
            // tells CurrentNodeChanged that a time field was just left.
            QMetaObject::invokeMethod(this, [this, field] { TimeFieldLeft(field); }, Qt::QueuedConnection);
        }
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void DatabasesPage::TimeFieldLeft(QLineEdit* field) {
    fieldCheckPending_ = false;
    checkingTimeField_ = true;
    // An incomplete mask is refused here, with the focus sent back. Otherwise the window as a
    // whole is checked.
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

void DatabasesPage::meStartExit() { CheckTimeFields(meStart); }
void DatabasesPage::meEndExit() { CheckTimeFields(meEnd); }

void DatabasesPage::CheckTimeFields(QLineEdit* left) {
    const std::string leftText = S(left->text());
    switch (CheckTimeWindow(leftText, S(meStart->text()), S(meEnd->text()))) {
    // An end before the start is only reported and the focus stays where it went. Every other
    // problem sends the focus back to the field just left.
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

// ---------------------------------------------------------------- connection check

// What the check's thread hands back. The thread keeps it alive, so a check
// the window gave up on ends harmlessly.
struct DatabasesPage::PendingCheck {
    // Guards the three fields below, which the thread sets together with done last.
    std::mutex mutex;
    bool done = false;
    std::optional<DatabaseInfo> info;
    std::string error;
};

void DatabasesPage::bCheckDBClick() {
    DBRecord* record = CurrentDBRecord();
    // A check runs only with a database selected, and only one at a time.
    if (!record || IsCheckRunning()) return;
    if (edUser->text().isEmpty() || edPassword->text().isEmpty()) {
        prompter_.Information(kMissingCredentialsMessage);
        (edUser->text().isEmpty() ? edUser : edPassword)->setFocus();
        return;
    }
    const ConnectionSettings connection{record->ServerName, record->DatabaseName, S(edUser->text()),
                                        S(edPassword->text())};
    // A limit of 0 or less falls back to the common default.
    const int limit = config_.ConnectTimeout > 0 ? config_.ConnectTimeout : CommonSettings{}.ConnectTimeout;
    // The page and the thread each hold a share. EndCheck drops the page's share, and a thread
    // finishing later writes into an object nobody polls.
    check_ = std::make_shared<PendingCheck>();
    // The selection can change while waiting, so the checked database is remembered.
    checkNode_ = selected_;
    // The connection and the shared state are copied into the thread. Reading the result happens
    // only under the mutex.
    std::thread([reader = &reader_, connection, limit, check = check_] {
        std::string error;
        auto info = reader->Read(connection, limit, error);
        const std::lock_guard lock(check->mutex);
        check->info = std::move(info);
        check->error = std::move(error);
        check->done = true;
    }).detach();
    bCheckDB->setEnabled(false);
    bCancelCheck->setVisible(true);
    emit StatusChanged("Checking the connection to " + Q(connection.ConnectionString()) + " ...");
    checkPoll_->start();
    // A little beyond the attach's own limit, so the client's message wins
    // when it gives up in time.
    checkLimitSeconds_ = limit;
    // With a limit of 15 seconds, the timer fires after 16000 ms.
    checkLimit_->start((limit + 1) * 1000);
}

// A check counts as running exactly while the page holds check_.
bool DatabasesPage::IsCheckRunning() const { return check_ != nullptr; }

void DatabasesPage::EndCheck(const QString& status) {
    check_.reset();
    checkPoll_->stop();
    checkLimit_->stop();
    bCancelCheck->setVisible(false);
    // The check button is enabled again only if a database is selected.
    bCheckDB->setEnabled(CurrentDBRecord() != nullptr);
    emit StatusChanged(status);
}

void DatabasesPage::CancelCheck() {
    if (IsCheckRunning()) EndCheck("Connection check cancelled");
}

void DatabasesPage::CheckTimedOut() {
    if (!IsCheckRunning()) return;
    // The message names the configured limit, not the timer's extra second.
    const int limit = checkLimitSeconds_;
    EndCheck(QString());
    prompter_.Show(Prompter::Kind::Plain, Prompter::Buttons::Ok,
                   "Error The server did not answer within " + QString::number(limit) + " seconds");
}

void DatabasesPage::PollCheck() {
    if (!IsCheckRunning()) return;
    std::optional<DatabaseInfo> info;
    std::string error;
    {
        const std::lock_guard lock(check_->mutex);
        // Not finished yet; the next tick looks again.
        if (!check_->done) return;
        info = std::move(check_->info);
        error = std::move(check_->error);
    }
    const NodeId checked = checkNode_;
    EndCheck(QString());
    // No info means the reader failed, and its error text is shown.
    if (!info) {
        prompter_.Show(Prompter::Kind::Plain, Prompter::Buttons::Ok, "Error " + Q(error));
        return;
    }
    const ConnectionReport report = BuildConnectionReport(*info);
    // The panel is updated only if the checked database is still selected. setCurrentIndex emits
    // no activated, so the record is written separately below.
    if (selected_ == checked) cbStatMethod->setCurrentIndex(report.accessMethod);
    prompter_.Information(Q(report.text));
    // The database may have gone while the box was open: look it up again.
    if (DBRecord* record = config_.tree.Record(checked)) record->AccessMethod = report.accessMethod;
}

} // namespace mirkal::config
