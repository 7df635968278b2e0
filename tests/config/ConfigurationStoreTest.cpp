#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "ConfigurationStore.h"
#include "common/DateTime.h"
#include "common/Settings.h"
#include "common/SettingsKeys.h"
#include "common/ValueEncoding.h"

using namespace mirkal;
using namespace mirkal::config;
using namespace mirkal::config::test;

namespace {

std::vector<std::string> Captions(const DatabaseTree& tree) {
    std::vector<std::string> captions;
    for (NodeId id : tree.TreeOrder())
        captions.push_back((tree.IsDatabase(id) ? "  " : "") + tree.Node(id)->caption);
    return captions;
}

ProfileFile SaveAndReread(const std::string& path, Configuration& config) {
    const SaveResult result = SaveConfiguration(path, config);
    EXPECT_FALSE(result.error) << *result.error;
    return ProfileFile::LoadOrEmpty(path);
}

Configuration LoadText(const std::string& text) { return LoadConfiguration(ProfileFile::FromText(text)); }

// Edits the text as a save would, with the configuration loaded from it.
std::string Edited(const std::string& text, const std::function<void(Configuration&)>& edit) {
    Configuration config = LoadText(text);
    edit(config);
    ProfileFile file = ProfileFile::FromText(text);
    FileBaseline next;
    const auto error = ApplyConfiguration(file, config, next);
    EXPECT_FALSE(error) << *error;
    return file.ToText();
}

NodeId Database(const Configuration& config, const std::string& name) {
    for (NodeId id : config.tree.DatabasesInOrder())
        if (config.tree.Record(id)->DatabaseName == name) return id;
    return 0;
}

} // namespace

TEST(ConfigurationLoad, EmptyFileAndCountZeroGiveEmptyTreeAndDefaults) {
    for (const char* text : {"", "[DATABASES]\r\nCount=0\r\n[DB101]\r\nServerName=x\r\n"}) {
        SCOPED_TRACE(text);
        const Configuration config = LoadConfiguration(ProfileFile::FromText(text));
        EXPECT_TRUE(config.tree.Servers().empty());
        EXPECT_EQ(config.common.LogExtention, "tmd");
        EXPECT_EQ(config.common.MaxErrors, "5");
        EXPECT_EQ(config.common.PauseOnError, "600");
        EXPECT_EQ(config.common.DataPath, "");
    }
}

TEST(ConfigurationLoad, EverySectionTheCollectorScansIsShownWhateverCountSays) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> captions;
    };
    const Case cases[] = {
        {"Count=0 and a hand-added DB1", "[DATABASES]\r\nCount=0\r\n[DB1]\r\nServerName=h\r\nDatabaseName=one\r\n",
         {"h", "  one"}},
        {"Count=-1", "[DATABASES]\r\nCount=-1\r\n[DB1]\r\nServerName=h\r\nDatabaseName=one\r\n", {"h", "  one"}},
        {"Count=1 with DB1 and DB2",
         "[DATABASES]\r\nCount=1\r\n[DB1]\r\nServerName=h\r\nDatabaseName=one\r\n[DB2]\r\nServerName=h\r\n"
         "DatabaseName=two\r\n",
         {"h", "  one", "  two"}},
        {"Count=2 with DB1 and DB3",
         "[DATABASES]\r\nCount=2\r\n[DB3]\r\nServerName=h\r\nDatabaseName=three\r\n[DB1]\r\nServerName=h\r\n"
         "DatabaseName=one\r\n",
         {"h", "  one", "  three"}},
        {"no Count, DB0 and DB101", "[DB0]\r\nDatabaseName=zero\r\n[DB101]\r\nDatabaseName=beyond\r\n", {"", "  zero"}},
        {"Count=1000000, no phantoms", "[DATABASES]\r\nCount=1000000\r\n[DB7]\r\nServerName=h\r\nDatabaseName=seven\r\n",
         {"h", "  seven"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Captions(LoadText(c.text).tree), c.captions);
    }
}

TEST(ConfigurationLoad, ADatabaseHoldsWhatTheCollectorReads) {
    const Configuration config = LoadText("[Common]\r\nDefaultPassword=fromCommon\r\n"
                                          "[DB1]\r\nDatabaseName=bare\r\nUseTimeLimit=1\r\nLogInterval=29\r\n"
                                          "[DB2]\r\nDatabaseName=hex\r\nLogInterval=0x384\r\nStartTime=07:30:45\r\n"
                                          "Password=\" pw1 x \"\r\n");
    const DBRecord& bare = *config.tree.Record(Database(config, "bare"));
    EXPECT_EQ(bare.ServerName, "") << "attached locally by path";
    EXPECT_EQ(bare.AccessMethod, 0);
    EXPECT_EQ(bare.LogInterval, 60);
    EXPECT_EQ(FormatTimeOfDay(bare.StartTime), "00:00:00");
    EXPECT_EQ(FormatTimeOfDay(bare.EndTime), "23:59:00");
    EXPECT_EQ(bare.Password, "fromCommon");
    const DBRecord& hex = *config.tree.Record(Database(config, "hex"));
    EXPECT_EQ(hex.LogInterval, 900);
    EXPECT_EQ(FormatTimeOfDay(hex.StartTime), "07:30:45");
    EXPECT_EQ(hex.Password, " pw1 x ");
}

TEST(ConfigurationLoad, NonAsciiCaseCountsAsAnotherServer) {
    const Configuration config = LoadConfiguration(ProfileFile::FromText(
        "[DATABASES]\r\nCount=2\r\n[DB1]\r\nServerName=\xC3\xA9host\r\n[DB2]\r\nServerName=\xC3\x89HOST\r\n"));
    EXPECT_EQ(config.tree.Servers().size(), 2u);
}

// Sections A1, B2, A3 with B2 and A3 enabled: the collector samples B2.
const std::string kInterleaved =
    "[DATABASES]\r\nCount=3\r\n"
    "[DB1]\r\nServerName=alpha\r\nDatabaseName=a1\r\n\r\n"
    "; beta's only database\r\n[DB2]\r\nServerName=beta\r\nDatabaseName=b2\r\nEnabled=1\r\nNote=keep\r\n\r\n"
    "[DB3]\r\nServerName=alpha\r\nDatabaseName=a3\r\nEnabled=1\r\n";

TEST(ConfigurationSave, SectionsKeepTheirNumbersUnlessTheTreeNeedsOthers) {
    struct Case {
        const char* name;
        std::function<void(Configuration&)> edit;
        std::string expected;
        bool loadShowsTheTree = true;
        const char* sampled = "b2";
    };
    const auto rename = [](const char* from, const char* to) {
        return [=](Configuration& c) {
            c.tree.Rename(c.tree.FindServerNode(from), to, std::less<std::string>());
        };
    };
    const Case cases[] = {
        {"interleaved servers stay as they are", [](Configuration&) {}, kInterleaved},
        {"a sorted level renumbers, the sampled database stays first", rename("alpha", "zulu"),
         "[DATABASES]\r\nCount=3\r\n"
         "[DB2]\r\nServerName=zulu\r\nDatabaseName=a1\r\n\r\n"
         "; beta's only database\r\n[DB1]\r\nServerName=beta\r\nDatabaseName=b2\r\nEnabled=1\r\nNote=keep\r\n\r\n"
         "[DB3]\r\nServerName=zulu\r\nDatabaseName=a3\r\nEnabled=1\r\n"},
        {"a rename that leaves the order keeps the numbers", rename("beta", "zeta"),
         "[DATABASES]\r\nCount=3\r\n"
         "[DB1]\r\nServerName=alpha\r\nDatabaseName=a1\r\n\r\n"
         "; beta's only database\r\n[DB2]\r\nServerName=zeta\r\nDatabaseName=b2\r\nEnabled=1\r\nNote=keep\r\n\r\n"
         "[DB3]\r\nServerName=alpha\r\nDatabaseName=a3\r\nEnabled=1\r\n"},
        {"the tree's order would put A3 before B2: B2 stays first",
         [](Configuration& c) { c.tree.Rename(Database(c, "a1"), "z1", std::less<std::string>()); },
         "[DATABASES]\r\nCount=3\r\n"
         "[DB3]\r\nServerName=alpha\r\nDatabaseName=z1\r\n\r\n"
         "; beta's only database\r\n[DB1]\r\nServerName=beta\r\nDatabaseName=b2\r\nEnabled=1\r\nNote=keep\r\n\r\n"
         "[DB2]\r\nServerName=alpha\r\nDatabaseName=a3\r\nEnabled=1\r\n",
         false},
        {"a removed database takes its comment and leaves a gap",
         [](Configuration& c) { c.tree.Remove(Database(c, "b2")); },
         "[DATABASES]\r\nCount=3\r\n"
         "[DB1]\r\nServerName=alpha\r\nDatabaseName=a1\r\n\r\n"
         "\r\n[DB3]\r\nServerName=alpha\r\nDatabaseName=a3\r\nEnabled=1\r\n",
         false, "a3"},
        {"a new database gets a whole section after the highest",
         [](Configuration& c) {
             c.tree.AddDatabase(c.tree.FindServerNode("alpha"), NewDatabaseRecord("a4", "alpha", 0, 0, "pw"));
         },
         "[DATABASES]\r\nCount=4\r\n"
         "[DB1]\r\nServerName=alpha\r\nDatabaseName=a1\r\n\r\n"
         "; beta's only database\r\n[DB2]\r\nServerName=beta\r\nDatabaseName=b2\r\nEnabled=1\r\nNote=keep\r\n\r\n"
         "[DB3]\r\nServerName=alpha\r\nDatabaseName=a3\r\nEnabled=1\r\n"
         "[DB4]\r\nServerName=alpha\r\nDatabaseName=a4\r\nAccessMethod=0\r\nEnabled=0\r\nLogInterval=0\r\n"
         "RoundTime=0\r\nUseTimeLimit=0\r\nStartTime=00:00:00\r\nEndTime=00:00:00\r\nUserName=SYSDBA\r\n"
         "Password=pw\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string saved = Edited(kInterleaved, c.edit);
        EXPECT_EQ(saved, c.expected);
        EXPECT_EQ(FindMonitoredDatabase(ProfileFile::FromText(saved), CommonSettings{})->settings.DatabaseName, c.sampled);
        // What the next load shows is what the tree showed.
        Configuration edited = LoadText(kInterleaved);
        c.edit(edited);
        if (c.loadShowsTheTree) {
            EXPECT_EQ(Captions(LoadText(saved).tree), Captions(edited.tree));
        }
    }
}

TEST(ConfigurationSave, AValueThatNeedsQuotesIsWrittenQuotedAndReadsBackTheSame) {
    for (const std::string password : {" pw1 x ", "\"both\"", "'single'", "\"one side", "plain"}) {
        SCOPED_TRACE(password);
        const std::string saved = Edited("[DB1]\r\nDatabaseName=d\r\nPassword=old\r\n", [&](Configuration& c) {
            c.tree.Record(Database(c, "d"))->Password = password;
        });
        EXPECT_EQ(ProfileFile::FromText(saved).Read("DB1", "Password"), password);
    }
}

TEST(ConfigurationSave, ATextThatCannotReadBackIsRefusedWithItsName) {
    Configuration config = LoadText("[DB1]\r\nDatabaseName=d\r\n");
    config.tree.Record(Database(config, "d"))->UserName = "two\nlines";
    ProfileFile file;
    FileBaseline next;
    EXPECT_EQ(ApplyConfiguration(file, config, next), "User name 'two\nlines' holds a line break, which a setting cannot hold");
    config.tree.Record(Database(config, "d"))->UserName = std::string(2048, 'u');
    EXPECT_NE(ApplyConfiguration(file, config, next)->find("is longer than 2047 characters"), std::string::npos);
    EXPECT_EQ(file.ToText(), "");
}

TEST(ConfigurationSave, WritesKeysInFileOrderFromEmpty) {
    Configuration config;
    config.common = CommonPage{"/data", "tmd", true, "5", "600"};
    const NodeId server = config.tree.AddServer("host");
    config.tree.AddDatabase(server, NewDatabaseRecord("/db/x.fdb", "host", EncodeTime(8, 0, 0), EncodeTime(18, 0, 0), "pw"));
    ProfileFile file;
    FileBaseline next;
    ASSERT_FALSE(ApplyConfiguration(file, config, next));
    EXPECT_EQ(file.ToText(),
              "[Common]\r\nDataPath=/data\r\nLogExtention=tmd\r\nKeepLogOpen=1\r\nMaxErrors=5\r\nPauseOnError=600\r\n"
              "[DATABASES]\r\nWarning=PLEASE, DO NOT EDIT DBn and DATABASES sections!!!\r\nCount=1\r\n"
              "[DB1]\r\nServerName=host\r\nDatabaseName=/db/x.fdb\r\nAccessMethod=0\r\nEnabled=0\r\nLogInterval=0\r\n"
              "RoundTime=0\r\nUseTimeLimit=0\r\nStartTime=08:00:00\r\nEndTime=18:00:00\r\nUserName=SYSDBA\r\n"
              "Password=pw\r\n");
    EXPECT_EQ(next.text, file.ToText());
}

TEST(ConfigurationSave, ServerWithoutDatabasesIsNotKept) {
    TempDir dir;
    const std::string path = dir.File("mirkal.ini");
    std::filesystem::copy_file(DataFile("missing-sections.ini"), path);
    Configuration config = LoadConfiguration(ProfileFile::LoadOrEmpty(path));
    config.tree.AddServer("empty-server");
    SaveAndReread(path, config);
    const Configuration again = LoadConfiguration(ProfileFile::LoadOrEmpty(path));
    EXPECT_EQ(again.tree.FindServerNode("empty-server"), 0u);
    EXPECT_EQ(again.tree.DatabasesInOrder().size(), 2u);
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
        const SaveResult result = SaveConfiguration(path, config);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(*result.error, c.message);
        EXPECT_EQ(ReadText(path), before);
    }
}

TEST(ConfigurationSave, AFileChangedElsewhereIsSavedOverOnlyWhenAsked) {
    TempDir dir;
    const std::string path = dir.File("mirkal.ini");
    WriteText(path, "[Common]\r\nMaxErrors=5\r\n");
    Configuration config = LoadConfiguration(ProfileFile::LoadOrEmpty(path));
    config.common.MaxErrors = "9";
    WriteText(path, "[Common]\r\nMaxErrors=5\r\nAddedByHand=1\r\n");
    const SaveResult refused = SaveConfiguration(path, config);
    EXPECT_TRUE(refused.changedElsewhere);
    EXPECT_EQ(*refused.error, path + " was changed by another program since it was loaded.");
    EXPECT_EQ(ReadText(path), "[Common]\r\nMaxErrors=5\r\nAddedByHand=1\r\n");
    ASSERT_FALSE(SaveConfiguration(path, config, true).error);
    EXPECT_EQ(ReadText(path), "[Common]\r\nMaxErrors=9\r\n");
    EXPECT_FALSE(SaveConfiguration(path, config).error) << "the saved file is the new baseline";
}

TEST(ConfigurationSave, FileIsPrivateToItsOwnerOnEverySave) {
    TempDir dir;
    const std::string path = dir.File("mirkal.ini");
    WriteText(path, "[Common]\r\nDataPath=/x\r\n");
    ::chmod(path.c_str(), 0644);
    Configuration config = LoadConfiguration(ProfileFile::LoadOrEmpty(path));
    for (int save = 0; save < 2; ++save) {
        ASSERT_FALSE(SaveConfiguration(path, config).error);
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
    const SaveResult result = SaveConfiguration(path, config);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->rfind("Unable to write to " + path, 0), 0u) << *result.error;
}

TEST(ConfigurationSave, MoreDatabasesThanScannedSectionsNumberFromOne) {
    // 60 servers with two databases each: 120 sections, beyond DB100 too.
    Configuration config;
    config.common = CommonPage{"", "tmd", false, "5", "600"};
    for (int s = 0; s < 60; ++s) {
        const NodeId server = config.tree.AddServer("s" + std::to_string(s));
        for (int d = 0; d < 2; ++d)
            config.tree.AddDatabase(server, NewDatabaseRecord("d" + std::to_string(d), "s" + std::to_string(s), 0, 0, ""));
    }
    ProfileFile file = ProfileFile::FromText("[DB110]\r\nServerName=stale\r\n[DB150]\r\nServerName=hand\r\n");
    FileBaseline next;
    ASSERT_FALSE(ApplyConfiguration(file, config, next));
    EXPECT_EQ(file.ReadInteger("DATABASES", "Count", 0), 120);
    for (int n = 1; n <= 120; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(*file.Read("DB" + std::to_string(n), "ServerName"), "s" + std::to_string((n - 1) / 2));
    }
    EXPECT_EQ(file.ToText().find("stale"), std::string::npos) << "a section in the way is replaced";
    EXPECT_EQ(*file.Read("DB150", "ServerName"), "hand");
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
