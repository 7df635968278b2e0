#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "DateTime.h"
#include "FakeClock.h"
#include "FakePrompter.h"
#include "FakeServiceControl.h"
#include "MainFormTexts.h"
#include "TMainForm.h"
#include "ValueEncoding.h"

using namespace mirkal;
using namespace mirkal::config;
using namespace mirkal::config::test;
using S = ServiceState;

namespace {

class FakeInfoReader : public DatabaseInfoReader {
public:
    std::optional<DatabaseInfo> info;
    std::string error = "connection refused";
    std::vector<std::string> seen;
    std::optional<DatabaseInfo> Read(const std::string& connection, const std::string& user,
                                     const std::string& password, std::string& errorOut) override {
        seen.push_back(connection + "|" + user + "|" + password);
        if (!info) errorOut = error;
        return info;
    }
};

constexpr std::time_t kStart = 1'700'000'000;

// One window over a home directory of its own, with every outside service
// replaced.
struct Window {
    TempDir dir;
    FakeServiceControl service;
    FakePrompter prompter;
    FakeInfoReader reader;
    FakeClock clock;
    int waited = 0;
    int helpOpened = 0;
    std::unique_ptr<TMainForm> form;

    explicit Window(const std::string& fixture = "alternating-servers.ini", std::deque<S> states = {S::Stopped}) {
        if (!fixture.empty()) std::filesystem::copy_file(DataFile(fixture), dir.File("mirkal.ini"));
        service.states = std::move(states);
        clock.now = FakeClock::FromUnix(kStart);
    }
    TMainForm& Open() {
        MainFormServices services;
        services.homeDirectory = dir.Path();
        services.service = &service;
        services.prompter = &prompter;
        services.infoReader = &reader;
        services.clock = &clock;
        services.wait = [this](int ms) { waited += ms; };
        services.openHelp = [this] { ++helpOpened; };
        services.openContact = [] {};
        services.showAbout = [] {};
        form = std::make_unique<TMainForm>(std::move(services));
        return *form;
    }
    NodeId Node(const std::string& caption) {
        for (NodeId id : form->Tree().TreeOrder())
            if (form->Tree().Node(id)->caption == caption) return id;
        return 0;
    }
    DBRecord& Record(const std::string& caption) { return *form->Tree().Record(Node(caption)); }
    std::vector<std::string> Captions() {
        std::vector<std::string> result;
        for (NodeId id : form->Tree().TreeOrder()) result.push_back(form->Tree().Node(id)->caption);
        return result;
    }
    std::vector<std::string> TreeWidgetCaptions() {
        std::vector<std::string> result;
        for (QTreeWidgetItemIterator it(form->tvDatabases); *it; ++it) result.push_back((*it)->text(0).toStdString());
        return result;
    }
};

void SetWriteTime(const std::string& path, std::time_t when) {
    utimbuf times{when, when};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

} // namespace

TEST(MainForm, OpensOnDatabasesWithTheFileLoadedAndNothingSelected) {
    Window w;
    TMainForm& form = w.Open();
    EXPECT_EQ(form.windowTitle(), "Mirkal Configuration Assistant");
    EXPECT_EQ(form.OptionsTabs->currentWidget(), form.TabDatabases);
    EXPECT_EQ(w.TreeWidgetCaptions(),
              (std::vector<std::string>{"alpha", "/db/one.fdb", "/db/three.fdb", "beta", "employee"}));
    EXPECT_EQ(form.edDataPath->text(), "/var/lib/mirkal");
    EXPECT_EQ(form.edMaxErrors->text(), "7");
    EXPECT_TRUE(form.cbKeepLogOpen->isChecked());
    EXPECT_EQ(form.SelectedNode(), 0u);
    EXPECT_FALSE(form.cbEnable->isEnabled()) << "no record to edit yet";
    EXPECT_EQ(form.edPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.lbTime->text(), "00:00:00");
    form.TMTimer();
    EXPECT_EQ(form.lbTime->text(), QString::fromStdString(FormatTimeOfDay(TimeOfDay(w.clock.now))));
}

// An unreadable mirkal.ini (the installed one, opened by a user who is not
// root) is reported, not shown as defaults that a save would fail to store.
TEST(MainForm, UnreadableSettingsAreReported) {
    Window w("");
    // Root reads every file: a link to itself fails to open for root too.
    std::filesystem::create_symlink("mirkal.ini", w.dir.File("mirkal.ini"));
    w.Open();
    EXPECT_TRUE(w.prompter.Last().contains("mirkal.ini")) << w.prompter.Last().toStdString();
    EXPECT_TRUE(w.TreeWidgetCaptions().empty());
}

TEST(MainForm, AddServerFindsExistingNamesIgnoringAsciiCase) {
    Window w;
    TMainForm& form = w.Open();
    w.prompter.texts = {QString("ALPHA"), QString("gamma"), QString(""), std::nullopt};
    form.bAddServerClick();
    EXPECT_EQ(w.prompter.Last(), kAlreadyExist);
    EXPECT_EQ(form.SelectedNode(), w.Node("alpha")) << "the existing server is selected";
    form.bAddServerClick();
    EXPECT_EQ(w.TreeWidgetCaptions().back(), "gamma") << "a new server comes last";
    EXPECT_EQ(form.SelectedNode(), w.Node("alpha")) << "and is not selected";
    const auto before = w.Captions();
    form.bAddServerClick();  // empty answer
    form.bAddServerClick();  // cancelled
    EXPECT_EQ(w.Captions(), before);
    EXPECT_EQ(w.prompter.asked.front(), "Add server name|Server name");
}

TEST(MainForm, AddDatabaseGoesUnderTheSelectedNodesServerWithPanelTimes) {
    Window w;
    TMainForm& form = w.Open();
    form.bAddDBClick();
    EXPECT_EQ(w.prompter.Last(), kNoServerSelected);

    form.SelectNode(w.Node("employee"));
    form.cbTimeLimit->click();
    form.meStart->setText("09:15");
    form.meEnd->setText("17:45");
    w.prompter.texts = {QString("new.fdb")};
    form.bAddDBClick();
    EXPECT_EQ(w.Captions(), (std::vector<std::string>{"alpha", "/db/one.fdb", "/db/three.fdb", "beta", "employee",
                                                      "new.fdb"}));
    const DBRecord& added = w.Record("new.fdb");
    EXPECT_EQ(added.ServerName, "beta");
    EXPECT_EQ(added.StartTime, EncodeTime(9, 15, 0));
    EXPECT_EQ(added.EndTime, EncodeTime(17, 45, 0));
    EXPECT_EQ(added.LogInterval, 0);
    EXPECT_EQ(added.AccessMethod, 0);
    EXPECT_EQ(added.Password, "Rt7vNq2xK") << "from NewDatabasePassword of Common";
    EXPECT_EQ(form.SelectedNode(), w.Node("employee"));
}

TEST(MainForm, RemoveDatabaseAndRemoveServerAskFirst) {
    Window w;
    TMainForm& form = w.Open();
    form.SelectNode(w.Node("alpha"));
    form.bRemoveDBClick();
    EXPECT_TRUE(w.prompter.shown.empty()) << "Remove Database with a server selected does nothing";

    form.SelectNode(w.Node("/db/three.fdb"));
    w.prompter.answers = {false};
    form.bRemoveDBClick();
    EXPECT_EQ(w.prompter.Last(), "Do you want to remove database \r\n/db/three.fdb\r\n from monitoring?");
    EXPECT_NE(w.Node("/db/three.fdb"), 0u);
    form.bRemoveDBClick();
    EXPECT_EQ(w.Node("/db/three.fdb"), 0u);
    EXPECT_EQ(form.SelectedNode(), 0u);

    form.bRemoveServerClick();
    EXPECT_EQ(w.prompter.Last(), kNoServerSelected);
    form.SelectNode(w.Node("/db/one.fdb"));
    form.bRemoveServerClick();
    EXPECT_EQ(w.prompter.Last(), "Do you want to remove server alpha and all its databases from monitoring?");
    EXPECT_EQ(w.Captions(), (std::vector<std::string>{"beta", "employee"}));
    EXPECT_EQ(w.TreeWidgetCaptions(), w.Captions());
}

TEST(MainForm, RenamingUpdatesRecordsAndSortsTheLevel) {
    Window w;
    TMainForm& form = w.Open();
    const NodeId alpha = w.Node("alpha");
    // As the tree's in-place editor does it.
    QTreeWidgetItem* item = form.tvDatabases->topLevelItem(0);
    item->setText(0, "zulu");
    QApplication::processEvents();
    EXPECT_EQ(w.Record("/db/one.fdb").ServerName, "zulu");
    EXPECT_EQ(w.Record("/db/three.fdb").ServerName, "zulu");
    EXPECT_EQ(w.Record("employee").ServerName, "beta");
    EXPECT_EQ(w.TreeWidgetCaptions(),
              (std::vector<std::string>{"beta", "employee", "zulu", "/db/one.fdb", "/db/three.fdb"}));
    form.tvDatabasesEdited(w.Node("/db/one.fdb"), "x.fdb");
    QApplication::processEvents();
    EXPECT_EQ(w.Record("x.fdb").DatabaseName, "x.fdb");
    EXPECT_EQ(w.Record("x.fdb").ServerName, "zulu");
    EXPECT_EQ(form.Tree().Node(alpha)->children.front(), w.Node("/db/three.fdb"));
}

TEST(MainForm, PanelIsStoredOnLeavingAndRefilledOnClick) {
    Window w;
    TMainForm& form = w.Open();
    form.show();
    form.SelectNode(w.Node("/db/one.fdb"));
    EXPECT_EQ(form.cbStatMethod->currentIndex(), 2);
    EXPECT_EQ(form.cbInterval->currentText(), "1 minute") << "90 s is not in the table";
    EXPECT_EQ(form.meStart->text(), "07:30");
    EXPECT_TRUE(form.meStart->isEnabled());
    EXPECT_TRUE(form.meStart->font().bold());
    EXPECT_EQ(form.edUser->text(), "MONITOR");

    form.edUser->setText("TYPED");
    const QRect rect = form.tvDatabases->visualItemRect(form.tvDatabases->currentItem());
    QTest::mouseClick(form.tvDatabases->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(form.edUser->text(), "MONITOR") << "a click on the selected node refills the panel";

    form.edUser->setText("OTHER");
    form.meEnd->setText("20:00");
    form.SelectNode(w.Node("beta"));
    const DBRecord& one = w.Record("/db/one.fdb");
    EXPECT_EQ(one.UserName, "OTHER");
    EXPECT_EQ(one.EndTime, EncodeTime(20, 0, 0));
    EXPECT_EQ(one.LogInterval, 60);
    EXPECT_FALSE(form.cbEnable->isEnabled()) << "a server has no record to edit";
    EXPECT_FALSE(form.meStart->isEnabled());

    // A time that does not parse stops the store at that field.
    form.SelectNode(w.Node("employee"));
    form.edUser->setText("NOT STORED");
    form.meStart->setText("25:00");
    form.SelectNode(w.Node("alpha"));
    EXPECT_EQ(w.prompter.Last(), "'25:00' is not a valid time");
    EXPECT_EQ(w.Record("employee").UserName, "SYSDBA");
    EXPECT_EQ(form.SelectedNode(), w.Node("alpha")) << "the move is not refused";
}

TEST(MainForm, MethodAndIntervalChangesGoStraightToTheRecord) {
    Window w;
    TMainForm& form = w.Open();
    form.SelectNode(w.Node("employee"));
    form.cbInterval->setCurrentIndex(4);
    EXPECT_EQ(w.Record("employee").LogInterval, 600);
    EXPECT_TRUE(form.cbRoundTime->isEnabled());
    form.cbInterval->setEditText("7 minutes");
    EXPECT_EQ(w.Record("employee").LogInterval, 60) << "typed text that is no item";
    EXPECT_FALSE(form.cbRoundTime->isEnabled());
    form.cbStatMethod->setCurrentIndex(2);
    form.cbStatMethodChange();
    EXPECT_EQ(w.Record("employee").AccessMethod, 2);
}

TEST(MainForm, EnablingOneDatabaseDisablesAllOthers) {
    Window w;
    TMainForm& form = w.Open();
    w.Record("employee").Enabled = true;  // two enabled, as a hand-edited file may have
    form.SelectNode(w.Node("/db/three.fdb"));
    ASSERT_FALSE(form.cbEnable->isChecked());
    form.cbEnable->click();
    EXPECT_TRUE(w.Record("/db/three.fdb").Enabled);
    EXPECT_FALSE(w.Record("/db/one.fdb").Enabled);
    EXPECT_FALSE(w.Record("employee").Enabled);

    w.Record("employee").Enabled = true;
    form.cbEnable->click();
    EXPECT_FALSE(w.Record("/db/three.fdb").Enabled);
    EXPECT_TRUE(w.Record("employee").Enabled) << "unchecking touches the selected database only";
}

TEST(MainForm, TimeWindowIsCheckedWhenAFieldIsLeft) {
    Window w;
    TMainForm& form = w.Open();
    form.SelectNode(w.Node("/db/one.fdb"));
    struct Case {
        const char* name;
        const char* start;
        const char* end;
        bool leaveStart;
        const char* message;
    };
    const Case cases[] = {
        {"ordered", "08:00", "18:00", true, nullptr},
        {"equal", "12:00", "12:00", false, nullptr},
        {"start after end", "19:00", "18:00", true, "End time can't be less then start time!"},
        {"bad start", "24:00", "18:00", true, "'24:00' is not a valid time"},
        {"bad end while leaving start", "08:00", "18:99", true, "'18:99' is not a valid time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.prompter.shown.clear();
        form.meStart->setText(c.start);
        form.meEnd->setText(c.end);
        c.leaveStart ? form.meStartExit() : form.meEndExit();
        if (c.message) {
            ASSERT_EQ(w.prompter.shown.size(), 1u);
            EXPECT_EQ(w.prompter.Last(), c.message);
        } else {
            EXPECT_TRUE(w.prompter.shown.empty());
        }
    }
    EXPECT_EQ(w.Record("/db/one.fdb").StartTime, EncodeTime(7, 30, 0)) << "the checks store nothing";
}

TEST(MainForm, AnUnfilledTimeFieldRefusesToBeLeft) {
    Window w;
    TMainForm& form = w.Open();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.SelectNode(w.Node("/db/one.fdb"));
    form.meStart->setFocus();
    form.meStart->setText("1");
    form.edUser->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(w.prompter.Last(), kInvalidInputValue);
    EXPECT_EQ(w.prompter.beeps, 1);
    EXPECT_TRUE(form.meStart->hasFocus());
}

TEST(MainForm, ClosingAlwaysAsks) {
    Window w;
    TMainForm& form = w.Open();
    form.show();
    w.prompter.answers = {false};
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(w.prompter.Last(), kCloseQuestion);
    ASSERT_TRUE(form.SaveAllClick());
    w.prompter.shown.clear();
    EXPECT_TRUE(form.close()) << "OK closes, also right after a save";
    EXPECT_EQ(w.prompter.Texts(), std::vector<QString>{kCloseQuestion});
}

TEST(MainForm, SaveStoresThePanelAndKeepsTheOldFileOnABadNumber) {
    Window w;
    TMainForm& form = w.Open();
    const std::string path = w.dir.File("mirkal.ini");
    const std::string before = ReadText(path);
    form.edMaxErrors->setText("lots");
    EXPECT_FALSE(form.SaveAllClick());
    EXPECT_EQ(w.prompter.Last(), "'lots' is not a valid integer value");
    EXPECT_EQ(ReadText(path), before);

    form.edMaxErrors->setText("9");
    form.SelectNode(w.Node("employee"));
    form.edPassword->setText("changed");
    ASSERT_TRUE(form.SaveAllClick());
    const ProfileFile saved = ProfileFile::LoadOrEmpty(path);
    EXPECT_EQ(*saved.Read("Common", "MaxErrors"), "9");
    EXPECT_EQ(*saved.Read("DB3", "DatabaseName"), "employee");
    EXPECT_EQ(*saved.Read("DB3", "Password"), "changed");
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(MainForm, ApplyOffersARestartOnlyToARunningOrPausedService) {
    {
        Window w("alternating-servers.ini", {S::Stopped});
        w.Open().SaveButtonClick();
        EXPECT_TRUE(w.prompter.shown.empty());
    }
    {
        Window w("alternating-servers.ini", {S::Running, S::Running, S::Running, S::Stopped, S::Stopped, S::Running});
        TMainForm& form = w.Open();
        w.service.calls.clear();
        form.SaveButtonClick();
        EXPECT_EQ(w.prompter.Last(), kRestartQuestion);
        EXPECT_EQ(w.service.calls,
                  (std::vector<std::string>{"query", "query", "send 1", "query", "query", "start", "query"}));
        EXPECT_EQ(form.lbService->text(), "running");
        EXPECT_EQ(w.waited, 2000);
    }
    {
        Window w("alternating-servers.ini", {S::Paused});
        TMainForm& form = w.Open();
        w.prompter.answers = {false};
        w.service.calls.clear();
        form.SaveButtonClick();
        EXPECT_EQ(w.service.calls, (std::vector<std::string>{"query"}));
    }
}

TEST(MainForm, ServiceBarShowsTheStateFoundAtCreation) {
    struct Case {
        S state;
        const char* text;
        const char* install;
        QColor colour;
        bool start, stop, pause, restart;
    };
    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    const Case cases[] = {
        {S::NotInstalled, "not installed", "Install", windowText, false, false, false, false},
        {S::Stopped, "stopped", "Uninstall", QColor(128, 0, 0), true, false, false, false},
        {S::Running, "running", "Uninstall", QColor(0, 128, 0), false, true, true, true},
        {S::Paused, "paused", "Uninstall", QColor(128, 128, 0), true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Window w("", {c.state});
        TMainForm& form = w.Open();
        EXPECT_EQ(form.lbService->text(), c.text);
        EXPECT_EQ(form.btnSvcInst->text(), c.install);
        EXPECT_EQ(form.lbService->palette().color(QPalette::WindowText), c.colour);
        EXPECT_EQ((std::vector<bool>{form.bStart->isEnabled(), form.bStop->isEnabled(), form.bPause->isEnabled(),
                                     form.bRestart->isEnabled()}),
                  (std::vector<bool>{c.start, c.stop, c.pause, c.restart}));
    }
}

TEST(MainForm, ServiceBarKeepsItsFirstLookWhenTheManagerCannotBeAsked) {
    Window w("", {S::Running});
    w.service.queryError = ServiceError{1, "System has not been booted with systemd as init system (PID 1)."};
    TMainForm& form = w.Open();
    EXPECT_EQ(w.prompter.Last(),
              "System Error.  Code: 1.\r\nSystem has not been booted with systemd as init system (PID 1).");
    EXPECT_EQ(form.lbService->text(), "not installed");
    EXPECT_EQ(form.btnSvcInst->text(), "Uninstall");
    EXPECT_TRUE(form.bStart->isEnabled());
    EXPECT_FALSE(form.bStop->isEnabled());
    EXPECT_EQ(form.cbMirkalStart->currentText(), "Automatic");
}

TEST(MainForm, ServiceBarButtonsAndStartType) {
    Window w("", {S::Stopped});
    w.service.startType = 3;
    TMainForm& form = w.Open();
    EXPECT_EQ(form.cbMirkalStart->currentText(), "Manual");
    EXPECT_EQ(std::count(w.service.calls.begin(), w.service.calls.end(), "set-start-type 2"), 0)
        << "a selection made from code calls no service";

    w.service.states = {S::Stopped, S::Stopped, S::Running};
    form.bStart->click();
    EXPECT_EQ(form.lbService->text(), "running");

    w.service.states = {S::Running};
    w.prompter.answers = {false};
    w.service.calls.clear();
    form.btnSvcInst->click();
    EXPECT_EQ(w.prompter.Last(), kRemoveQuestion);
    EXPECT_EQ(w.service.calls, (std::vector<std::string>{"query"}));
    EXPECT_EQ(form.lbService->text(), "running") << "Cancel leaves the panel as it was";

    w.service.states = {S::NotInstalled, S::Stopped};
    w.service.calls.clear();
    form.btnSvcInst->click();
    EXPECT_EQ(w.service.calls, (std::vector<std::string>{"query", "install 3", "query"}))
        << "removed elsewhere: installs without a question";

    form.cbMirkalStart->setCurrentIndex(0);
    emit form.cbMirkalStart->activated(0);
    EXPECT_EQ(w.service.calls.back(), "set-start-type 2");
    form.HelpButton->click();
    EXPECT_EQ(w.helpOpened, 1);
}

TEST(MainForm, ErrorLogPageShowsTheFileAndTheWatchHighlightsItsTab) {
    Window w;
    TMainForm& form = w.Open();
    const std::string log = w.dir.File("mirkal.log");

    form.OptionsTabs->setCurrentWidget(form.TabErrLog);
    EXPECT_EQ(form.ErrLogView->toPlainText(), "There were no any errors yet.");
    form.OptionsTabs->setCurrentWidget(form.TabDatabases);
    EXPECT_TRUE(form.ErrLogView->toPlainText().isEmpty()) << "the text is held only while shown";

    // Written before the window opened: no highlight, but shown on opening.
    WriteText(log, "old entry\r\n");
    SetWriteTime(log, kStart - 30);
    form.LogTimerTimer();
    EXPECT_FALSE(form.IsErrorTabHighlighted());

    WriteText(log, "old entry\r\nhost, db\r\nnew failure\r\n");
    SetWriteTime(log, kStart + 3);
    w.clock.now = FakeClock::FromUnix(kStart + 5);
    form.LogTimerTimer();
    EXPECT_TRUE(form.IsErrorTabHighlighted());
    form.LogTimerTimer();
    EXPECT_TRUE(form.IsErrorTabHighlighted()) << "stays until the page is opened";

    form.OptionsTabs->setCurrentWidget(form.TabErrLog);
    EXPECT_FALSE(form.IsErrorTabHighlighted());
    EXPECT_EQ(form.ErrLogView->toPlainText(), "old entry\nhost, db\nnew failure");
    EXPECT_EQ(form.ErrLogView->textCursor().position(), form.ErrLogView->toPlainText().size());

    // A change while the page is shown reloads it in place; typed text goes.
    form.ErrLogView->appendPlainText("typed by the user");
    WriteText(log, "only entry\r\n");
    SetWriteTime(log, kStart + 8);
    w.clock.now = FakeClock::FromUnix(kStart + 10);
    form.LogTimerTimer();
    EXPECT_EQ(form.ErrLogView->toPlainText(), "only entry");
    EXPECT_FALSE(form.IsErrorTabHighlighted());
    EXPECT_EQ(ReadText(log), "only entry\r\n");
}

TEST(MainForm, ConnectionCheckReportsAndSetsTheMethod) {
    Window w;
    TMainForm& form = w.Open();
    form.SelectNode(w.Node("alpha"));
    form.bCheckDBClick();
    EXPECT_TRUE(w.reader.seen.empty()) << "a server node checks nothing";

    form.SelectNode(w.Node("employee"));
    form.edPassword->setText("");
    form.bCheckDBClick();
    EXPECT_EQ(w.prompter.Last(), kMissingCredentialsMessage);
    EXPECT_TRUE(w.reader.seen.empty());

    form.edPassword->setText("typed");
    form.cbStatMethod->setCurrentIndex(2);
    form.bCheckDBClick();
    EXPECT_EQ(w.reader.seen.back(), "beta:employee|SYSDBA|typed") << "credentials from the panel";
    EXPECT_EQ(w.prompter.shown.back().kind, Prompter::Kind::Plain);
    EXPECT_EQ(w.prompter.Last(), "Error connection refused");
    EXPECT_EQ(form.cbStatMethod->currentIndex(), 2);

    w.reader.info = DatabaseInfo{3, 12, 0, "LI-V6.3.11.33637 Firebird 3.0"};
    form.bCheckDBClick();
    EXPECT_EQ(w.prompter.Last(), "Dialect 3\r\nODS 12.0\r\nLI-V6.3.11.33637 Firebird 3.0\r\n\r\nAvailable Access "
                                 "methods:\r\n - Services API\r\n - Firebird API - isc_database_info\r\n");
    EXPECT_EQ(form.cbStatMethod->currentIndex(), 1);
    EXPECT_EQ(w.Record("employee").AccessMethod, 1);
    EXPECT_EQ(w.Record("employee").Password, "Rt7vNq2x") << "the check stores no credentials";

    // No server name: a local attachment by path, as the collector makes it.
    w.Record("employee").ServerName.clear();
    form.bCheckDBClick();
    EXPECT_EQ(w.reader.seen.back(), "employee|SYSDBA|typed");
}

// With MIRKAL_SCREENSHOT_DIR set, saves a picture of each page.
TEST(MainForm, Screenshots) {
    const char* out = std::getenv("MIRKAL_SCREENSHOT_DIR");
    if (!out) GTEST_SKIP() << "MIRKAL_SCREENSHOT_DIR not set";
    Window w("alternating-servers.ini", {S::Running});
    WriteText(w.dir.File("mirkal.log"),
              "12.12.2026 10:00:01\r\nalpha, /db/one.fdb\r\nUnable to complete network request to host \"alpha\".\r\n");
    TMainForm& form = w.Open();
    form.show();
    form.SelectNode(w.Node("/db/one.fdb"));
    form.TMTimer();
    QApplication::processEvents();
    form.grab().save(QString(out) + "/config-databases.png");
    form.OptionsTabs->setCurrentWidget(form.TabCommon);
    SetWriteTime(w.dir.File("mirkal.log"), kStart + 1);
    w.clock.now = FakeClock::FromUnix(kStart + 2);
    form.LogTimerTimer();
    QApplication::processEvents();
    form.grab().save(QString(out) + "/config-common.png");
    form.OptionsTabs->setCurrentWidget(form.TabErrLog);
    QApplication::processEvents();
    form.grab().save(QString(out) + "/config-errorlog.png");
}
