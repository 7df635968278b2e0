/*
 * Tests the database check against Firebird: ParseCheckInfoReply on hand-built info replies,
 * FirebirdInfoReader against a live test server, the configuration window's Check button end to
 * end, and the connect limit against a server that never answers. The fixture creates a database
 * at path_ on the test server before each live test and drops it afterwards. TearDown does nothing
 * when server_ is empty. A reader's DatabaseInfo goes into BuildConnectionReport, whose text and
 * access method the window shows and stores.
 */
#include <ibase.h>

#include <chrono>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "FakeClock.h"
#include "FakePrompter.h"
#include "FakeServiceControl.h"
#include "ControlLookup.h"
#include "DatabasesPage.h"
#include "TMainForm.h"

#include "ConnectionCheck.h"
#include "FirebirdInfoReader.h"
#include "tests/firebird/FirebirdTestServer.h"
#include "SilentServer.h"

using namespace mirkal::config;
using mirkal::config::test::Control;
using mirkal::firebird::ParseCheckInfoReply;
using mirkal::testing::FirebirdTestServer;

// Each good buffer is parsed into its own DatabaseInfo, so no field can carry over from an earlier
// case. The three good replies differ in how the dialect item is answered, and all of them must
// parse.
TEST(CheckInfoReply, DecodesItemsAndDefaultsTheDialect) {
    // dialect 3, ODS 12.0, version list of two strings, end.
    const unsigned char full[] = {62, 1, 0, 3, 32, 1, 0, 12, 33, 1, 0, 0, 12, 9, 0, 2, 4, 'L', 'I', '-', 'V', 2, 'x', 'y', 1};
    DatabaseInfo info;
    ASSERT_TRUE(ParseCheckInfoReply(full, sizeof full, info));
    EXPECT_EQ(info.dialect, 3);
    EXPECT_EQ(info.odsMajor, 12);
    EXPECT_EQ(info.odsMinor, 0);
    EXPECT_EQ(info.version, "LI-V");

    // An old server answers the dialect item with something else first.
    const unsigned char old[] = {32, 1, 0, 10, 62, 1, 0, 3, 33, 1, 0, 1, 1};
    DatabaseInfo oldInfo;
    ASSERT_TRUE(ParseCheckInfoReply(old, sizeof old, oldInfo));
    EXPECT_EQ(oldInfo.dialect, 1);
    EXPECT_EQ(oldInfo.odsMajor, 10);
    EXPECT_EQ(oldInfo.odsMinor, 1);

    // A server that does not know the dialect item answers it with an error
    // cluster (the item, then isc_infunk): still dialect 1, not a failure.
    const unsigned char unknownDialect[] = {isc_info_error, 5, 0, 62, 0x0A, 0x00, 0x00, 0x14, 32, 1, 0, 10,
                                            33, 1, 0, 0, 12, 6, 0, 1, 4, 'W', 'I', '-', 'V', 1};
    DatabaseInfo unknownInfo;
    ASSERT_TRUE(ParseCheckInfoReply(unknownDialect, sizeof unknownDialect, unknownInfo));
    EXPECT_EQ(unknownInfo.dialect, 1);
    EXPECT_EQ(unknownInfo.odsMajor, 10);
    EXPECT_EQ(unknownInfo.version, "WI-V");

    // Both malformed buffers must make the parse return false; cut is shared because only the
    // return value is checked.
    const unsigned char truncated[] = {62, 1, 0, 3, 2};
    DatabaseInfo cut;
    EXPECT_FALSE(ParseCheckInfoReply(truncated, sizeof truncated, cut));
    const unsigned char overrun[] = {12, 40, 0, 1, 3};
    EXPECT_FALSE(ParseCheckInfoReply(overrun, sizeof overrun, cut));
}

class FirebirdConnectionCheck : public ::testing::Test {
protected:
    void SetUp() override {
        MIRKAL_REQUIRE_TEST_SERVER(server_);
        // The database is created here and dropped in TearDown, so every live test starts from a
        // new, empty database at path_.
        path_ = server_->NewDatabasePath("config-check");
        mirkal::testing::CreateDatabase(Connection(), "SYSDBA", server_->password);
    }
    void TearDown() override {
        // SetUp can leave server_ empty, and then no database was created, so there is nothing to
        // drop.
        if (!server_) return;
        mirkal::testing::TestAttachment attachment(Connection(), "SYSDBA", server_->password);
        attachment.DropDatabase();
    }
    // Builds the server:path connection string that the test attachment helpers take.
    std::string Connection() const { return server_->ServerName() + ":" + path_; }
    // Only the password varies, so failure cases can reuse the fixture's server and path with
    // wrong credentials.
    mirkal::ConnectionSettings Settings(const std::string& password) const {
        return {server_->ServerName(), path_, "SYSDBA", password};
    }

    std::optional<FirebirdTestServer> server_;
    std::string path_;
};

TEST_F(FirebirdConnectionCheck, ReportsFirebirdWithTheDatabaseInformationCall) {
    FirebirdInfoReader reader;
    std::string error;
    // 20 is the connect limit in seconds handed to the attach; MainFormTest checks that the window
    // passes the same value as its default.
    const auto info = reader.Read(Settings(server_->password), 20, error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->dialect, 3);
    // Firebird 3 writes ODS 12, Firebird 4 ODS 13.
    EXPECT_EQ(info->odsMajor, server_->major + 9);
    EXPECT_NE(info->version.find("Firebird " + std::to_string(server_->major) + "."), std::string::npos)
        << info->version;

    const ConnectionReport report = BuildConnectionReport(*info);
    // A successful read yields access method 1. The report lists the dialect, the ODS as
    // major.minor and the version, then the available methods, with lines joined by \r\n.
    EXPECT_EQ(report.accessMethod, 1);
    EXPECT_EQ(report.text, "Dialect 3\r\nODS " + std::to_string(info->odsMajor) + "." + std::to_string(info->odsMinor) +
                               "\r\n" + info->version +
                               "\r\n\r\nAvailable Access methods:\r\n - Services API\r\n"
                               " - Firebird API - isc_database_info\r\n");

    // Detached again: the database can be checked once more right away.
    ASSERT_TRUE(reader.Read(Settings(server_->password), 20, error)) << error;
}

TEST_F(FirebirdConnectionCheck, FailuresCarryTheServersMessage) {
    FirebirdInfoReader reader;
    struct Case {
        const char* name;
        mirkal::ConnectionSettings settings;
        const char* fragment;
    };
    const Case cases[] = {
        {"wrong password", Settings("wrong-" + server_->password), "user name and password are not defined"},
        {"missing database", {server_->ServerName(), path_ + ".missing", "SYSDBA", server_->password}, "I/O error"},
    };
    // SCOPED_TRACE names the case that fails. Each case must return no info and leave a fragment
    // of the server's own message in error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(reader.Read(c.settings, 20, error));
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

TEST_F(FirebirdConnectionCheck, WindowReportsTheMethodOrTheServersError) {
    // QApplication keeps the argc and argv it is given, so they are static and stay valid for as
    // long as the application object lives.
    static int argc = 1;
    static char name[] = "config_firebird_tests";
    static char* argv[] = {name, nullptr};
    // Registered once per test server, which leaves no room for a second
    // variable in its environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A process holds only one QApplication, so the first test that needs one creates it and later
    // tests reuse it.
    if (!QApplication::instance()) new QApplication(argc, argv);

    mirkal::config::test::TempDir dir;
    mirkal::config::test::FakeServiceControl service;
    mirkal::config::test::FakePrompter prompter;
    mirkal::config::test::FakeClock clock;
    FirebirdInfoReader reader;
    // The reader is real and the other services are fakes, so Check reaches the live server while
    // prompts, clock and service stay scripted. The four lambdas fill wait, help, contact and
    // about with no-ops.
    MainFormServices services{dir.Path(), &service, &prompter, &reader, &clock, [](int) {}, [] {}, [] {}, [] {}};
    TMainForm form(services);
    // The two queued texts answer Add server and then Add database. The tree then holds a server
    // named after the test server, with the test database as its only child.
    prompter.texts = {QString::fromStdString(server_->ServerName()), QString::fromStdString(path_)};
    form.Databases().bAddServerClick();
    const NodeId host = form.Databases().Tree().FindServerNode(server_->ServerName());
    form.Databases().SelectNode(host);
    form.Databases().bAddDBClick();
    // Selecting the new database fills the panel, and Check reads the user and password from the
    // panel.
    form.Databases().SelectNode(form.Databases().Tree().Node(host)->children.at(0));
    ASSERT_TRUE(form.Databases().CurrentDBRecord());

    // The check finishes off the window thread. qWaitFor keeps processing events until the check
    // stops running or 30 seconds pass.
    const auto checked = [&form] { return QTest::qWaitFor([&form] { return !form.Databases().IsCheckRunning(); }, 30000); };
    Control<QLineEdit>(form, "edPassword")->setText(QString::fromStdString("wrong-" + server_->password));
    form.Databases().bCheckDBClick();
    ASSERT_TRUE(checked());
    ASSERT_FALSE(prompter.shown.empty());
    EXPECT_EQ(prompter.shown.back().kind, Prompter::Kind::Plain);
    EXPECT_TRUE(prompter.Last().startsWith("Error ")) << prompter.Last().toStdString();
    EXPECT_TRUE(prompter.Last().contains("user name and password are not defined")) << prompter.Last().toStdString();
    // A failed check leaves the record's access method at 0.
    EXPECT_EQ(form.Databases().CurrentDBRecord()->AccessMethod, 0);

    Control<QLineEdit>(form, "edPassword")->setText(QString::fromStdString(server_->password));
    form.Databases().bCheckDBClick();
    ASSERT_TRUE(checked());
    EXPECT_TRUE(prompter.Last().startsWith(QString::fromStdString("Dialect 3\r\nODS " + std::to_string(server_->major + 9) + ".")))
        << prompter.Last().toStdString();
    EXPECT_TRUE(prompter.Last().endsWith(" - Services API\r\n - Firebird API - isc_database_info\r\n"));
    // A successful check selects method 1 in the combo and stores it on the record as well.
    EXPECT_EQ(Control<QComboBox>(form, "cbStatMethod")->currentIndex(), 1);
    EXPECT_EQ(form.Databases().CurrentDBRecord()->AccessMethod, 1);
}

// A server that accepts the connection and never answers: the attach gives up
// at the connect limit instead of the client's own minutes.
TEST(FirebirdSilentServer, TheCheckEndsAtTheConnectLimit) {
    const mirkal::testing::SilentServer silent;
    const std::string server = silent.ServerName();

    FirebirdInfoReader reader;
    std::string error;
    const auto started = std::chrono::steady_clock::now();
    // The reader gets a 2-second limit. The 30-second bound leaves room for a slow machine and
    // still fails a read that waits far longer than its limit.
    EXPECT_FALSE(reader.Read({server, "/nowhere.fdb", "SYSDBA", "pw"}, 2, error));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 30) << "the limit was not applied";
    EXPECT_FALSE(error.empty());
}
