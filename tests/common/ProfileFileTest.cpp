/*
 * Checks ProfileFile, a reader and writer of sectioned key=value text, from parsing and typed
 * reads to edits, erasing, renaming and saving to disk. Most tests build a profile with FromText,
 * read or write through it and compare ToText with the exact text expected, so any change in
 * spacing, line ends or key order shows up. Section and key names match regardless of case, while
 * writes keep the spelling found in the file. The disk test works in a per-process temporary
 * directory and checks that a save replaces the file with the given mode, leaves no temporary file
 * behind and writes through symbolic links.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "common/DateTime.h"
#include "common/ProfileFile.h"

using mirkal::EncodeTime;
using mirkal::ProfileFile;

namespace {

// The sample mixes a comment, CR LF line ends, blank lines between sections, quoted values and an
// empty value; two tests share it, so an edit here changes both.
const char* kSample =
    "; hand-written comment\r\n"
    "[Common]\r\n"
    "DataPath = \"C:\\Logs\" \r\n"
    "LogExtention='tmd'\r\n"
    "Custom=keep me\r\n"
    "\r\n"
    "[db1]\r\n"
    "ENABLED=1\r\n"
    "Quoted=\"half\r\n"
    "Twice=\"\"x\"\"\r\n"
    "Empty=\r\n"
    "\r\n"
    "[Other]\r\n"
    "Key=Value\r\n";

TEST(ProfileFileRead, SectionsAndKeysIgnoreCaseAndValuesLoseBlanksAndOneQuotePair) {
    const auto ini = ProfileFile::FromText(kSample);
    // Blanks around the value and one enclosing pair of quotes are stripped, so the quoted path
    // followed by a blank reads as the bare path.
    EXPECT_EQ(ini.Read("common", "datapath"), "C:\\Logs");
    EXPECT_EQ(ini.Read("COMMON", "LogExtention"), "tmd");
    EXPECT_TRUE(ini.ReadBool("DB1", "Enabled", false));
    // A lone leading quote has no partner and stays in the value; in Twice only the outer pair
    // goes, leaving one quote at each end.
    EXPECT_EQ(ini.Read("DB1", "Quoted"), "\"half");
    EXPECT_EQ(ini.Read("DB1", "Twice"), "\"x\"");
    EXPECT_EQ(ini.Read("DB1", "Empty"), "");
    // A missing key and a missing section both give nullopt, while a present empty value gives an
    // empty string.
    EXPECT_EQ(ini.Read("DB1", "Missing"), std::nullopt);
    EXPECT_EQ(ini.Read("DB2", "Enabled"), std::nullopt);
}

TEST(ProfileFileRead, EmptyOrBadValuesGiveTheDefaultExceptForStrings) {
    const auto ini = ProfileFile::FromText("[S]\nE=\nBad=12abc\nYes=yes\nTwo=2\nTime=25:00\n");
    // ReadString returns an empty value as it stands; the typed reads treat empty and unparsable
    // text alike and give their default.
    EXPECT_EQ(ini.ReadString("S", "E", "def"), "");
    EXPECT_EQ(ini.ReadInteger("S", "E", 5), 5);
    EXPECT_EQ(ini.ReadInteger("S", "Bad", 5), 5);
    // Words are not Booleans: yes fails to parse and gives the default, while any nonzero integer
    // such as 2 is true.
    EXPECT_FALSE(ini.ReadBool("S", "Yes", false));
    EXPECT_TRUE(ini.ReadBool("S", "Two", false));
    EXPECT_DOUBLE_EQ(ini.ReadTime("S", "Time", 0.25), 0.25);
    EXPECT_DOUBLE_EQ(ini.ReadTime("S", "E", 0.25), 0.25);
}

TEST(ProfileFileRead, IntegersTakeSignDecimalAndHex) {
    struct Row { const char* text; int32_t expected; };
    // Hex takes a $ or 0x prefix in either case. A prefix with no digits, a fraction, trailing
    // letters and anything outside the int32 range all give the default -1, and blanks around the
    // number are stripped with the value.
    const Row rows[] = {
        {"10", 10},   {"-5", -5},       {"+7", 7},         {"$1F", 31},      {"0x0A", 10},
        {"0X0a", 10}, {"0x", -1},       {"$", -1},         {"1.5", -1},      {"3000000000", -1},
        {"-2147483648", INT32_MIN},     {" 12 ", 12},      {"yes", -1},      {"0xG", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto ini = ProfileFile::FromText(std::string("[S]\nK=") + row.text + "\n");
        EXPECT_EQ(ini.ReadInteger("S", "K", -1), row.expected);
    }
}

TEST(ProfileFileRead, TimesOfDayTakeHoursMinutesAndOptionalSeconds) {
    struct Row { const char* text; double expected; };
    // Hours may have one digit but minutes need two; hour 25, minute 60, a fourth field and words
    // give the default -1.
    const Row rows[] = {
        {"8:30", EncodeTime(8, 30, 0)},   {"08:30:15", EncodeTime(8, 30, 15)}, {"23:59", EncodeTime(23, 59, 0)},
        {"0:00", 0.0},                    {"25:00", -1},                       {"8:3", -1},
        {"08:60", -1},                    {"noon", -1},                        {"08:00:00:00", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto ini = ProfileFile::FromText(std::string("[S]\nT=") + row.text + "\n");
        EXPECT_NEAR(ini.ReadTime("S", "T", -1), row.expected, 1e-9);
    }
}

TEST(ProfileFileRead, ValuesArriveCutTo2047Characters) {
    const std::string longValue(3000, 'x');
    const auto ini = ProfileFile::FromText("[S]\nK=" + longValue + "\n");
    // Overlong values are cut rather than refused: 3000 characters read back as 2047.
    EXPECT_EQ(ini.Read("S", "K")->size(), 2047u);
}

TEST(ProfileFileWrite, UntouchedLinesStayAndNewKeysJoinTheirSection) {
    // Writing an existing key replaces only its value and keeps the key's spelling and the blanks
    // around '='. A new key goes after the last key of its section, ahead of the blank line, and a
    // new section is added at the end.
    auto ini = ProfileFile::FromText(kSample);
    ini.WriteString("COMMON", "datapath", "/var/log/mirkal");
    ini.WriteInteger("Common", "MaxErrors", 10);
    ini.WriteString("New", "A", "1");
    ini.WriteBool("db1", "Enabled", false);
    // WriteTime writes hours, minutes and seconds with two digits each.
    ini.WriteTime("db1", "StartTime", EncodeTime(8, 0, 0));
    EXPECT_EQ(ini.ToText(),
              "; hand-written comment\r\n"
              "[Common]\r\n"
              "DataPath = /var/log/mirkal\r\n"
              "LogExtention='tmd'\r\n"
              "Custom=keep me\r\n"
              "MaxErrors=10\r\n"
              "\r\n"
              "[db1]\r\n"
              "ENABLED=0\r\n"
              "Quoted=\"half\r\n"
              "Twice=\"\"x\"\"\r\n"
              "Empty=\r\n"
              "StartTime=08:00:00\r\n"
              "\r\n"
              "[Other]\r\n"
              "Key=Value\r\n"
              "[New]\r\n"
              "A=1\r\n");
}

TEST(ProfileFileWrite, EraseRemovesTheSectionAndItsKeysOnly) {
    auto ini = ProfileFile::FromText("[A]\r\nx=1\r\n[B]\r\ny=2\r\n[C]\r\nz=3\r\n");
    ini.EraseSection("b");
    // Erasing a section that does not exist leaves the text as it was.
    ini.EraseSection("Missing");
    EXPECT_EQ(ini.ToText(), "[A]\r\nx=1\r\n[C]\r\nz=3\r\n");
}

TEST(ProfileFileWrite, EraseTakesTheCommentAboveAndEveryDuplicateAndLeavesWhatLeadsOn) {
    auto ini = ProfileFile::FromText("[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\n; inside\r\ny=2\r\n\r\n; about C\r\n"
                                     "[C]\r\nz=3\r\n[b]\r\nagain=1\r\n; trailing\r\n");
    // The comment right above [B] goes with it, while the blank line after y=2 and the comment
    // leading to [C] stay. The duplicate [b] is erased too, because names match regardless of
    // case, and it takes its trailing comment with it.
    ini.EraseSection("B");
    EXPECT_EQ(ini.ToText(), "[A]\r\nx=1\r\n\r\n\r\n; about C\r\n[C]\r\nz=3\r\n");
}

TEST(ProfileFileWrite, UnwrittenBytesSurviveAndNewLinesEndLikeTheFile) {
    struct Case {
        const char* name;
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"byte-order mark and CR LF", "\xEF\xBB\xBF[S]\r\nk=\xE9\r\n", "\xEF\xBB\xBF[S]\r\nk=\xE9\r\nNew=v\r\n"},
        {"LF only", "[S]\nk=1\n; note\n", "[S]\nk=1\nNew=v\n; note\n"},
        {"no end on the last line", "[S]\r\nk=1", "[S]\r\nk=1\r\nNew=v\r\n"},
        {"a stray CR inside a line", "[S]\r\nk=a\rb\r\n", "[S]\r\nk=a\rb\r\nNew=v\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ini = ProfileFile::FromText(c.text);
        // An unedited profile writes back the same bytes, including the byte-order mark, the line
        // ends and a stray CR.
        EXPECT_EQ(ini.ToText(), c.text);
        // The new line ends the way the file's lines end. A last line with no end first gets one,
        // and in the LF case the key goes in ahead of the trailing comment.
        ini.WriteString("S", "New", "v");
        EXPECT_EQ(ini.ToText(), c.written);
    }
}

TEST(ProfileFileWrite, AValueThatWouldNotReadBackIsQuotedAndTheKeyKeepsItsSpelling) {
    struct Case {
        const char* value;
        const char* line;
    };
    // Values that reading would change are quoted: blanks at either end, a leading tab, or quotes
    // at both ends. A lone leading quote is written bare, because reading keeps it. The key keeps
    // its stored spelling and spacing.
    const Case cases[] = {
        {" pw1 x ", "password = \" pw1 x \""}, {"\"q\"", "password = \"\"q\"\""}, {"'q'", "password = \"'q'\""},
        {"\"half", "password = \"half"},        {"\tx", "password = \"\tx\""},    {"", "password = "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto ini = ProfileFile::FromText("[S]\r\npassword = old\r\n");
        ini.WriteString("S", "Password", c.value);
        EXPECT_EQ(ini.ToText(), std::string("[S]\r\n") + c.line + "\r\n");
        EXPECT_EQ(ini.Read("S", "Password"), c.value);
    }
}

TEST(ProfileFileWrite, RenamesExchangeNamesAndKeepTheRestOfTheHeader) {
    auto ini = ProfileFile::FromText("[DB1]\r\nk=one\r\n [ db2 ] ; two\r\nk=two\r\n[DB1]\r\nk=dup\r\n");
    // Both renames are applied together, so DB1 and DB2 swap instead of collapsing into one name,
    // and every duplicate header is renamed. Only the name between the brackets is rewritten, and
    // the blanks inside the brackets are dropped; the leading blank and the trailing comment stay.
    ini.RenameSections({{"DB1", "DB2"}, {"DB2", "DB1"}});
    EXPECT_EQ(ini.ToText(), "[DB2]\r\nk=one\r\n [DB1] ; two\r\nk=two\r\n[DB2]\r\nk=dup\r\n");
}

TEST(ProfileFileWrite, AnEmptyFileGrowsInWritingOrder) {
    ProfileFile ini;
    // A new profile uses CR LF, and its sections appear in the order they were first written;
    // Count joins DATABASES after Warning instead of going to the end.
    ini.WriteString("Common", "DataPath", "");
    ini.WriteString("DATABASES", "Warning", "w");
    ini.WriteString("DB1", "ServerName", "db");
    ini.WriteInteger("DATABASES", "Count", 1);
    EXPECT_EQ(ini.ToText(), "[Common]\r\nDataPath=\r\n[DATABASES]\r\nWarning=w\r\nCount=1\r\n[DB1]\r\nServerName=db\r\n");
}

TEST(ProfileFileDisk, MissingFileReadsEmptyAndSavesReplaceTheFileWithOwnerOnlyMode) {
    namespace fs = std::filesystem;
    const auto dir = fs::temp_directory_path() / ("mirkal-ini-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "mirkal.ini").string();
    // Loading a path that does not exist succeeds with an empty profile.
    auto loaded = ProfileFile::Load(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->ToText(), "");

    { std::ofstream(path) << "[Common]\nKeep=1\n"; }
    // Windows keeps no owner, group and other bits: there the mode is not checked.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    // If owner-only permissions really leave group_read clear, the system keeps mode bits;
    // otherwise the mode checks below are skipped.
    const bool systemHasModes = (fs::status(path).permissions() & fs::perms::group_read) == fs::perms::none;
    // The file is made readable by group and others, so the save has to narrow it down to the 0600
    // it is given.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    auto ini = *ProfileFile::Load(path);
    ini.WriteString("DB1", "Password", "secret");
    std::string error;
    ASSERT_TRUE(ini.SaveAtomically(path, 0600, &error)) << error;
    EXPECT_EQ(ProfileFile::LoadOrEmpty(path).Read("Common", "Keep"), "1");
    EXPECT_EQ(ProfileFile::LoadOrEmpty(path).Read("db1", "password"), "secret");
    if (systemHasModes) {
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    // The directory holds only the saved file afterwards.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1) << "no temporary file left";

    // Saved through a chain of links, relative and absolute: the links stay.
    // Links on Windows need rights a test does not have; checked where there are modes.
    if (systemHasModes) {
        fs::create_directory(dir / "real");
        fs::rename(path, dir / "real" / "target.ini");
        // hop.ini is a relative link into real/, and mirkal.ini is an absolute link to hop.ini;
        // the save has to follow both to target.ini and leave both links in place.
        fs::create_symlink("real/target.ini", dir / "hop.ini");
        fs::create_symlink(dir / "hop.ini", path);
        ini.WriteString("Common", "Keep", "2");
        ASSERT_TRUE(ini.SaveAtomically(path, 0600, &error)) << error;
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_TRUE(fs::is_symlink(dir / "hop.ini"));
        EXPECT_EQ(ProfileFile::LoadOrEmpty((dir / "real" / "target.ini").string()).Read("Common", "Keep"), "2");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), {}), 1) << "no temporary file left";
    }

    const std::string missing = (dir / "missing" / "mirkal.ini").string();
    // A save into a directory that does not exist fails, and the error names the full path.
    EXPECT_FALSE(ini.SaveAtomically(missing, 0600, &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    fs::remove_all(dir);
}

} // namespace
