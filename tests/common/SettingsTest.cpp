/*
 * Checks how the settings layer turns a profile into common and per-database settings and back
 * again. Scan reads the common section the way the collector does, with a fixed program directory,
 * then hands those settings to FindMonitoredDatabase, which picks the first enabled database
 * section. Other tests cover each program's defaults, the messages recorded when a value gives way
 * to its default, and WriteDatabaseSection's key order, which ReadDatabaseSection reads back.
 */
#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "common/Settings.h"

using namespace mirkal;

namespace {

std::optional<MonitoredDatabase> Scan(const std::string& text) {
    const auto ini = ProfileFile::FromText(text);
    // The common settings are read first because the database search takes them; a section without
    // its own Password gets DefaultPassword from them.
    return FindMonitoredDatabase(ini, ReadCommonSettings(ini, Program::Collector, "/opt/mirkal/"));
}

TEST(MonitoredDatabaseScan, FirstEnabledSectionFromDB0ToDB100Wins) {
    struct Row { const char* name; std::string text; int expectedSection; };
    // Sections are tried by number, not by their order in the file: DB2 beats DB3 written above
    // it, and DB0 beats DB1. DB01 and DB101 are never tried, and Enabled must parse as a nonzero
    // integer.
    const Row rows[] = {
        {"none enabled", "[DB1]\nEnabled=0\n[DB2]\nServerName=x\n", -1},
        {"DB0 by hand", "[DB1]\nEnabled=1\n[DB0]\nEnabled=1\n", 0},
        {"two enabled", "[DB3]\nEnabled=1\nServerName=three\n[DB2]\nEnabled=1\nServerName=two\n", 2},
        {"beyond DB100", "[DB101]\nEnabled=1\n", -1},
        {"DB100 is the last", "[DB100]\nEnabled=1\n", 100},
        {"yes is no integer", "[DB1]\nEnabled=yes\n", -1},
        {"2 is true", "[DB1]\nEnabled=2\n", 1},
        {"leading zero is another section", "[DB01]\nEnabled=1\n", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto found = Scan(row.text);
        EXPECT_EQ(found ? found->sectionNumber : -1, row.expectedSection);
    }
    // The settings come from the section that won, so ServerName is DB2's.
    EXPECT_EQ(Scan("[DB3]\nEnabled=1\nServerName=three\n[DB2]\nEnabled=1\nServerName=two\n")->settings.ServerName, "two");
}

TEST(MonitoredDatabaseScan, IntervalsBelowThirtySecondsBecomeSixty) {
    struct Row { const char* value; int32_t expected; };
    // Below 30, zero and empty all become 60, while 30 itself is kept.
    for (const Row& row : {Row{"29", 60}, Row{"30", 30}, Row{"10", 60}, Row{"0", 60}, Row{"", 60}, Row{"3600", 3600}}) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(Scan(std::string("[DB1]\nEnabled=1\nLogInterval=") + row.value + "\n")->settings.LogInterval,
                  row.expected);
    }
}

TEST(MonitoredDatabaseScan, CollectorDefaultsAndThePasswordFromTheSettings) {
    const auto found = Scan("[Common]\nDefaultPassword=fromfile\n[DB1]\nEnabled=1\n");
    ASSERT_TRUE(found);
    const DatabaseSettings& d = found->settings;
    // An otherwise empty section gives the collector's defaults: no server, access method 0, a day
    // from 00:00 to 23:59 with no time limit, and HolderLookupAfter 3.
    EXPECT_EQ(d.ServerName, "");
    EXPECT_EQ(d.AccessMethod, 0);
    EXPECT_EQ(d.UserName, "SYSDBA");
    EXPECT_EQ(d.Password, "fromfile");
    EXPECT_DOUBLE_EQ(d.StartTime, 0.0);
    EXPECT_NEAR(d.EndTime, EncodeTime(23, 59, 0), 1e-9);
    EXPECT_FALSE(d.UseTimeLimit);
    EXPECT_EQ(d.HolderLookupAfter, 3);
    EXPECT_EQ(Scan("[DB1]\nEnabled=1\nPassword=own\n")->settings.Password, "own");
    // A hand-set 0 is kept rather than replaced by the default 3.
    EXPECT_EQ(Scan("[DB1]\nEnabled=1\nHolderLookupAfter=0\n")->settings.HolderLookupAfter, 0);
}

TEST(DatabaseSectionWrite, AHandSetHolderLookUpSurvivesASaveAndTheDefaultAddsNoKey) {
    DatabaseSettings db;
    ProfileFile ini;
    // At its default value HolderLookupAfter writes no key; set to 0, it is written after Password
    // and reads back as 0.
    WriteDatabaseSection(ini, "DB1", db);
    EXPECT_EQ(ini.ToText().find("HolderLookupAfter"), std::string::npos);
    db.HolderLookupAfter = 0;
    WriteDatabaseSection(ini, "DB1", db);
    EXPECT_NE(ini.ToText().find("Password=\r\nHolderLookupAfter=0\r\n"), std::string::npos);
    EXPECT_EQ(ReadDatabaseSection(ini, "DB1", Program::Configurator, CommonSettings{}).HolderLookupAfter, 0);
}

TEST(CommonSettingsRead, EachProgramHasItsDefaults) {
    const ProfileFile empty;
    EXPECT_EQ(ReadCommonSettings(empty, Program::Collector, "/opt/m/").DataPath, "/opt/m/");
    EXPECT_EQ(ReadCommonSettings(empty, Program::Viewer, "/opt/m/").DataPath, "/opt/m/");
    // The configurator has no DataPath default, while the collector and the viewer fall back to
    // the program directory passed in.
    EXPECT_EQ(ReadCommonSettings(empty, Program::Configurator, "/opt/m/").DataPath, "");
    const auto c = ReadCommonSettings(ProfileFile::FromText("[Common]\nDataPath=\nMaxErrors=0x0A\n"),
                                      Program::Collector, "/opt/m/");
    EXPECT_EQ(c.DataPath, "") << "present but empty stays empty";
    // MaxErrors takes hex, so 0x0A reads as 10.
    EXPECT_EQ(c.MaxErrors, 10);
    EXPECT_EQ(c.PauseOnError, 600);
    EXPECT_EQ(c.LogExtention, "tmd");
    EXPECT_FALSE(c.KeepLogOpen);
    EXPECT_EQ(c.ConnectTimeout, 20);

    // For the configurator, an unset access method is 1, the server is the local name and the day
    // runs from 08:00 to 18:00; the invalid StartTime falls back to that 08:00.
    const auto configDb = ReadDatabaseSection(ProfileFile::FromText("[DB1]\nStartTime=25:00\n"), "DB1",
                                              Program::Configurator, CommonSettings{});
    EXPECT_EQ(configDb.AccessMethod, 1);
    EXPECT_EQ(configDb.ServerName, std::string(kLocalServerName));
    EXPECT_NEAR(configDb.StartTime, EncodeTime(8, 0, 0), 1e-9);
    EXPECT_NEAR(configDb.EndTime, EncodeTime(18, 0, 0), 1e-9);
}

TEST(SettingFallbacks, EachValueThatGaveWayToItsDefaultIsNamedOnce) {
    struct Row { const char* name; std::string text; std::vector<std::string> messages; };
    // Each message names the file, section and key, quotes the bad text and gives the value used;
    // ConnectTimeout and LogInterval also have floors of 1 and 30. Messages follow reading order,
    // common settings first and then sections by number, so DB0's bad Enabled comes before DB2's
    // keys. An empty LogInterval is not reported.
    const Row rows[] = {
        {"all well", "[Common]\nMaxErrors=0x0A\nConnectTimeout=5\n[DB1]\nEnabled=1\nStartTime=8:30\nLogInterval=\n", {}},
        {"a time that is none", "[DB1]\nEnabled=1\nStartTime=11:00 PM\n",
         {"mirkal.ini [DB1] StartTime: '11:00 PM' is not a time; using 00:00:00"}},
        {"integers, Booleans and floors",
         "[Common]\nMaxErrors=five\nConnectTimeout=0\n[DB0]\nEnabled=yes\n[DB2]\nEnabled=1\nAccessMethod=x1\n"
         "LogInterval=10\nEndTime=25:00\n",
         {"mirkal.ini [Common] MaxErrors: 'five' is not an integer; using 5",
          "mirkal.ini [Common] ConnectTimeout: '0' is below 1; using 20",
          "mirkal.ini [DB0] Enabled: 'yes' is not an integer; using 0",
          "mirkal.ini [DB2] AccessMethod: 'x1' is not an integer; using 0",
          "mirkal.ini [DB2] EndTime: '25:00' is not a time; using 23:59:00",
          "mirkal.ini [DB2] LogInterval: '10' is below 30; using 60"}},
        {"a long text is cut in the message", "[DB1]\nEnabled=1\nUserName=u\nStartTime=" + std::string(100, '9') + "\n",
         {"mirkal.ini [DB1] StartTime: '" + std::string(60, '9') + "...' is not a time; using 00:00:00"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto ini = ProfileFile::FromText(row.text);
        SettingFallbacks fallbacks;
        const auto common = ReadCommonSettings(ini, Program::Collector, "/opt/m/", &fallbacks);
        // One fallbacks list collects from both calls, so common and database messages end up in a
        // single list.
        ASSERT_TRUE(FindMonitoredDatabase(ini, common, &fallbacks));
        std::vector<std::string> messages;
        for (const auto& f : fallbacks) messages.push_back(f.Message());
        EXPECT_EQ(messages, row.messages);
    }
}

TEST(SettingFallbacks, AByteOrderMarkDoesNotHideTheFirstSection) {
    // The byte-order mark in front of [DB1] does not stop the header from being found, and ToText
    // keeps it.
    const auto ini = ProfileFile::FromText("\xEF\xBB\xBF[DB1]\r\nEnabled=1\r\nServerName=h\r\n");
    ASSERT_TRUE(FindMonitoredDatabase(ini, CommonSettings{}));
    EXPECT_EQ(FindMonitoredDatabase(ini, CommonSettings{})->settings.ServerName, "h");
    EXPECT_EQ(ini.ToText(), "\xEF\xBB\xBF[DB1]\r\nEnabled=1\r\nServerName=h\r\n") << "and is written back";
}

TEST(DatabaseSectionWrite, KeysComeInTheFileOrderAndReadBack) {
    DatabaseSettings db;
    db.ServerName = "dbhost/3050";
    db.DatabaseName = "C:\\Data\\Employee.gdb";
    db.AccessMethod = 2;
    db.Enabled = true;
    db.LogInterval = 120;
    db.UseTimeLimit = true;
    db.StartTime = EncodeTime(8, 30, 0);
    db.EndTime = EncodeTime(17, 0, 0);
    db.Password = "pw";
    ProfileFile ini;
    WriteDatabaseSection(ini, "DB1", db);
    // Booleans are written as 1 and 0 and times as hh:mm:ss; RoundTime and UserName appear with
    // their defaults, and HolderLookupAfter, left at its default, does not.
    EXPECT_EQ(ini.ToText(),
              "[DB1]\r\nServerName=dbhost/3050\r\nDatabaseName=C:\\Data\\Employee.gdb\r\nAccessMethod=2\r\n"
              "Enabled=1\r\nLogInterval=120\r\nRoundTime=0\r\nUseTimeLimit=1\r\nStartTime=08:30:00\r\n"
              "EndTime=17:00:00\r\nUserName=SYSDBA\r\nPassword=pw\r\n");
    auto back = ReadDatabaseSection(ini, "db1", Program::Configurator, CommonSettings{});
    // The times pass through text, so they are compared with a tolerance and then copied over,
    // leaving == to compare every other field exactly.
    EXPECT_NEAR(back.StartTime, db.StartTime, 1e-9);
    back.StartTime = db.StartTime;
    back.EndTime = db.EndTime;
    EXPECT_EQ(back, db);
}

} // namespace
