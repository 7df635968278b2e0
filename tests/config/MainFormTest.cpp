/*
 * Drives the configuration window, TMainForm, through its pages with every outside dependency
 * replaced: a temporary home directory holding mirkal.ini, a scripted service manager, a prompter
 * that answers from queues, a clock set by hand and FakeInfoReader for connection checks. Window
 * builds that setup and opens the form. Tests then click, type or call handlers directly and check
 * the tree, panel, records, saved file and recorded dialogs. Service requests, connection checks
 * and error-log reads finish on other threads, so tests wait through CheckFinished, ServiceIdle
 * and LogRead before reading results. The MainFormSave tests compare saved files byte for byte and
 * through CollectorView, which reads a file as the collector would.
 */
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "common/DateTime.h"
#include "EightBitText.h"
#include "ErrorLogWatch.h"
#include "FakeClock.h"
#include "FakePrompter.h"
#include "FakeServiceControl.h"
#include "MainFormTexts.h"
#include "ErrorLogPage.h"
#include "CommonSettingsPage.h"
#include "ServiceBar.h"
#include "common/service/SystemdServiceControl.h"
#include "ControlLookup.h"
#include "DatabasesPage.h"
#include "DatabaseTreeModel.h"
#include "TMainForm.h"
#include "common/Settings.h"
#include "common/ValueEncoding.h"

using namespace mirkal;
using namespace mirkal::config;
using namespace mirkal::config::test;
using S = ServiceState;

namespace {

// Answers on the check's thread; while held, it answers only when released,
// as a server that accepts and then says nothing.
class FakeInfoReader : public DatabaseInfoReader {
public:
    // While unset, each Read fails and copies error into the caller's message. Once set, each Read
    // returns a copy of it.
    std::optional<DatabaseInfo> info;
    std::string error = "connection refused";
    // One entry per Read as connectionString|user|password, with the matching connect limit in
    // limits, so tests can see exactly what the panel passed on.
    std::vector<std::string> seen;
    std::vector<int> limits;
    // A test sets it before starting a check to keep Read blocked; Release clears it under the
    // lock and wakes the waiting reads.
    bool hold = false;

    // Unblocks any held Read, then waits until running_ is 0, so a Read still in progress on the
    // check's thread returns before the mutex and condition variables are destroyed.
    ~FakeInfoReader() override {
        Release();
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return running_ == 0; });
    }
    std::optional<DatabaseInfo> Read(const ConnectionSettings& c, int limit, std::string& errorOut) override {
        // The whole call runs under mutex_. While hold is set, released_.wait gives up the lock,
        // so Release and LastSeen can still take it.
        std::unique_lock lock(mutex_);
        ++running_;
        seen.push_back(c.ConnectionString() + "|" + c.UserName + "|" + c.Password);
        limits.push_back(limit);
        released_.wait(lock, [this] { return !hold; });
        // errorOut is written only on failure. The answer is copied before running_ drops, so the
        // destructor's wait also covers the copy.
        if (!info) errorOut = error;
        auto answer = info;
        --running_;
        // Wakes the destructor, which is waiting for running_ to reach 0.
        idle_.notify_all();
        return answer;
    }
    void Release() {
        const std::lock_guard lock(mutex_);
        hold = false;
        released_.notify_all();
    }
    std::string LastSeen() {
        const std::lock_guard lock(mutex_);
        return seen.empty() ? std::string() : seen.back();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::condition_variable idle_;
    // Number of Read calls that have started and not yet returned; guarded by mutex_.
    int running_ = 0;
};

// The check answers on another thread: wait until the window took it.
bool CheckFinished(TMainForm& form) {
    // Polls while processing events. Unless held, the fake reader answers at once, so 10 seconds
    // is ample.
    return QTest::qWaitFor([&form] { return !form.Databases().IsCheckRunning(); }, 10000);
}

// Service requests run off the window's thread: wait until the bar took the answer.
bool ServiceIdle(TMainForm& form) {
    // 60 seconds also covers the systemctl test, where each hanging request ends only at its own
    // limit.
    return QTest::qWaitFor([&form] { return !form.Services().IsBusy(); }, 60000);
}

// The error log is read off the window's thread too.
bool LogRead(TMainForm& form) {
    return QTest::qWaitFor([&form] { return !form.ErrorLog().IsReading(); }, 60000);
}

// Unix time the fake clock starts at. Log write times are set relative to it: kStart + 3 is newer
// than the window's opening and kStart - 30 is older.
constexpr std::time_t kStart = 1'700'000'000;

// One window over a home directory of its own, with every outside service
// replaced.
struct Window {
    TempDir dir;
    FakeServiceControl service;
    FakePrompter prompter;
    FakeInfoReader reader;
    FakeClock clock;
    // Total of the milliseconds the form asked to wait through services.wait; the fake wait
    // returns at once.
    int waited = 0;
    // Times the form asked to open help.
    int helpOpened = 0;
    // The service manager the window talks to; the fake unless a test puts another in.
    ServiceControl* control = &service;
    // Null unless a test sets it before Open; it is handed to the form as services.windowSettings.
    QSettings* windowSettings = nullptr;
    // Declared last, so it is destroyed first, while the fakes and the directory it points at
    // still exist.
    std::unique_ptr<TMainForm> form;

    // An empty fixture leaves mirkal.ini absent, so a test can write its own file. states becomes
    // the scripted service manager's answers, and the clock starts at kStart.
    explicit Window(const std::string& fixture = "alternating-servers.ini", std::deque<S> states = {S::Stopped}) {
        if (!fixture.empty()) std::filesystem::copy_file(DataFile(fixture), dir.File("mirkal.ini"));
        service.states = std::move(states);
        clock.now = FakeClock::FromUnix(kStart);
    }
    // Each call builds a new form over the same fakes, so control and windowSettings must be set
    // before it. With waitForService, the first service query, which runs off the window thread,
    // finishes before Open returns, so tests start from a settled service bar.
    TMainForm& Open(bool waitForService = true) {
        MainFormServices services;
        services.homeDirectory = dir.Path();
        services.service = control;
        services.prompter = &prompter;
        services.infoReader = &reader;
        services.clock = &clock;
        services.wait = [this](int ms) { waited += ms; };
        services.openHelp = [this] { ++helpOpened; };
        services.openContact = [] {};
        services.showAbout = [] {};
        services.windowSettings = windowSettings;
        form = std::make_unique<TMainForm>(std::move(services));
        if (waitForService) {
            EXPECT_TRUE(ServiceIdle(*form));
        }
        return *form;
    }
    // Returns the first node in tree order with that caption, or 0 when none matches; tests
    // compare with 0 to see that a node is gone.
    NodeId Node(const std::string& caption) {
        for (NodeId id : form->Databases().Tree().TreeOrder())
            if (form->Databases().Tree().Node(id)->caption == caption) return id;
        return 0;
    }
    // Dereferences without a check, so the caption must name a database node.
    DBRecord& Record(const std::string& caption) { return *form->Databases().Tree().Record(Node(caption)); }
    std::vector<std::string> Captions() {
        std::vector<std::string> result;
        for (NodeId id : form->Databases().Tree().TreeOrder()) result.push_back(form->Databases().Tree().Node(id)->caption);
        return result;
    }
    // What the tree view shows, walked through its model.
    std::vector<std::string> TreeWidgetCaptions() {
        std::vector<std::string> result;
        const QAbstractItemModel* model = Control<QTreeView>(*form, "tvDatabases")->model();
        // Walks two levels only: servers at the top and their databases one level below.
        for (int s = 0; s < model->rowCount(); ++s) {
            const QModelIndex server = model->index(s, 0);
            result.push_back(server.data().toString().toStdString());
            for (int d = 0; d < model->rowCount(server); ++d)
                result.push_back(model->index(d, 0, server).data().toString().toStdString());
        }
        return result;
    }
};

// Sets both the access and the modification time, so the log watch compares a chosen write time
// with the fake clock.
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
    const CommonPage common = form.Common().Values();
    EXPECT_EQ(common.DataPath, "/var/lib/mirkal");
    EXPECT_EQ(common.MaxErrors, "7");
    EXPECT_TRUE(common.KeepLogOpen);
    w.prompter.directory = QString("/srv/logs/");
    // The directory chooser's answer loses its trailing slash before it reaches the page.
    form.Common().ChooseDataPath();
    EXPECT_EQ(form.Common().Values().DataPath, "/srv/logs") << "without the trailing separator";
    // Opening selects nothing, so the record controls stay disabled until a node is chosen.
    EXPECT_EQ(form.Databases().SelectedNode(), 0u);
    EXPECT_FALSE(Control<QCheckBox>(form, "cbEnable")->isEnabled()) << "no record to edit yet";
    EXPECT_EQ(Control<QLineEdit>(form, "edPassword")->echoMode(), QLineEdit::Password);
    // The clock label shows zeros until the first timer tick and then shows the fake clock's time.
    EXPECT_EQ(Control<QLabel>(form, "lbTime")->text(), "00:00:00");
    form.TMTimer();
    EXPECT_EQ(Control<QLabel>(form, "lbTime")->text(), QString::fromStdString(FormatTimeOfDay(TimeOfDay(w.clock.now))));
}

TEST(MainForm, AddServerFindsExistingNamesIgnoringAsciiCase) {
    Window w;
    TMainForm& form = w.Open();
    // Four queued answers for four clicks: a name that differs from alpha only in case, a new
    // name, an empty string and a cancel.
    w.prompter.texts = {QString("ALPHA"), QString("gamma"), QString(""), std::nullopt};
    form.Databases().bAddServerClick();
    EXPECT_EQ(w.prompter.Last(), kAlreadyExist);
    EXPECT_EQ(form.Databases().SelectedNode(), w.Node("alpha")) << "the existing server is selected";
    form.Databases().bAddServerClick();
    EXPECT_EQ(w.TreeWidgetCaptions().back(), "gamma") << "a new server comes last";
    EXPECT_EQ(form.Databases().SelectedNode(), w.Node("alpha")) << "and is not selected";
    const auto before = w.Captions();
    form.Databases().bAddServerClick();  // empty answer
    form.Databases().bAddServerClick();  // cancelled
    EXPECT_EQ(w.Captions(), before);
    // asked holds title|label, so this checks the dialog's wording.
    EXPECT_EQ(w.prompter.asked.front(), "Add server name|Server name");
}

TEST(MainForm, AddDatabaseGoesUnderTheSelectedNodesServerWithPanelTimes) {
    Window w;
    TMainForm& form = w.Open();
    // With nothing selected there is no server to add under, so only the message appears.
    form.Databases().bAddDBClick();
    EXPECT_EQ(w.prompter.Last(), kNoServerSelected);

    // A selected database node makes its server, beta, the target. The time window set here is
    // copied into the new record.
    form.Databases().SelectNode(w.Node("employee"));
    Control<QCheckBox>(form, "cbTimeLimit")->click();
    Control<QLineEdit>(form, "meStart")->setText("09:15");
    Control<QLineEdit>(form, "meEnd")->setText("17:45");
    w.prompter.texts = {QString("new.fdb")};
    form.Databases().bAddDBClick();
    EXPECT_EQ(w.Captions(), (std::vector<std::string>{"alpha", "/db/one.fdb", "/db/three.fdb", "beta", "employee",
                                                      "new.fdb"}));
    const DBRecord& added = w.Record("new.fdb");
    EXPECT_EQ(added.ServerName, "beta");
    EXPECT_EQ(added.StartTime, EncodeTime(9, 15, 0));
    EXPECT_EQ(added.EndTime, EncodeTime(17, 45, 0));
    EXPECT_EQ(added.LogInterval, 0);
    EXPECT_EQ(added.AccessMethod, 0);
    EXPECT_EQ(added.Password, "Rt7vNq2xK") << "from NewDatabasePassword of Common";
    // The selection stays on the node that was chosen; the new database is not selected.
    EXPECT_EQ(form.Databases().SelectedNode(), w.Node("employee"));
}

TEST(MainForm, RemoveDatabaseAndRemoveServerAskFirst) {
    Window w;
    TMainForm& form = w.Open();
    form.Databases().SelectNode(w.Node("alpha"));
    form.Databases().bRemoveDBClick();
    EXPECT_TRUE(w.prompter.shown.empty()) << "Remove Database with a server selected does nothing";

    form.Databases().SelectNode(w.Node("/db/three.fdb"));
    // One No is queued. The second click finds the queue empty, gets Yes and removes the node.
    w.prompter.answers = {false};
    form.Databases().bRemoveDBClick();
    EXPECT_EQ(w.prompter.Last(), "Do you want to remove database \r\n/db/three.fdb\r\n from monitoring?");
    EXPECT_NE(w.Node("/db/three.fdb"), 0u);
    form.Databases().bRemoveDBClick();
    EXPECT_EQ(w.Node("/db/three.fdb"), 0u);
    EXPECT_EQ(form.Databases().SelectedNode(), 0u);

    // After the removal nothing is selected, so Remove Server has no server to name.
    form.Databases().bRemoveServerClick();
    EXPECT_EQ(w.prompter.Last(), kNoServerSelected);
    // A selected database node stands for its server, alpha.
    form.Databases().SelectNode(w.Node("/db/one.fdb"));
    form.Databases().bRemoveServerClick();
    EXPECT_EQ(w.prompter.Last(), "Do you want to remove server alpha and all its databases from monitoring?");
    EXPECT_EQ(w.Captions(), (std::vector<std::string>{"beta", "employee"}));
    EXPECT_EQ(w.TreeWidgetCaptions(), w.Captions());
}

TEST(MainForm, RenamingUpdatesRecordsAndSortsTheLevel) {
    Window w;
    TMainForm& form = w.Open();
    const NodeId alpha = w.Node("alpha");
    // As the tree's in-place editor does it.
    Control<QTreeView>(form, "tvDatabases")->model()->setData(Control<QTreeView>(form, "tvDatabases")->model()->index(0, 0), "zulu");
    // processEvents lets the model's change reach the records and re-sort the top level, which
    // puts zulu after beta.
    QApplication::processEvents();
    EXPECT_EQ(w.Record("/db/one.fdb").ServerName, "zulu");
    EXPECT_EQ(w.Record("/db/three.fdb").ServerName, "zulu");
    EXPECT_EQ(w.Record("employee").ServerName, "beta");
    EXPECT_EQ(w.TreeWidgetCaptions(),
              (std::vector<std::string>{"beta", "employee", "zulu", "/db/one.fdb", "/db/three.fdb"}));
    form.Databases().tvDatabasesEdited(w.Node("/db/one.fdb"), "x.fdb");
    QApplication::processEvents();
    EXPECT_EQ(w.Record("x.fdb").DatabaseName, "x.fdb");
    EXPECT_EQ(w.Record("x.fdb").ServerName, "zulu");
    // x.fdb sorts after /db/three.fdb because '/' sorts before 'x', so three moves to be the first
    // child.
    EXPECT_EQ(form.Databases().Tree().Node(alpha)->children.front(), w.Node("/db/three.fdb"));
}

TEST(MainForm, PanelIsStoredOnLeavingAndRefilledOnClick) {
    Window w;
    TMainForm& form = w.Open();
    form.show();
    form.Databases().SelectNode(w.Node("/db/one.fdb"));
    EXPECT_EQ(Control<QComboBox>(form, "cbStatMethod")->currentIndex(), 2);
    EXPECT_EQ(Control<QComboBox>(form, "cbInterval")->currentText(), "90 seconds") << "not in the list, shown as it is";
    EXPECT_EQ(Control<QLineEdit>(form, "meStart")->text(), "07:30");
    EXPECT_TRUE(Control<QLineEdit>(form, "meStart")->isEnabled());
    EXPECT_TRUE(Control<QLineEdit>(form, "meStart")->font().bold());
    EXPECT_EQ(Control<QLineEdit>(form, "edUser")->text(), "MONITOR");

    Control<QLineEdit>(form, "edUser")->setText("OTHER");
    // Clicking the row that is already current must not refill the panel from the record, which
    // would lose the typed user.
    const QRect rect = Control<QTreeView>(form, "tvDatabases")->visualRect(Control<QTreeView>(form, "tvDatabases")->currentIndex());
    QTest::mouseClick(Control<QTreeView>(form, "tvDatabases")->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(Control<QLineEdit>(form, "edUser")->text(), "OTHER") << "a click on the selected node keeps what was typed";

    Control<QLineEdit>(form, "meEnd")->setText("20:00");
    // Moving to the server stores the panel into the record: the typed user, the new end time and
    // the unchanged 90 seconds.
    form.Databases().SelectNode(w.Node("beta"));
    const DBRecord& one = w.Record("/db/one.fdb");
    EXPECT_EQ(one.UserName, "OTHER");
    EXPECT_EQ(one.EndTime, EncodeTime(20, 0, 0));
    EXPECT_EQ(one.LogInterval, 90);
    EXPECT_FALSE(Control<QCheckBox>(form, "cbEnable")->isEnabled()) << "a server has no record to edit";
    EXPECT_FALSE(Control<QLineEdit>(form, "meStart")->isEnabled());

    // A time that does not parse keeps the selection, and stores nothing yet.
    form.Databases().SelectNode(w.Node("employee"));
    Control<QLineEdit>(form, "edUser")->setText("NOT YET STORED");
    // 25:00 does not parse, so the move to alpha is refused with a message, and no field is
    // stored, not even the valid user.
    Control<QLineEdit>(form, "meStart")->setText("25:00");
    form.Databases().SelectNode(w.Node("alpha"));
    QApplication::processEvents();
    EXPECT_EQ(w.prompter.Last(), "'25:00' is not a valid time");
    EXPECT_EQ(w.Record("employee").UserName, "SYSDBA");
    EXPECT_EQ(form.Databases().SelectedNode(), w.Node("employee")) << "the move is refused";
    EXPECT_EQ(Control<QLineEdit>(form, "edUser")->text(), "NOT YET STORED");
}

TEST(MainForm, MethodAndIntervalChangesGoStraightToTheRecord) {
    Window w;
    TMainForm& form = w.Open();
    form.Databases().SelectNode(w.Node("employee"));
    // Index 4 of the interval list stores 600 seconds at once, without leaving the node.
    Control<QComboBox>(form, "cbInterval")->setCurrentIndex(4);
    EXPECT_EQ(w.Record("employee").LogInterval, 600);
    EXPECT_TRUE(Control<QCheckBox>(form, "cbRoundTime")->isEnabled());
    // Typed text is parsed as well: 7 minutes gives 7 × 60 = 420 seconds.
    Control<QComboBox>(form, "cbInterval")->setEditText("7 minutes");
    EXPECT_EQ(w.Record("employee").LogInterval, 420) << "typed text that is no item";
    Control<QComboBox>(form, "cbInterval")->setEditText("2 min");
    // Round time is enabled at 600 seconds and disabled once "2 min" is typed.
    EXPECT_FALSE(Control<QCheckBox>(form, "cbRoundTime")->isEnabled());
    Control<QComboBox>(form, "cbStatMethod")->setCurrentIndex(2);
    form.Databases().cbStatMethodChange();
    EXPECT_EQ(w.Record("employee").AccessMethod, 2);
}

TEST(MainForm, EnablingOneDatabaseDisablesAllOthers) {
    Window w;
    TMainForm& form = w.Open();
    w.Record("employee").Enabled = true;  // two enabled, as a hand-edited file may have
    form.Databases().SelectNode(w.Node("/db/three.fdb"));
    ASSERT_FALSE(Control<QCheckBox>(form, "cbEnable")->isChecked());
    Control<QCheckBox>(form, "cbEnable")->click();
    EXPECT_TRUE(w.Record("/db/three.fdb").Enabled);
    EXPECT_FALSE(w.Record("/db/one.fdb").Enabled);
    EXPECT_FALSE(w.Record("employee").Enabled);

    w.Record("employee").Enabled = true;
    // The box is checked now, so this click unchecks it.
    Control<QCheckBox>(form, "cbEnable")->click();
    EXPECT_FALSE(w.Record("/db/three.fdb").Enabled);
    EXPECT_TRUE(w.Record("employee").Enabled) << "unchecking touches the selected database only";
}

TEST(MainForm, TimeWindowIsCheckedWhenAFieldIsLeft) {
    Window w;
    TMainForm& form = w.Open();
    form.Databases().SelectNode(w.Node("/db/one.fdb"));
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
        Control<QLineEdit>(form, "meStart")->setText(c.start);
        Control<QLineEdit>(form, "meEnd")->setText(c.end);
        // Only the exit handler of the chosen field runs, but it checks both times: leaving start
        // can report a bad end.
        c.leaveStart ? form.Databases().meStartExit() : form.Databases().meEndExit();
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
    // The field-leave check is driven by a real focus change, which needs the shown window to be
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Databases().SelectNode(w.Node("/db/one.fdb"));
    Control<QLineEdit>(form, "meStart")->setFocus();
    // A single digit is not a complete time.
    Control<QLineEdit>(form, "meStart")->setText("1");
    Control<QLineEdit>(form, "edUser")->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(w.prompter.Last(), kInvalidInputValue);
    EXPECT_EQ(w.prompter.beeps, 1);
    // Focus stays in the unfilled field and one beep sounds.
    EXPECT_TRUE(Control<QLineEdit>(form, "meStart")->hasFocus());
}

TEST(MainForm, ARefusedLeaveKeepsTypedCredentialsAndEscapeRestoresTheTime) {
    Window w;
    TMainForm& form = w.Open();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const NodeId one = w.Node("/db/one.fdb");
    form.Databases().SelectNode(one);
    Control<QLineEdit>(form, "edUser")->setText("TYPED USER");
    Control<QLineEdit>(form, "edPassword")->setText("typed password");
    // A real click gives meStart focus, so the later click on the tree is a real move of focus out
    // of it.
    QTest::mouseClick(Control<QLineEdit>(form, "meStart"), Qt::LeftButton);
    Control<QLineEdit>(form, "meStart")->selectAll();
    QTest::keyClicks(Control<QLineEdit>(form, "meStart"), "7");
    // Typing 7 over the selected text leaves an incomplete time.
    ASSERT_NE(Control<QLineEdit>(form, "meStart")->text(), "07:30");

    // A click on the server node: the selection stays, one message.
    const QModelIndex server = Control<QTreeView>(form, "tvDatabases")->model()->index(0, 0);
    QTest::mouseClick(Control<QTreeView>(form, "tvDatabases")->viewport(), Qt::LeftButton, {}, Control<QTreeView>(form, "tvDatabases")->visualRect(server).center());
    QApplication::processEvents();
    // Processed twice so that anything queued by the refusal runs before the test checks that
    // exactly one message appeared.
    QApplication::processEvents();
    EXPECT_EQ(w.prompter.Texts(), std::vector<QString>{kInvalidInputValue});
    EXPECT_EQ(form.Databases().SelectedNode(), one);
    EXPECT_EQ(Control<QTreeView>(form, "tvDatabases")->currentIndex().data().toString(), "/db/one.fdb");
    EXPECT_EQ(Control<QLineEdit>(form, "edUser")->text(), "TYPED USER");
    EXPECT_EQ(Control<QLineEdit>(form, "edPassword")->text(), "typed password");
    EXPECT_TRUE(Control<QLineEdit>(form, "meStart")->hasFocus());

    // Escape gives back the last good time; then the move goes through and
    // stores what was typed.
    QTest::keyClick(Control<QLineEdit>(form, "meStart"), Qt::Key_Escape);
    EXPECT_EQ(Control<QLineEdit>(form, "meStart")->text(), "07:30");
    // After Escape the field is valid, so the move succeeds and stores the typed credentials with
    // the restored time.
    form.Databases().SelectNode(w.Node("alpha"));
    EXPECT_EQ(form.Databases().SelectedNode(), w.Node("alpha"));
    EXPECT_EQ(w.Record("/db/one.fdb").UserName, "TYPED USER");
    EXPECT_EQ(w.Record("/db/one.fdb").Password, "typed password");
    EXPECT_EQ(w.Record("/db/one.fdb").StartTime, EncodeTime(7, 30, 0));
}

TEST(MainForm, EightBitTextGoesThroughTheWindowByteForByte) {
    // Latin-1 "é" (E9) and UTF-8 "é" (C3 A9), and a byte that is no UTF-8 at all.
    const std::string latin1Path = "/data/caf\xE9";
    const std::string utf8Name = "/db/caf\xC3\xA9-\xE9\xFF.fdb";
    const std::string password = "p\xE4ss-\xC3\xA4-\x80";
    // Starts with no fixture, so the file written below is the whole configuration.
    Window w("");
    WriteText(w.dir.File("mirkal.ini"), "[Common]\r\nDataPath=" + latin1Path +
                                            "\r\n[DATABASES]\r\nCount=1\r\n[DB1]\r\nServerName=h\xF6st\r\n"
                                            "DatabaseName=" + utf8Name + "\r\nUserName=\xC3\x9Cser\r\nPassword=" +
                                            password + "\r\n");
    // The log mixes a Latin-1 byte with a UTF-8 pair; both must come out as the same characters.
    WriteText(w.dir.File("mirkal.log"), "h\xF6st, caf\xC3\xA9\r\n");
    TMainForm& form = w.Open();
    form.Databases().SelectNode(w.Node(utf8Name));
    ASSERT_NE(form.Databases().CurrentDBRecord(), nullptr);
    EXPECT_EQ(Control<QLineEdit>(form, "edUser")->text(), QString::fromUtf8("\xC3\x9Cser")) << "valid UTF-8 shows as its characters";
    // Save writes back exactly the bytes that were read, including those that are not valid UTF-8.
    ASSERT_TRUE(form.SaveAllClick());
    const ProfileFile saved = ProfileFile::LoadOrEmpty(w.dir.File("mirkal.ini"));
    EXPECT_EQ(*saved.Read("Common", "DataPath"), latin1Path);
    EXPECT_EQ(*saved.Read("DB1", "ServerName"), "h\xF6st");
    EXPECT_EQ(*saved.Read("DB1", "DatabaseName"), utf8Name);
    EXPECT_EQ(*saved.Read("DB1", "UserName"), "\xC3\x9Cser");
    EXPECT_EQ(*saved.Read("DB1", "Password"), password);

    // The error log shows Latin-1 bytes as their characters.
    form.OptionsTabs->setCurrentWidget(form.TabErrLog);
    ASSERT_TRUE(LogRead(form));
    EXPECT_EQ(form.ErrorLog().Text(), QString::fromUtf8("h\xC3\xB6st, caf\xC3\xA9"));
}

TEST(MainForm, AnUnreadableSettingsFileIsSaidAndNeverSavedOver) {
    Window w("");
    // Root reads any file, so a directory stands in for one it may not read.
    std::filesystem::create_directory(w.dir.File("mirkal.ini"));
    TMainForm& form = w.Open();
    // Opening reports the read error with the file name and the note.
    ASSERT_EQ(w.prompter.shown.size(), 1u);
    EXPECT_TRUE(w.prompter.Last().contains("mirkal.ini\": Is a directory")) << w.prompter.Last().toStdString();
    EXPECT_TRUE(w.prompter.Last().contains(kUnreadableSettingsNote));
    // Save is refused and repeats the note, so the path, here a directory, is left as it was.
    EXPECT_FALSE(form.SaveAllClick());
    EXPECT_TRUE(w.prompter.Last().contains(kUnreadableSettingsNote));
    EXPECT_TRUE(std::filesystem::is_directory(w.dir.File("mirkal.ini")));
}

TEST(MainForm, SampleEveryEnabledDatabaseLeavesTheOthersEnabled) {
    {
        Window w;
        TMainForm& form = w.Open();
        EXPECT_FALSE(form.Common().SampleAllDatabases());
        EXPECT_EQ(form.Common().findChild<QCheckBox*>("cbSampleAll")->text(), "Sample every enabled database");
        ASSERT_TRUE(form.SaveAllClick());
        EXPECT_EQ(ProfileFile::LoadOrEmpty(w.dir.File("mirkal.ini")).Read("Common", "SampleAllDatabases"), std::nullopt)
            << "left absent while unchanged";
    }
    Window w;
    ProfileFile ini = ProfileFile::LoadOrEmpty(w.dir.File("mirkal.ini"));
    ini.WriteString("Common", "SampleAllDatabases", "1");
    // The key is written into a copy of the fixture before opening, so the window starts with the
    // option on.
    WriteText(w.dir.File("mirkal.ini"), ini.ToText());
    TMainForm& form = w.Open();
    EXPECT_TRUE(form.Common().SampleAllDatabases());
    form.Databases().SelectNode(w.Node("employee"));
    Control<QCheckBox>(form, "cbEnable")->click();
    EXPECT_TRUE(w.Record("employee").Enabled);
    EXPECT_TRUE(w.Record("/db/one.fdb").Enabled) << "the other enabled database stays enabled";
    CommonPage common = form.Common().Values();
    common.SampleAllDatabases = false;
    // Turning the option off on the page counts as a change, so the save now writes 0.
    form.Common().Fill(common);
    ASSERT_TRUE(form.SaveAllClick());
    EXPECT_EQ(*ProfileFile::LoadOrEmpty(w.dir.File("mirkal.ini")).Read("Common", "SampleAllDatabases"), "0");
}

TEST(MainForm, EverydayUseSaysSavedShowsWholePathsAndNamesEveryControl) {
    Window w;
    TMainForm& form = w.Open();
    ASSERT_TRUE(form.SaveAllClick());
    EXPECT_EQ(form.statusBar()->currentMessage(), "Saved to " + QString::fromStdString(w.dir.File("mirkal.ini")));
    const QAbstractItemModel* model = Control<QTreeView>(form, "tvDatabases")->model();
    // The tooltip of a database row holds the whole path.
    EXPECT_EQ(model->index(0, 0, model->index(0, 0)).data(Qt::ToolTipRole).toString(), "/db/one.fdb");
    EXPECT_NE(form.findChild<QSplitter*>("DatabasesSplitter"), nullptr);

    // Every control a user can reach has a name a screen reader can say, and
    // a button without a caption has a tooltip.
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        // Only these kinds of widget take user input; every other widget is skipped.
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                             qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractItemView*>(widget) ||
                             qobject_cast<QPlainTextEdit*>(widget);
        // Qt's own parts (menu-bar extension, scroll arrows, popups) aside.
        if (!control || widget->objectName().isEmpty() || widget->objectName().startsWith("qt_") ||
            qobject_cast<QTabBar*>(widget->parentWidget()))
            continue;
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        // An accessible name comes first; a button without one is named by its caption.
        const QString name = widget->accessibleName().isEmpty() && button ? button->text() : widget->accessibleName();
        EXPECT_FALSE(name.isEmpty()) << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        if (button && button->text().isEmpty()) {
            EXPECT_FALSE(button->toolTip().isEmpty()) << name.toStdString();
        }
    }
}

TEST(MainForm, ScreenReadersHearTheStateTheClockTheLabelsAndWhatColourAndBoldShow) {
    Window w("alternating-servers.ini", {S::Running});
    TMainForm& form = w.Open();
    // One timer tick sets the service label and the time label along with its accessible name.
    form.TMTimer();
    EXPECT_EQ(Control<QLabel>(form, "lbService")->accessibleName(), "Mirkal state: running");
    const auto* clock = Control<QLabel>(form, "lbTime");
    EXPECT_EQ(clock->accessibleName(), "Current time " + clock->text());

    // Combo boxes and fields are named by a label that leads to them, and
    // every caption of a button or a tab has its Alt letter.
    std::set<QWidget*> labelled;
    // A label's buddy is the widget its Alt letter moves to; the buddies are collected to check
    // that every combo and field has a label.
    for (const QLabel* label : form.findChildren<QLabel*>())
        if (label->buddy()) labelled.insert(label->buddy());
    for (QComboBox* combo : form.findChildren<QComboBox*>()) {
        EXPECT_TRUE(labelled.count(combo)) << combo->accessibleName().toStdString();
    }
    for (const char* field : {"edUser", "edPassword", "meStart", "meEnd"}) {
        EXPECT_TRUE(labelled.count(Control<QLineEdit>(form, field))) << field;
    }
    for (const QPushButton* button : form.findChildren<QPushButton*>()) {
        EXPECT_TRUE(button->text().contains('&')) << button->text().toStdString();
    }
    for (int tab = 0; tab < form.OptionsTabs->count(); ++tab) {
        EXPECT_TRUE(form.OptionsTabs->tabText(tab).contains('&')) << tab;
    }

    // The red tab and the bold database are said, not only shown.
    const int errorTab = form.OptionsTabs->indexOf(form.TabErrLog);
    WriteText(w.dir.File("mirkal.log"), "entry\r\n");
    // Written at kStart + 3 and checked at kStart + 5, the log is newer than the window's opening,
    // so the watch highlights the tab.
    SetWriteTime(w.dir.File("mirkal.log"), kStart + 3);
    w.clock.now = FakeClock::FromUnix(kStart + 5);
    form.LogTimerTimer();
    ASSERT_TRUE(form.IsErrorTabHighlighted());
    EXPECT_EQ(form.OptionsTabs->tabBar()->accessibleTabName(errorTab), kNewErrorsTabName);
    form.OptionsTabs->setCurrentWidget(form.TabErrLog);
    // Opening the tab clears the highlight, and its spoken name returns to the plain one.
    EXPECT_EQ(form.OptionsTabs->tabBar()->accessibleTabName(errorTab), kErrorsTabName);
    const QAbstractItemModel* model = Control<QTreeView>(form, "tvDatabases")->model();
    const QModelIndex alpha = model->index(0, 0);
    EXPECT_EQ(model->index(0, 0, alpha).data(Qt::AccessibleDescriptionRole).toString(), kEnabledDatabaseDescription)
        << "/db/one.fdb, enabled";
    // A database that is not enabled has no description at all.
    EXPECT_FALSE(model->index(1, 0, alpha).data(Qt::AccessibleDescriptionRole).isValid()) << "/db/three.fdb";
    // The read started by opening the tab is waited for before the test ends.
    ASSERT_TRUE(LogRead(form));
}

TEST(MainForm, ARefusedStopOrPauseIsReported) {
    Window w("", {S::Running});
    TMainForm& form = w.Open();
    w.service.sendError = ServiceError{4, "Failed to stop MirkalSvc.service: Access denied"};
    // Stop and Pause both go through Send, so one scripted sendError covers both. shown is cleared
    // each round, so Last is that click's message.
    for (void (ServiceBar::*click)() : {&ServiceBar::StopClick, &ServiceBar::PauseClick}) {
        w.prompter.shown.clear();
        (form.Services().*click)();
        ASSERT_TRUE(ServiceIdle(form));
        // The message carries the code and then, on the next line, the manager's own text.
        EXPECT_EQ(w.prompter.Last(), "System Error.  Code: 4.\r\nFailed to stop MirkalSvc.service: Access denied");
    }
}

TEST(MainForm, AHungSystemctlLeavesTheWindowFreeAndEndsAtItsTimeLimit) {
    using namespace std::chrono_literals;
    Window w;
    ::setenv("FAKE_SYSTEMCTL_LOG", w.dir.File("calls").c_str(), 1);
    ::setenv("FAKE_SYSTEMCTL_SHOW", w.dir.File("show").c_str(), 1);
    ::setenv("FAKE_SYSTEMCTL_HANG", "show", 1);
    // FAKE_SYSTEMCTL_HANG names the command the fake script hangs on: show for now, start later.
    SystemdServiceOptions options;
    options.systemctl = DataFile("fake-systemctl.sh");
    options.unitDirectory = w.dir.Path();
    options.executable = "/x";
    // After 1000 ms SystemdServiceControl stops systemctl. The expected message uses ETIMEDOUT as
    // its code and states the limit as 1 second.
    options.timeLimit = 1000ms;
    SystemdServiceControl systemd{options};
    w.control = &systemd;
    const QString limitMessage = "System Error.  Code: " + QString::number(ETIMEDOUT) + ".\r\n\"" +
                                 QString::fromStdString(DataFile("fake-systemctl.sh")) +
                                 "\" did not finish within 1 second and was stopped";

    // The first state query hangs: the window is there and takes input.
    TMainForm& form = w.Open(false);
    form.show();
    EXPECT_TRUE(form.Services().IsBusy());
    EXPECT_EQ(form.Services().CurrentLook().stateText, kServiceBusyText);
    EXPECT_FALSE(Control<QPushButton>(form, "btnSvcInst")->isEnabled()) << "one request at a time";
    // While the query hangs, the window still edits and saves.
    form.Databases().SelectNode(w.Node("employee"));
    QTest::keyClicks(Control<QLineEdit>(form, "edPassword"), "x");
    EXPECT_TRUE(form.SaveAllClick());
    form.OptionsTabs->setCurrentWidget(form.TabCommon);
    ASSERT_TRUE(ServiceIdle(form));
    EXPECT_EQ(w.prompter.Last(), limitMessage);
    EXPECT_EQ(form.Services().CurrentLook().stateText, "not installed") << "the first look is kept";
    EXPECT_TRUE(Control<QPushButton>(form, "btnSvcInst")->isEnabled());

    // A click whose start hangs ends the same way; Apply's offer waits for it.
    WriteText(w.dir.File("show"), "LoadState=loaded\nActiveState=inactive\n");
    ::setenv("FAKE_SYSTEMCTL_HANG", "start", 1);
    // show now reports a loaded, inactive unit, so the look after the hung start is stopped.
    w.prompter.shown.clear();
    form.Services().StartClick();
    EXPECT_TRUE(form.Services().IsBusy());
    // Apply is clicked while the start is busy; since the service ends stopped, the only message
    // is the time-limit one.
    form.SaveButtonClick();
    ASSERT_TRUE(ServiceIdle(form));
    EXPECT_EQ(w.prompter.Texts(), std::vector<QString>{limitMessage}) << "stopped: no restart offered";
    EXPECT_EQ(form.Services().CurrentLook().stateText, "stopped");
    ::unsetenv("FAKE_SYSTEMCTL_HANG");
}

TEST(MainForm, ConnectionCheckLeavesTheWindowFreeAndStopsAtTheLimitOrOnCancel) {
    Window w;
    ProfileFile ini = ProfileFile::LoadOrEmpty(w.dir.File("mirkal.ini"));
    // ConnectTimeout=1 in Common becomes the 1-second limit handed to the reader and used by the
    // window.
    ini.WriteString("Common", "ConnectTimeout", "1");
    WriteText(w.dir.File("mirkal.ini"), ini.ToText());
    TMainForm& form = w.Open();
    form.Databases().SelectNode(w.Node("employee"));
    w.reader.info = DatabaseInfo{3, 12, 0, "LI-V3.0 Firebird 3.0"};

    // Cancel: the window stops waiting and says nothing more.
    w.reader.hold = true;
    form.Databases().bCheckDBClick();
    EXPECT_TRUE(form.Databases().IsCheckRunning()) << "the click returns while the server is silent";
    EXPECT_FALSE(Control<QToolButton>(form, "bCheckDB")->isEnabled());
    // The form is never shown in this test, so the Cancel button's visibility is checked only when
    // it is.
    EXPECT_TRUE(Control<QPushButton>(form, "bCancelCheck")->isVisible() || !form.isVisible());
    form.Databases().SelectNode(w.Node("/db/one.fdb"));
    EXPECT_EQ(form.Databases().SelectedNode(), w.Node("/db/one.fdb")) << "the window goes on working";
    Control<QPushButton>(form, "bCancelCheck")->click();
    EXPECT_FALSE(form.Databases().IsCheckRunning());
    EXPECT_TRUE(w.prompter.shown.empty());
    // Releasing after Cancel lets the blocked Read return success; its answer must be dropped.
    w.reader.Release();
    // Gives the late answer 100 ms to arrive.
    QTest::qWait(100);
    EXPECT_TRUE(w.prompter.shown.empty()) << "a late answer after Cancel is dropped";
    EXPECT_EQ(w.Record("employee").AccessMethod, 0) << "as loaded: the collector's default";

    // The limit: the attach gets it, and the window gives up after it.
    form.Databases().SelectNode(w.Node("employee"));
    w.reader.hold = true;
    form.Databases().bCheckDBClick();
    EXPECT_EQ(w.reader.limits.back(), 1);
    // CheckFinished returns once the window's own 1-second limit has passed, while Read is still
    // held.
    ASSERT_TRUE(CheckFinished(form));
    EXPECT_EQ(w.prompter.Last(), "Error The server did not answer within 1 seconds");
    // Ends the Read that is still blocked; the reader's destructor would do so too.
    w.reader.Release();
}

TEST(MainForm, OpensWithRoomForTreeAndPanelThenRemembersTheUsersSize) {
    Window w;
    // The window size is kept in its own QSettings file, not in mirkal.ini.
    QSettings user(QString::fromStdString(w.dir.File("user.conf")), QSettings::IniFormat);
    w.windowSettings = &user;
    const std::string ini = ReadText(w.dir.File("mirkal.ini"));
    TMainForm& form = w.Open();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(form.width() <= screen.width() && form.height() <= screen.height())
        << form.width() << "x" << form.height() << " on " << screen.width() << "x" << screen.height();
    EXPECT_GE(Control<QTreeView>(form, "tvDatabases")->width(), 200);

    form.resize(720, 520);
    QApplication::processEvents();
    ASSERT_TRUE(form.close());
    // The form is destroyed and a new one is built over the same settings to read the saved size
    // back.
    w.form.reset();
    TMainForm& again = w.Open();
    EXPECT_EQ(again.size(), QSize(720, 520));
    EXPECT_EQ(ReadText(w.dir.File("mirkal.ini")), ini) << "the size is the user's, not the collector's";
}

TEST(MainForm, ClosingAlwaysAsks) {
    Window w;
    TMainForm& form = w.Open();
    form.show();
    // One No keeps the window open; the later close finds the queue empty and gets OK.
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
    CommonPage common = form.Common().Values();
    // A non-number in MaxErrors makes the save fail before anything is written.
    common.MaxErrors = "lots";
    form.Common().Fill(common);
    EXPECT_FALSE(form.SaveAllClick());
    EXPECT_EQ(w.prompter.Last(), "'lots' is not a valid integer value");
    EXPECT_EQ(ReadText(path), before);

    common.MaxErrors = "9";
    form.Common().Fill(common);
    form.Databases().SelectNode(w.Node("employee"));
    Control<QLineEdit>(form, "edPassword")->setText("changed");
    ASSERT_TRUE(form.SaveAllClick());
    const ProfileFile saved = ProfileFile::LoadOrEmpty(path);
    EXPECT_EQ(*saved.Read("Common", "MaxErrors"), "9");
    EXPECT_EQ(*saved.Read("DB2", "DatabaseName"), "employee");
    EXPECT_EQ(*saved.Read("DB2", "Password"), "changed");
    struct stat st {};
    ::stat(path.c_str(), &st);
    // After the save, only the owner's read and write bits are set.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(MainForm, ApplyOffersARestartOnlyToARunningOrPausedService) {
    {
        Window w("alternating-servers.ini", {S::Stopped});
        TMainForm& form = w.Open();
        form.SaveButtonClick();
        ASSERT_TRUE(ServiceIdle(form));
        EXPECT_TRUE(w.prompter.shown.empty());
    }
    {
        // Open's first query takes one Running. The restart then queries Running twice, sends 1,
        // queries Stopped twice, starts and queries Running once more: the seven calls below. The
        // last Running repeats.
        Window w("alternating-servers.ini", {S::Running, S::Running, S::Running, S::Stopped, S::Stopped, S::Running});
        TMainForm& form = w.Open();
        w.service.calls.clear();
        form.SaveButtonClick();
        ASSERT_TRUE(ServiceIdle(form));
        EXPECT_EQ(w.prompter.Last(), kRestartQuestion);
        EXPECT_EQ(w.service.calls,
                  (std::vector<std::string>{"query", "query", "send 1", "query", "query", "start", "query"}));
        EXPECT_EQ(form.Services().CurrentLook().stateText, "running");
        // The restart asked the wait callback for 2000 ms in total.
        EXPECT_EQ(w.waited, 2000);
    }
    {
        Window w("alternating-servers.ini", {S::Paused});
        TMainForm& form = w.Open();
        // Declining the restart leaves a single query and sends no command.
        w.prompter.answers = {false};
        w.service.calls.clear();
        form.SaveButtonClick();
        ASSERT_TRUE(ServiceIdle(form));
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
    // Not installed uses the palette's text colour; the other states use fixed colours.
    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    const Case cases[] = {
        {S::NotInstalled, "not installed", "Install", windowText, false, false, false, false},
        {S::Stopped, "stopped", "Uninstall", QColor(128, 0, 0), true, false, false, false},
        {S::Running, "running", "Uninstall", QColor(0, 128, 0), false, true, true, true},
        {S::Paused, "paused", "Uninstall", QColor(128, 128, 0), true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new window per state with no fixture file, so only the scripted state varies.
        Window w("", {c.state});
        TMainForm& form = w.Open();
        EXPECT_EQ(form.Services().CurrentLook(),
                  (ServiceBar::Look{c.text, c.colour, c.install, c.start, c.stop, c.pause, c.restart}));
    }
}

TEST(MainForm, ServiceBarKeepsItsFirstLookWhenTheManagerCannotBeAsked) {
    Window w("", {S::Running});
    // Every query fails, so the bar keeps the look it starts with, and the error is shown on
    // opening.
    w.service.queryError = ServiceError{1, "System has not been booted with systemd as init system (PID 1)."};
    TMainForm& form = w.Open();
    EXPECT_EQ(w.prompter.Last(),
              "System Error.  Code: 1.\r\nSystem has not been booted with systemd as init system (PID 1).");
    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    EXPECT_EQ(form.Services().CurrentLook(),
              (ServiceBar::Look{"not installed", windowText, "Uninstall", true, false, false, false}));
    // The start type also shows its initial text.
    EXPECT_EQ(form.Services().StartTypeText(), "Automatic");
}

TEST(MainForm, ServiceBarButtonsAndStartType) {
    Window w("", {S::Stopped});
    // Start type 3 from the manager is shown as Manual.
    w.service.startType = 3;
    TMainForm& form = w.Open();
    EXPECT_EQ(form.Services().StartTypeText(), "Manual");
    // Filling the start-type choice at opening must not call SetStartType.
    EXPECT_EQ(std::count(w.service.calls.begin(), w.service.calls.end(), "set-start-type 2"), 0)
        << "a selection made from code calls no service";

    // Queued so that Running comes last and repeats for every query after Start.
    w.service.states = {S::Stopped, S::Stopped, S::Running};
    form.Services().StartClick();
    ASSERT_TRUE(ServiceIdle(form));
    EXPECT_EQ(form.Services().CurrentLook().stateText, "running");

    w.service.states = {S::Running};
    // With the service installed, Install asks before removing; the No stops it after the first
    // query.
    w.prompter.answers = {false};
    w.service.calls.clear();
    form.Services().InstallClick();
    ASSERT_TRUE(ServiceIdle(form));
    EXPECT_EQ(w.prompter.Last(), kRemoveQuestion);
    EXPECT_EQ(w.service.calls, (std::vector<std::string>{"query"}));
    EXPECT_EQ(form.Services().CurrentLook().stateText, "running") << "Cancel leaves the panel as it was";

    // The first query finds the service gone, so Install goes ahead without asking and then reads
    // the new state.
    w.service.states = {S::NotInstalled, S::Stopped};
    w.service.calls.clear();
    form.Services().InstallClick();
    ASSERT_TRUE(ServiceIdle(form));
    EXPECT_EQ(w.service.calls, (std::vector<std::string>{"query", "install 3", "query"}))
        << "removed elsewhere: installs without a question";

    // Choice 0 in the list is sent as start type 2.
    form.Services().ChooseStartType(0);
    ASSERT_TRUE(ServiceIdle(form));
    EXPECT_EQ(w.service.calls.back(), "set-start-type 2");
    form.Services().HelpClick();
    EXPECT_EQ(w.helpOpened, 1);
}

TEST(MainForm, ErrorLogPageShowsTheFileAndTheWatchHighlightsItsTab) {
    Window w;
    TMainForm& form = w.Open();
    const std::string log = w.dir.File("mirkal.log");

    form.OptionsTabs->setCurrentWidget(form.TabErrLog);
    ASSERT_TRUE(LogRead(form));
    EXPECT_EQ(form.ErrorLog().Text(), "There were no any errors yet.");
    form.OptionsTabs->setCurrentWidget(form.TabDatabases);
    EXPECT_TRUE(form.ErrorLog().Text().isEmpty()) << "the text is held only while shown";

    // Written before the window opened: no highlight, but shown on opening.
    WriteText(log, "old entry\r\n");
    // Written 30 seconds before kStart, when the window opened, so the entry is not new.
    SetWriteTime(log, kStart - 30);
    form.LogTimerTimer();
    EXPECT_FALSE(form.IsErrorTabHighlighted());

    WriteText(log, "old entry\r\nhost, db\r\nnew failure\r\n");
    SetWriteTime(log, kStart + 3);
    // Written at kStart + 3 and checked at kStart + 5, the entry is new, so the tab lights up.
    w.clock.now = FakeClock::FromUnix(kStart + 5);
    form.LogTimerTimer();
    EXPECT_TRUE(form.IsErrorTabHighlighted());
    // A second tick with no change keeps the highlight.
    form.LogTimerTimer();
    EXPECT_TRUE(form.IsErrorTabHighlighted()) << "stays until the page is opened";

    form.OptionsTabs->setCurrentWidget(form.TabErrLog);
    EXPECT_FALSE(form.IsErrorTabHighlighted());
    ASSERT_TRUE(LogRead(form));
    // CR LF line ends become LF, and the final line break is dropped.
    EXPECT_EQ(form.ErrorLog().Text(), "old entry\nhost, db\nnew failure");
    // The caret is placed at the end of the text.
    EXPECT_EQ(form.ErrorLog().CaretPosition(), form.ErrorLog().Text().size());

    // A change while the page is shown reloads it in place; typed text goes.
    form.ErrorLog().findChild<QPlainTextEdit*>()->appendPlainText("typed by the user");
    // The reload replaces the typed text, and the file keeps only what was written to it.
    WriteText(log, "only entry\r\n");
    SetWriteTime(log, kStart + 8);
    w.clock.now = FakeClock::FromUnix(kStart + 10);
    form.LogTimerTimer();
    ASSERT_TRUE(LogRead(form));
    EXPECT_EQ(form.ErrorLog().Text(), "only entry");
    EXPECT_FALSE(form.IsErrorTabHighlighted());
    EXPECT_EQ(ReadText(log), "only entry\r\n");
}

TEST(MainForm, ErrorLogPageShowsTheEndOfALargeLogEarlierPartsOnDemandAndFollowsAppends) {
    Window w;
    TMainForm& form = w.Open();
    const std::string log = w.dir.File("mirkal.log");
    std::string text;
    // Adds entries until the log is longer than two pieces plus 1000 bytes, so the first read
    // cannot hold the whole file.
    for (int i = 0; text.size() < 2 * ErrorLogPage::kPieceBytes + 1000; ++i)
        text += "12.12.2026 10:00:01\r\nalpha, /db/one.fdb\r\nentry " + std::to_string(i) + " caf\xe9\r\n";
    WriteText(log, text);
    bool endsWithBreak = false;
    // The whole file converted the way the page converts it, to compare with what the page ends up
    // showing.
    const QString whole = FromLogText(ErrorLogLines(text, endsWithBreak));

    form.OptionsTabs->setCurrentWidget(form.TabErrLog);
    ASSERT_TRUE(LogRead(form));
    const QString tail = form.ErrorLog().Text();
    EXPECT_LT(tail.size(), whole.size() / 2) << "only the end is read at first";
    // The tail starts right after a line break, so no line is cut in half.
    EXPECT_TRUE(whole.endsWith(tail) && whole.at(whole.size() - tail.size() - 1) == '\n') << "from a line start";
    EXPECT_EQ(form.ErrorLog().CaretPosition(), tail.size());
    auto* earlier = Control<QPushButton>(form, "bEarlierErrors");
    // At most five clicks; the button hides once the start of the file is shown.
    for (int clicks = 0; !earlier->isHidden() && clicks < 5; ++clicks) {
        earlier->click();
        ASSERT_TRUE(LogRead(form));
    }
    EXPECT_TRUE(earlier->isHidden());
    EXPECT_EQ(form.ErrorLog().Text(), whole) << "8-bit bytes as before, nothing lost or doubled at the seams";

    // Appends come in as written, a line written in two parts as one line.
    for (const char* part : {"late ent", "ry\r\n", "last\r\n"}) {
        // Each part is appended, then picked up by its own timer tick and read.
        AppendText(log, part);
        form.LogTimerTimer();
        ASSERT_TRUE(LogRead(form));
    }
    EXPECT_EQ(form.ErrorLog().Text(), whole + "\nlate entry\nlast");
    EXPECT_TRUE(earlier->isHidden());
}

TEST(MainForm, ConnectionCheckReportsAndSetsTheMethod) {
    Window w;
    TMainForm& form = w.Open();
    form.Databases().SelectNode(w.Node("alpha"));
    form.Databases().bCheckDBClick();
    // A server node starts no check, so nothing runs and the reader is never called.
    EXPECT_FALSE(form.Databases().IsCheckRunning());
    EXPECT_TRUE(w.reader.seen.empty()) << "a server node checks nothing";

    form.Databases().SelectNode(w.Node("employee"));
    // An empty password stops the check before it reaches the reader.
    Control<QLineEdit>(form, "edPassword")->setText("");
    form.Databases().bCheckDBClick();
    EXPECT_EQ(w.prompter.Last(), kMissingCredentialsMessage);
    EXPECT_TRUE(w.reader.seen.empty());

    Control<QLineEdit>(form, "edPassword")->setText("typed");
    // The method the user chose stays in place after a failed check.
    Control<QComboBox>(form, "cbStatMethod")->setCurrentIndex(2);
    form.Databases().bCheckDBClick();
    ASSERT_TRUE(CheckFinished(form));
    // server:database|user|password, with the password typed in the panel rather than the
    // record's.
    EXPECT_EQ(w.reader.seen.back(), "beta:employee|SYSDBA|typed") << "credentials from the panel";
    EXPECT_EQ(w.reader.limits.back(), 20) << "the collector's default connect limit";
    EXPECT_EQ(w.prompter.shown.back().kind, Prompter::Kind::Plain);
    EXPECT_EQ(w.prompter.Last(), "Error connection refused");
    EXPECT_EQ(Control<QComboBox>(form, "cbStatMethod")->currentIndex(), 2);

    w.reader.info = DatabaseInfo{3, 12, 0, "LI-V6.3.11.33637 Firebird 3.0"};
    form.Databases().bCheckDBClick();
    ASSERT_TRUE(CheckFinished(form));
    EXPECT_EQ(w.prompter.Last(), "Dialect 3\r\nODS 12.0\r\nLI-V6.3.11.33637 Firebird 3.0\r\n\r\nAvailable Access "
                                 "methods:\r\n - Services API\r\n - Firebird API - isc_database_info\r\n");
    EXPECT_EQ(Control<QComboBox>(form, "cbStatMethod")->currentIndex(), 1);
    EXPECT_EQ(w.Record("employee").AccessMethod, 1);
    // The record keeps the password from the file; typed credentials are used only for the check.
    EXPECT_EQ(w.Record("employee").Password, "Rt7vNq2x") << "the check stores no credentials";

    // No server name: a local attachment by path, as the collector makes it.
    w.Record("employee").ServerName.clear();
    // With ServerName cleared, the connection string is the bare database name.
    form.Databases().bCheckDBClick();
    ASSERT_TRUE(CheckFinished(form));
    EXPECT_EQ(w.reader.seen.back(), "employee|SYSDBA|typed");
}

namespace {

// What the collector samples from a file: every enabled section, as it reads it.
std::vector<std::pair<int, DatabaseSettings>> CollectorView(const std::string& text) {
    const ProfileFile file = ProfileFile::FromText(text);
    std::vector<std::pair<int, DatabaseSettings>> view;
    // Common settings are read as the collector reads them, with a fixed program directory; each
    // pair is a section number and the settings the collector would use.
    for (const auto& found : FindEnabledDatabases(file, ReadCommonSettings(file, Program::Collector, "/opt/m/")))
        view.emplace_back(found.sectionNumber, found.settings);
    return view;
}

// The lines that differ between two texts of the same number of lines.
std::vector<std::string> ChangedLines(const std::string& before, const std::string& after) {
    // Keeps each \n on its line, so a CR before it is compared too. Text after the last \n is not
    // compared.
    auto split = [](const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start + 1));
        return lines;
    };
    const auto a = split(before);
    const auto b = split(after);
    EXPECT_EQ(a.size(), b.size());
    std::vector<std::string> changed;
    // A size mismatch fails the EXPECT above, but the common prefix is still compared. Each entry
    // reads old line, "=> ", new line.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) changed.push_back(a[i] + "=> " + b[i]);
    return changed;
}

// Visits each database node and then a server, so the panel stores every record once, as a user
// stepping through would, before the save.
void SelectEveryDatabase(Window& w) {
    for (NodeId id : w.form->Databases().Tree().DatabasesInOrder()) w.form->Databases().SelectNode(id);
    w.form->Databases().SelectNode(w.form->Databases().Tree().Servers().front());
}

} // namespace

TEST(MainFormSave, AFileSavedWithoutAnEditStaysByteForByte) {
    // The sample file shipped with the program, read from the source tree relative to the test
    // data directory.
    const std::string shipped = ReadText(DataFile("../../../common/mirkal.ini.sample"));
    struct Case {
        const char* name;
        std::string text;
        std::size_t databases;
    };
    const Case cases[] = {
        {"the shipped file with a hand-added DB1",
         shipped + "[DB1]\r\nServerName=localhost\r\nDatabaseName=employee\r\nEnabled=1\r\n", 1},
        {"Count=-1", "[DATABASES]\r\nCount=-1\r\n[DB1]\r\nServerName=h\r\nDatabaseName=a\r\nEnabled=1\r\n", 1},
        {"Count=1 with DB1 and DB2, DB2 enabled",
         "[DATABASES]\r\nCount=1\r\n[DB1]\r\nServerName=h\r\nDatabaseName=a\r\n[DB2]\r\nServerName=h\r\n"
         "DatabaseName=b\r\nEnabled=1\r\n",
         2},
        {"Count=2 with DB1 and DB3, DB3 enabled",
         "[DATABASES]\r\nCount=2\r\n[DB1]\r\nServerName=h\r\nDatabaseName=a\r\n[DB3]\r\nServerName=h\r\n"
         "DatabaseName=c\r\nEnabled=1\r\n",
         2},
        {"Count=1000000 and DB0 enabled by hand",
         "[DATABASES]\r\nCount=1000000\r\n[DB0]\r\nDatabaseName=/db/zero.fdb\r\nEnabled=1\r\n", 1},
        {"a quoted password with blanks at its ends",
         "[DB1]\r\nServerName=h\r\nDatabaseName=a\r\nEnabled=1\r\nPassword=\" pw1 x \"\r\n", 1},
        {"comments, unknown keys, a duplicate section, a long value, 8-bit bytes",
         "; kept\r\n[Common]\r\nHandKey=1\r\n\r\n[DB1]\r\n; the production database\r\nServerName=h\xF6st\r\n"
         "DatabaseName=/db/caf\xE9.fdb\r\nEnabled=1\r\nUserName=" + std::string(3000, 'u') + "\r\nOwner=dba team\r\n\r\n"
         "[DB1]\r\nServerName=second\r\n",
         1},
        {"LF line ends", "[DB1]\nServerName=h\nDatabaseName=a\nEnabled=1\n", 1},
        {"keys left to the collector's defaults",
         "[DB1]\r\nServerName=h\r\nDatabaseName=a\r\nEnabled=1\r\nUseTimeLimit=1\r\n", 1},
        {"values not in the panel's lists",
         "[DB1]\r\nServerName=h\r\nDatabaseName=a\r\nEnabled=1\r\nLogInterval=900\r\nUseTimeLimit=1\r\n"
         "StartTime=07:30:45\r\nEndTime=8:15\r\nAccessMethod=7\r\n[DB2]\r\nDatabaseName=b\r\nLogInterval=29\r\n",
         2},
        {"a window that ends before it starts, as the file has it",
         "[DB1]\r\nServerName=h\r\nDatabaseName=a\r\nEnabled=1\r\nUseTimeLimit=1\r\nStartTime=18:00\r\nEndTime=08:00\r\n", 1},
        {"interleaved servers, two enabled",
         "[DB1]\r\nServerName=A\r\nDatabaseName=a1\r\n[DB2]\r\nServerName=B\r\nDatabaseName=b2\r\nEnabled=1\r\n"
         "[DB3]\r\nServerName=A\r\nDatabaseName=a3\r\nEnabled=1\r\n",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w("");
        const std::string path = w.dir.File("mirkal.ini");
        WriteText(path, c.text);
        w.Open();
        EXPECT_EQ(w.form->Databases().Tree().DatabasesInOrder().size(), c.databases);
        SelectEveryDatabase(w);
        ASSERT_TRUE(w.form->SaveAllClick()) << w.prompter.Last().toStdString();
        // The collector must see the same enabled databases in the saved file, the bytes must be
        // identical, and a second save must not change them either.
        EXPECT_EQ(CollectorView(ReadText(path)), CollectorView(c.text));
        EXPECT_EQ(ReadText(path), c.text);
        ASSERT_TRUE(w.form->SaveAllClick());
        EXPECT_EQ(ReadText(path), c.text) << "a second save";
    }
}

TEST(MainFormSave, AnEditChangesOnlyTheLinesOfItsKey) {
    const std::string text = "; hand-written\r\n[Common]\r\nMaxErrors=5\r\nHandKey=1\r\n[DATABASES]\r\nCount=0\r\n"
                             "[DB1]\r\nServerName=h\r\nDatabaseName=a\r\nEnabled=1\r\nLogInterval=900\r\n"
                             "Password = old\r\n\r\n[DB2]\r\nServerName=h\r\nDatabaseName=b\r\n";
    struct Case {
        const char* name;
        std::function<void(Window&)> edit;
        std::vector<std::string> changed;
    };
    const Case cases[] = {
        {"the error limit on the page Common",
         [](Window& w) {
             CommonPage common = w.form->Common().Values();
             common.MaxErrors = "9";
             w.form->Common().Fill(common);
         },
         {"MaxErrors=5\r\n=> MaxErrors=9\r\n"}},
        {"a password with blanks at its ends",
         [](Window& w) {
             w.form->Databases().SelectNode(w.Node("a"));
             // Blanks at the ends make the value quoted, and the key's own spacing, "Password = ",
             // is kept.
             Control<QLineEdit>(*w.form, "edPassword")->setText(" new ");
         },
         {"Password = old\r\n=> Password = \" new \"\r\n"}},
        {"the interval, typed",
         [](Window& w) {
             w.form->Databases().SelectNode(w.Node("a"));
             // 7 minutes is stored as 420 seconds.
             Control<QComboBox>(*w.form, "cbInterval")->setEditText("7 minutes");
         },
         {"LogInterval=900\r\n=> LogInterval=420\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w("");
        const std::string path = w.dir.File("mirkal.ini");
        WriteText(path, text);
        w.Open();
        c.edit(w);
        ASSERT_TRUE(w.form->SaveAllClick()) << w.prompter.Last().toStdString();
        // Only the line of the edited key may differ.
        EXPECT_EQ(ChangedLines(text, ReadText(path)), c.changed);
    }

    // A key the file lacks is added to its section only when its field is edited.
    Window w("");
    const std::string path = w.dir.File("mirkal.ini");
    WriteText(path, text);
    w.Open();
    w.form->Databases().SelectNode(w.Node("b"));
    Control<QComboBox>(w.form->Databases(), "cbStatMethod")->setCurrentIndex(1);
    w.form->Databases().cbStatMethodChange();
    ASSERT_TRUE(w.form->SaveAllClick());
    // The missing key goes at the end of its section, here the end of the file, with CR LF like
    // the rest of the file.
    EXPECT_EQ(ReadText(path), text + "AccessMethod=1\r\n");
}

TEST(MainFormSave, AFileChangedByAnotherProgramIsSavedOverOnlyWhenTheUserSaysSo) {
    Window w;
    TMainForm& form = w.Open();
    const std::string path = w.dir.File("mirkal.ini");
    const std::string loaded = ReadText(path);
    WriteText(path, loaded + "[Hand]\r\nAdded=1\r\n");
    // One No: the first save is refused and the other program's addition stays.
    w.prompter.answers = {false};
    EXPECT_FALSE(form.SaveAllClick());
    EXPECT_TRUE(w.prompter.Last().contains("was changed by another program")) << w.prompter.Last().toStdString();
    EXPECT_EQ(ReadText(path), loaded + "[Hand]\r\nAdded=1\r\n");
    // The queue is empty now, so the question gets Yes and the window's text replaces the file,
    // dropping the added section.
    EXPECT_TRUE(form.SaveAllClick()) << "Yes";
    EXPECT_EQ(ReadText(path), loaded);
}

TEST(MainFormSave, ThePanelShowsWhatTheCollectorUsesAndRefusesWhatItWouldNot) {
    Window w("");
    const std::string path = w.dir.File("mirkal.ini");
    const std::string text = "[DB1]\r\nServerName=h\r\nDatabaseName=a\r\nUseTimeLimit=1\r\nLogInterval=900\r\n"
                             "[DB2]\r\nServerName=h\r\nDatabaseName=b\r\nUseTimeLimit=1\r\nStartTime=07:30:45\r\n";
    WriteText(path, text);
    TMainForm& form = w.Open();
    form.Databases().SelectNode(w.Node("a"));
    // With no AccessMethod in the file, the collector's default, Services API, is shown, and 900
    // seconds is shown as 15 minutes.
    EXPECT_EQ(Control<QComboBox>(form, "cbStatMethod")->currentText(), "Services API");
    EXPECT_EQ(Control<QComboBox>(form, "cbInterval")->currentText(), "15 minutes");
    // UseTimeLimit=1 without times shows the whole day, 00:00 to 23:59.
    EXPECT_EQ(Control<QLineEdit>(form, "meStart")->text(), "00:00");
    EXPECT_EQ(Control<QLineEdit>(form, "meEnd")->text(), "23:59");
    form.Databases().SelectNode(w.Node("b"));
    // A time with seconds is shown as written in the file.
    EXPECT_EQ(Control<QLineEdit>(form, "meStart")->text(), "07:30:45");

    struct Case {
        const char* name;
        const char* interval;
        const char* start;
        const char* end;
        const char* message;
    };
    const Case cases[] = {
        {"no interval", "7 parsecs", "07:30:45", "23:59",
         "'7 parsecs' is not a check interval: type seconds, minutes or hours, such as 90 seconds or 7 minutes"},
        {"too short", "20 seconds", "07:30:45", "23:59",
         "'20 seconds' is shorter than 30 seconds, the shortest interval the collector samples at"},
        {"ends before it starts", "1 minute", "19:00:00", "18:00", "End time can't be less then start time!"},
    };
    // Each bad value refuses the save, leaves the file untouched and keeps b selected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Control<QComboBox>(form, "cbInterval")->setEditText(c.interval);
        Control<QLineEdit>(form, "meStart")->setText(c.start);
        Control<QLineEdit>(form, "meEnd")->setText(c.end);
        EXPECT_FALSE(form.SaveAllClick());
        EXPECT_EQ(w.prompter.Last(), c.message);
        EXPECT_EQ(ReadText(path), text);
        form.Databases().SelectNode(w.Node("a"));
        EXPECT_EQ(form.Databases().SelectedNode(), w.Node("b")) << "nor can the database be left";
        QApplication::processEvents();
    }
}

// With MIRKAL_SCREENSHOT_DIR set, saves a picture of each page.
TEST(MainForm, Screenshots) {
    const char* out = std::getenv("MIRKAL_SCREENSHOT_DIR");
    // Skipped unless the variable names a directory to write into.
    if (!out) GTEST_SKIP() << "MIRKAL_SCREENSHOT_DIR not set";
    Window w("alternating-servers.ini", {S::Running});
    WriteText(w.dir.File("mirkal.log"),
              "12.12.2026 10:00:01\r\nalpha, /db/one.fdb\r\nUnable to complete network request to host \"alpha\".\r\n");
    TMainForm& form = w.Open();
    form.show();
    form.Databases().SelectNode(w.Node("/db/one.fdb"));
    form.TMTimer();
    QApplication::processEvents();
    form.grab().save(QString(out) + "/config-databases.png");
    form.OptionsTabs->setCurrentWidget(form.TabCommon);
    // A log write after kStart lights the error tab, so the Common picture shows it.
    SetWriteTime(w.dir.File("mirkal.log"), kStart + 1);
    w.clock.now = FakeClock::FromUnix(kStart + 2);
    form.LogTimerTimer();
    QApplication::processEvents();
    form.grab().save(QString(out) + "/config-common.png");
    form.OptionsTabs->setCurrentWidget(form.TabErrLog);
    ASSERT_TRUE(LogRead(form));
    QApplication::processEvents();
    form.grab().save(QString(out) + "/config-errorlog.png");
}
