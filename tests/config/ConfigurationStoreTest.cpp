#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "ConfigurationStore.h"
#include "DateTime.h"
#include "SettingsKeys.h"

using namespace mirkal;
using namespace mirkal::config;
using namespace mirkal::config::test;

namespace {

Configuration LoadFixture(const std::string& name) {
    return LoadConfiguration(ProfileFile::LoadOrEmpty(DataFile(name)));
}

std::vector<std::string> Captions(const DatabaseTree& tree) {
    std::vector<std::string> captions;
    for (NodeId id : tree.TreeOrder())
        captions.push_back((tree.IsDatabase(id) ? "  " : "") + tree.Node(id)->caption);
    return captions;
}

ProfileFile SaveAndReread(const std::string& path, const Configuration& config) {
    auto error = SaveConfiguration(path, config.common, config.tree);
    EXPECT_FALSE(error) << *error;
    return ProfileFile::LoadOrEmpty(path);
}

} // namespace

TEST(ConfigurationLoad, EmptyFileAndCountZeroGiveEmptyTreeAndDefaults) {
    for (const char* text : {"", "[DATABASES]\r\nCount=0\r\n[DB1]\r\nServerName=x\r\n"}) {
        SCOPED_TRACE(text);
        const Configuration config = LoadConfiguration(ProfileFile::FromText(text));
        EXPECT_TRUE(config.tree.Servers().empty());
        EXPECT_EQ(config.common.LogExtention, "tmd");
        EXPECT_EQ(config.common.MaxErrors, "5");
        EXPECT_EQ(config.common.PauseOnError, "600");
        EXPECT_EQ(config.common.DataPath, "");
    }
}

TEST(ConfigurationLoad, CountDecidesSectionsAndServersGroupIgnoringAsciiCase) {
    const Configuration config = LoadFixture("missing-sections.ini");
    // DB2 is missing: a database made of the configurator's defaults.
    EXPECT_EQ(Captions(config.tree), (std::vector<std::string>{"dbhost", "  /db/a.fdb", "  /db/c.fdb", "localhost", "  "}));
    const auto databases = config.tree.DatabasesInOrder();
    const DBRecord& third = *config.tree.Record(databases[1]);
    EXPECT_EQ(third.ServerName, "DBHost") << "each database keeps its own spelling";
    const DBRecord& defaults = *config.tree.Record(databases[2]);
    EXPECT_EQ(defaults.AccessMethod, 1);
    EXPECT_EQ(defaults.LogInterval, 60);
    EXPECT_EQ(defaults.StartTime, EncodeTime(8, 0, 0));
    EXPECT_EQ(defaults.EndTime, EncodeTime(18, 0, 0));
    EXPECT_EQ(defaults.UserName, "SYSDBA");
}

TEST(ConfigurationLoad, WithoutCountTheExistingSectionsUpToDB100AreRead) {
    // A hand-written file: the collector samples these, so a save must keep them.
    std::string text = "[DB0]\r\nDatabaseName=zero\r\n[DB2]\r\nDatabaseName=two\r\n"
                       "[DB7]\r\nDatabaseName=seven\r\n[DB101]\r\nDatabaseName=beyond\r\n";
    for (const char* count : {"", "[DATABASES]\r\nCount=many\r\n"}) {
        SCOPED_TRACE(count);
        const Configuration config = LoadConfiguration(ProfileFile::FromText(count + text));
        EXPECT_EQ(Captions(config.tree), (std::vector<std::string>{"localhost", "  two", "  seven"}));
    }

    TempDir dir;
    const std::string path = dir.File("mirkal.ini");
    WriteText(path, text);
    const ProfileFile saved = SaveAndReread(path, LoadConfiguration(ProfileFile::LoadOrEmpty(path)));
    EXPECT_EQ(*saved.Read("DB1", "DatabaseName"), "two");
    EXPECT_EQ(*saved.Read("DB2", "DatabaseName"), "seven");
    EXPECT_EQ(saved.ReadInteger("DATABASES", "Count", -1), 2);
}

TEST(ConfigurationLoad, CountAboveTheScannedRangeReadsAtMost100Sections) {
    for (const char* count : {"101", "1000000", "2147483647"}) {
        SCOPED_TRACE(count);
        const Configuration config =
            LoadConfiguration(ProfileFile::FromText(std::string("[DATABASES]\r\nCount=") + count + "\r\n"));
        EXPECT_EQ(config.tree.DatabasesInOrder().size(), 100u);
    }
}

TEST(ConfigurationLoad, NonAsciiCaseCountsAsAnotherServer) {
    const Configuration config = LoadConfiguration(ProfileFile::FromText(
        "[DATABASES]\r\nCount=2\r\n[DB1]\r\nServerName=\xC3\xA9host\r\n[DB2]\r\nServerName=\xC3\x89HOST\r\n"));
    EXPECT_EQ(config.tree.Servers().size(), 2u);
}

TEST(ConfigurationSave, RegroupsNumbersWithoutGapsAndKeepsForeignKeys) {
    TempDir dir;
    const std::string path = dir.File("mirkal.ini");
    std::filesystem::copy_file(DataFile("alternating-servers.ini"), path);
    Configuration config = LoadConfiguration(ProfileFile::LoadOrEmpty(path));
    const ProfileFile saved = SaveAndReread(path, config);

    EXPECT_EQ(saved.ReadInteger("DATABASES", "Count", -1), 3);
    EXPECT_EQ(*saved.Read("DATABASES", "Warning"), keys::kWarningText);
    EXPECT_FALSE(saved.SectionExists("DB0"));
    EXPECT_FALSE(saved.SectionExists("DB4"));
    // Grouped by server in the order of first appearance.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"alpha", "/db/one.fdb"}, {"alpha", "/db/three.fdb"}, {"beta", "employee"}};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const std::string section = "DB" + std::to_string(n);
        EXPECT_EQ(*saved.Read(section, "ServerName"), expected[n - 1].first);
        EXPECT_EQ(*saved.Read(section, "DatabaseName"), expected[n - 1].second);
    }
    // Values are written back as loaded, also an interval outside the table,
    // and a missing AccessMethod comes back as the configurator's default.
    EXPECT_EQ(*saved.Read("DB1", "LogInterval"), "90");
    EXPECT_EQ(*saved.Read("DB3", "LogInterval"), "7200");
    EXPECT_EQ(*saved.Read("DB3", "AccessMethod"), "1");
    EXPECT_EQ(*saved.Read("DB1", "StartTime"), "07:30:00");
    EXPECT_EQ(*saved.Read("DB1", "Password"), "s3cret");
    EXPECT_EQ(*saved.Read("Common", "CollectorOnlyKey"), "keep me");
    EXPECT_EQ(*saved.Read("Viewer", "Colour"), "navy");
    EXPECT_EQ(*saved.Read("Common", "NewDatabasePassword"), "Rt7vNq2xK");
}

TEST(ConfigurationSave, WritesKeysInFileOrderFromEmpty) {
    Configuration config;
    config.common = CommonPage{"/data", "tmd", true, "5", "600"};
    const NodeId server = config.tree.AddServer("host");
    config.tree.AddDatabase(server, NewDatabaseRecord("/db/x.fdb", "host", EncodeTime(8, 0, 0), EncodeTime(18, 0, 0), "pw"));
    ProfileFile file;
    ASSERT_FALSE(ApplyConfiguration(file, config.common, config.tree));
    EXPECT_EQ(file.ToText(),
              "[Common]\r\nDataPath=/data\r\nLogExtention=tmd\r\nKeepLogOpen=1\r\nMaxErrors=5\r\nPauseOnError=600\r\n"
              "SampleAllDatabases=0\r\n"
              "[DATABASES]\r\nWarning=PLEASE, DO NOT EDIT DBn and DATABASES sections!!!\r\nCount=1\r\n"
              "[DB1]\r\nServerName=host\r\nDatabaseName=/db/x.fdb\r\nAccessMethod=0\r\nEnabled=0\r\nLogInterval=0\r\n"
              "RoundTime=0\r\nUseTimeLimit=0\r\nStartTime=08:00:00\r\nEndTime=18:00:00\r\nUserName=SYSDBA\r\n"
              "Password=pw\r\n");
}

TEST(ConfigurationSave, ServerWithoutDatabasesIsNotKept) {
    TempDir dir;
    const std::string path = dir.File("mirkal.ini");
    Configuration config = LoadFixture("missing-sections.ini");
    config.tree.AddServer("empty-server");
    SaveAndReread(path, config);
    const Configuration again = LoadConfiguration(ProfileFile::LoadOrEmpty(path));
    EXPECT_EQ(again.tree.FindServerNode("empty-server"), 0u);
    EXPECT_EQ(again.tree.DatabasesInOrder().size(), 3u);
}

TEST(ConfigurationSave, BadNumberLeavesTheOldFileWhole) {
    struct Case {
        const char* name;
        const char* maxErrors;
        const char* pause;
        const char* message;
    };
    const Case cases[] = {
        {"error limit", "five", "600", "'five' is not a valid integer value"},
        {"pause", "5", "10 min", "'10 min' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("mirkal.ini");
        std::filesystem::copy_file(DataFile("alternating-servers.ini"), path);
        const std::string before = ReadText(path);
        Configuration config = LoadConfiguration(ProfileFile::LoadOrEmpty(path));
        config.common.DataPath = "/elsewhere";
        config.common.MaxErrors = c.maxErrors;
        config.common.PauseOnError = c.pause;
        const auto error = SaveConfiguration(path, config.common, config.tree);
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, c.message);
        EXPECT_EQ(ReadText(path), before);
    }
}

TEST(ConfigurationSave, FileIsPrivateToItsOwnerOnEverySave) {
    TempDir dir;
    const std::string path = dir.File("mirkal.ini");
    WriteText(path, "[Common]\r\nDataPath=/x\r\n");
    ::chmod(path.c_str(), 0644);
    Configuration config = LoadConfiguration(ProfileFile::LoadOrEmpty(path));
    for (int save = 0; save < 2; ++save) {
        ASSERT_FALSE(SaveConfiguration(path, config.common, config.tree));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST(ConfigurationSave, UnwritablePlaceNamesThePath) {
    // A file where the directory should be: no one, root included, can write there.
    TempDir dir;
    WriteText(dir.File("not-a-directory"), "");
    const std::string path = dir.File("not-a-directory/mirkal.ini");
    Configuration config;
    config.common = CommonPage{"", "tmd", false, "5", "600"};
    const auto error = SaveConfiguration(path, config.common, config.tree);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("Unable to write to " + path, 0), 0u) << *error;
}

TEST(ConfigurationSave, MoreNodesThanScannedSectionsStillNumberFromOne) {
    // 60 servers with two databases each: 180 nodes, 120 sections.
    Configuration config;
    config.common = CommonPage{"", "tmd", false, "5", "600"};
    for (int s = 0; s < 60; ++s) {
        const NodeId server = config.tree.AddServer("s" + std::to_string(s));
        for (int d = 0; d < 2; ++d)
            config.tree.AddDatabase(server, NewDatabaseRecord("d" + std::to_string(d), "s" + std::to_string(s), 0, 0, ""));
    }
    ProfileFile file = ProfileFile::FromText("[DB150]\r\nServerName=stale\r\n");
    ASSERT_FALSE(ApplyConfiguration(file, config.common, config.tree));
    EXPECT_EQ(file.ReadInteger("DATABASES", "Count", 0), 120);
    for (int n = 1; n <= 120; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(*file.Read("DB" + std::to_string(n), "ServerName"), "s" + std::to_string((n - 1) / 2));
    }
    EXPECT_FALSE(file.SectionExists("DB150")) << "erased by the walk over 180 nodes";
}

TEST(NewDatabase, StartsWithFixedDefaultsAndGivenTimesAndPassword) {
    const DBRecord record = NewDatabaseRecord("emp", "host", EncodeTime(9, 15, 0), EncodeTime(17, 0, 0), "Rt7vNq2xK");
    EXPECT_EQ(record.DatabaseName, "emp");
    EXPECT_EQ(record.ServerName, "host");
    EXPECT_EQ(record.AccessMethod, 0);
    EXPECT_FALSE(record.Enabled);
    EXPECT_EQ(record.LogInterval, 0);
    EXPECT_FALSE(record.RoundTime);
    EXPECT_FALSE(record.UseTimeLimit);
    EXPECT_EQ(record.StartTime, EncodeTime(9, 15, 0));
    EXPECT_EQ(record.EndTime, EncodeTime(17, 0, 0));
    EXPECT_EQ(record.UserName, "SYSDBA");
    EXPECT_EQ(record.Password, "Rt7vNq2xK");
}
