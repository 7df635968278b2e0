/*
 * Tests the viewer parts outside ViewState. These are listing log files, grouping file names into
 * databases by day, quick day ranges, chart titles, zoom and difference arithmetic, command-line
 * parsing, time ticks, CSV export of a fixture log, and refusal of export targets. Tests that need
 * files build a temporary directory named after the process id and remove it at the end. kData
 * points at the fixture logs.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>

#include <unistd.h>
#include <sstream>

#include "ChartTitle.h"
#include "CsvExport.h"
#include "common/DateTime.h"
#include "ExportTarget.h"
#include "LogDirectory.h"
#include "TimeTicks.h"
#include "TransactionLogLoader.h"
#include "ViewMath.h"
#include "ViewerCommandLine.h"

using namespace mirkal;
using namespace mirkal::viewer;

namespace {

// Fixture directory fixed at build time by MIRKAL_VIEWER_TEST_DATA.
const std::string kData = MIRKAL_VIEWER_TEST_DATA;

TEST(LogDirectory, ListsTheExtensionInAnyCaseSortedWithoutCaseAndKeepsTheBytes) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("mirkal_list_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // A directory whose name ends in the extension; the expected list includes it.
    fs::create_directories(dir / "old.tmd");
    for (const char* name : {"srv_B_20080102.tmd", "srv_a_20080103.TMD", "srv_a_20080101.tmd", "notes.tmdx", "tmd",
                             "\xE9t\xE9_db_20080101.tmd", ".tmd"})
        std::ofstream(dir / name) << "";
    // Matches the extension in any case but not "tmd" alone or "notes.tmdx". The expected list is
    // sorted without regard to case, srv_a before srv_B, with the name that has bytes above 0x7F
    // last and unchanged. A trailing slash on the directory is accepted.
    EXPECT_EQ(LogFileNames(dir.string() + "/", "tmd"),
              (std::vector<std::string>{".tmd", "old.tmd", "srv_a_20080101.tmd", "srv_a_20080103.TMD",
                                        "srv_B_20080102.tmd", "\xE9t\xE9_db_20080101.tmd"}));
    // No name ends in ".log", so the result is empty.
    EXPECT_EQ(LogFileNames(dir.string(), "log"), std::vector<std::string>{});
    // A directory that does not exist gives an empty list.
    EXPECT_EQ(LogFileNames((dir / "absent").string(), "tmd"), std::vector<std::string>{});
    fs::remove_all(dir);
}

// Names of the databases and of their files, oldest first, with their first and last day.
std::vector<std::string> Describe(const LogCatalog& catalog) {
    // Each database becomes "name: files first..last", with day numbers from FirstDay and LastDay,
    // followed by one "undated:" line of the names that could not be dated.
    std::vector<std::string> lines;
    for (const LogDatabase& database : catalog.databases) {
        std::string line = database.name + ":";
        // Databases hold indices into catalog.names.
        for (std::size_t file : database.files) line += " " + catalog.names[file];
        line += " " + std::to_string(database.FirstDay()) + ".." + std::to_string(database.LastDay());
        lines.push_back(line);
    }
    std::string undated = "undated:";
    for (std::size_t file : catalog.undated) undated += " " + catalog.names[file];
    lines.push_back(undated);
    return lines;
}

TEST(LogDirectory, GroupsByAllBeforeTheFinalDateByteForByte) {
    // Day numbers as integers, so day(offset) gives the expected text for January 1 plus offset.
    const int jan1 = int(EncodeDate(2008, 1, 1));
    // The database name is everything before the final eight-digit date and is kept byte for byte,
    // so SRV_a and srv_a stay apart. Seven digits, month 13, an empty name and names with no date
    // all go undated.
    const LogCatalog catalog = CatalogLogNames({
        ".tmd", "_20080101.tmd", "db10_x_20080101.tmd", "db9_x_20080101.tmd", "old.tmd", "SRV_a_20080105.tmd", "srv_a_20080101.tmd", "srv_a_20080103.TMD",
        "srv_a_2008010.tmd", "srv_a_20081301.tmd", "srv_a~2_20080102.tmd", "srv_B_20080102.tmd",
        "srv_b_x_20080102.tmd", "\xE9t\xE9_db_20080101.tmd", "z_db_20080201.tmd", "z_db_20080131.tmd",
    });
    const auto day = [jan1](int offset) { return std::to_string(jan1 + offset); };
    EXPECT_EQ(Describe(catalog), (std::vector<std::string>{
        "db9_x: db9_x_20080101.tmd " + day(0) + ".." + day(0), // numbers by value
        "db10_x: db10_x_20080101.tmd " + day(0) + ".." + day(0),
        "SRV_a: SRV_a_20080105.tmd " + day(4) + ".." + day(4),
        "srv_a: srv_a_20080101.tmd srv_a_20080103.TMD " + day(0) + ".." + day(2),
        "srv_a~2: srv_a~2_20080102.tmd " + day(1) + ".." + day(1),
        "srv_B: srv_B_20080102.tmd " + day(1) + ".." + day(1),
        "srv_b_x: srv_b_x_20080102.tmd " + day(1) + ".." + day(1),
        // Out of name order: still oldest first.
        "z_db: z_db_20080131.tmd z_db_20080201.tmd " + day(30) + ".." + day(31),
        "\xE9t\xE9_db: \xE9t\xE9_db_20080101.tmd " + day(0) + ".." + day(0),
        "undated: .tmd _20080101.tmd old.tmd srv_a_2008010.tmd srv_a_20081301.tmd",
    }));
    // Find returns a pointer into databases and matches names exactly, so "srv_A" is not found
    // even though srv_a exists.
    EXPECT_EQ(catalog.Find("srv_a~2"), &catalog.databases[4]);
    EXPECT_EQ(catalog.Find("srv_A"), nullptr);
    // An empty list of names gives no databases.
    EXPECT_EQ(CatalogLogNames({}).databases.size(), 0u);
}

TEST(LogDirectory, QuickRangesCountCalendarDaysBackFromToday) {
    // 1, 2, 4 to 10 December and the 12th; the 3rd and the 11th are missing.
    std::vector<std::string> names;
    // Ten names of the form s_db_202612DD.tmd for one database.
    for (int d : {1, 2, 4, 5, 6, 7, 8, 9, 10, 12}) names.push_back("s_db_202612" + std::string(d < 10 ? "0" : "") + std::to_string(d) + ".tmd");
    const LogCatalog catalog = CatalogLogNames(names);
    ASSERT_EQ(catalog.databases.size(), 1u);
    const auto days = [&](DayRange range, int todayOfDecember) {
        std::string text;
        // Characters 11 and 12 of each name are its two-digit day.
        for (std::size_t file : FilesInRange(catalog.databases[0], range, int(EncodeDate(2026, 12, todayOfDecember))))
            text += catalog.names[file].substr(11, 2) + " ";
        return text;
    };
    struct Case {
        const char* name;
        DayRange range;
        int today;
        std::string days;
    } const cases[] = {
        {"today", DayRange::Today, 10, "10 "},
        {"no log today", DayRange::Today, 11, ""},
        {"a week counts the missing days", DayRange::Last7Days, 10, "04 05 06 07 08 09 10 "},
        {"a week from a day without a log", DayRange::Last7Days, 11, "05 06 07 08 09 10 "},
        {"later days are not the past", DayRange::Last7Days, 8, "02 04 05 06 07 08 "},
        {"30 days before the first", DayRange::Last30Days, 12, "01 02 04 05 06 07 08 09 10 12 "},
        {"all, whatever today is", DayRange::All, 1, "01 02 04 05 06 07 08 09 10 12 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(days(c.range, c.today), c.days);
    }
    // Each range's word reads back as the same range; "week" is not one of the words.
    for (DayRange range : kDayRanges) EXPECT_EQ(DayRangeFromWord(DayRangeWord(range)), range);
    EXPECT_EQ(DayRangeFromWord("week"), std::nullopt);
    // NameContains ignores case.
    EXPECT_TRUE(NameContains("srv_Sales_20261201.tmd", "sALES_2026"));
    EXPECT_FALSE(NameContains("srv_sales_20261201.tmd", "sales_2025"));
}

// Each database once, in the order its logs first come, whatever the days
// between; at most three, and names that are not a log's name whole.
TEST(ChartTitle, NamesEachDatabaseOnceInTheOrderOfItsFirstLog) {
    // Each title names server and database split at the first underscore. A database seen again
    // adds nothing, more than three give "...", and "notes" appears once for both of its names.
    const struct {
        std::vector<std::string> paths;
        const char* title;
    } cases[] = {
        {{"/l/srv_employee_20240101.tmd", "/l/srv_employee_20240102.tmd"}, "srv, employee"},
        {{"/l/a_x_20240101.tmd", "/l/b_y_20240101.tmd", "/l/a_x_20240102.tmd"}, "a, x; b, y"},
        {{"/l/a_x_y_20240101.tmd", "/l/a_x_z_20240101.tmd"}, "a, x_y; a, x_z"},
        {{"a_1_20240101.tmd", "b_2_20240101.tmd", "c_3_20240101.tmd", "d_4_20240101.tmd"}, "a, 1; b, 2; c, 3; ..."},
        {{"/l/notes.tmd", "/l/notes_20240101.tmd"}, "notes"},
    };
    // An empty ChartData is enough, because the title here comes from the paths.
    for (const auto& c : cases) EXPECT_EQ(ChartTitleText(c.paths, ChartData()), c.title) << c.paths.front();
}

TEST(ViewMath, ZoomInTwiceAndOut) {
    // A factor of 110 moves each end inward by 10% of the width: 0..1000 becomes 100..900, then
    // 180..820.
    const AxisRange in1 = ZoomedRange({0, 1000}, 110);
    const AxisRange in2 = ZoomedRange(in1, 110);
    // A factor of 90 moves each end outward by 10%: 100..900 becomes 20..980.
    const AxisRange out = ZoomedRange({100, 900}, 90);
    EXPECT_DOUBLE_EQ(in1.lower, 100);
    EXPECT_DOUBLE_EQ(in1.upper, 900);
    EXPECT_DOUBLE_EQ(in2.lower, 180);
    EXPECT_DOUBLE_EQ(in2.upper, 820);
    EXPECT_DOUBLE_EQ(out.lower, 20);
    EXPECT_DOUBLE_EQ(out.upper, 980);
}

TEST(ViewMath, DifferenceRoundsTheSignedValueDownFirst) {
    struct Case {
        double low, high;
        const char* difference;
    };
    // Each value is floored first and then the absolute difference is taken: 1200.7 and 1000.2
    // become 1200 and 1000, giving 200 in either order, and -0.5 floors to -1, so its difference
    // to 0 is 1.
    for (const Case& c : {Case{1200.7, 1000.2, "200"}, Case{1000.5, 1200.2, "200"}, Case{-0.5, 0, "1"},
                          Case{5, 5, "0"}}) {
        SCOPED_TRACE(std::to_string(c.low) + " / " + std::to_string(c.high));
        EXPECT_EQ(DifferenceText(c.low, c.high), c.difference);
    }
    EXPECT_EQ(FloorText(1200.7), "1200");
    EXPECT_EQ(FloorText(-0.5), "-1");
    // Axis values beyond 64 bits read as they are, never as a wrapped integer.
    EXPECT_EQ(FloorText(1e19), "10000000000000000000");
    EXPECT_EQ(FloorText(-1e19), "-10000000000000000000");
    // That literal is not exactly representable as a double; it becomes 2^63, which prints as
    // 9223372036854775808.
    EXPECT_EQ(FloorText(9223372036854775807.0), "9223372036854775808");
    // The difference is 1.8e19, beyond the int64 range, and still reads in full.
    EXPECT_EQ(DifferenceText(-9e18, 9e18), "18000000000000000000");
}

TEST(ViewerCommandLine, OptionsAndErrors) {
    ViewerCommandLine line;
    std::string error;
    // Options with values take the next argument; everything else left over is a log file.
    ASSERT_TRUE(ParseViewerCommandLine({"--home", "/h", "--mode", "relative", "--export-csv", "o.csv",
                                        "--export-png", "o.png", "a.tmd", "b.tmd"},
                                       line, error));
    EXPECT_EQ(line.home, "/h");
    EXPECT_EQ(line.mode, OffsetMode::Relative);
    EXPECT_EQ(line.exportCsv, "o.csv");
    EXPECT_EQ(line.exportPng, "o.png");
    // The PDF export is off unless asked for.
    EXPECT_FALSE(line.exportPdf);
    EXPECT_EQ(line.files, (std::vector<std::string>{"a.tmd", "b.tmd"}));

    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    // The expected messages are exact; the control byte in the last case comes back in the message
    // as the four characters \x01.
    const Case cases[] = {
        {{"--mode", "sideways"}, "'sideways' is not a mode (auto, relative or absolute)"},
        {{"--export-csv"}, "Missing value after '--export-csv'"},
        {{"--zoom"}, "Unknown option '--zoom'"},
        {{"a.tmd"}, "Log files on the command line need --export-csv, --export-png, --export-pdf or --summary"},
        {{"--size", "1200"}, "'1200' is not a size WxH between 100x100 and 10000x10000"},
        {{"--size", "50x800"}, "'50x800' is not a size WxH between 100x100 and 10000x10000"},
        {{"--size", "99999999999x8"}, "'99999999999x8' is not a size WxH between 100x100 and 10000x10000"},
        {{"--\x01"}, "Unknown option '--\\x01'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // The same line is reused across failing cases; only the result and the error text are
        // checked.
        EXPECT_FALSE(ParseViewerCommandLine(c.arguments, line, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(ViewerCommandLine, HelpAndSize) {
    ViewerCommandLine line;
    std::string error;
    // --help parses alone with no files or exports.
    ASSERT_TRUE(ParseViewerCommandLine({"--help"}, line, error));
    EXPECT_TRUE(line.help);
    ASSERT_TRUE(ParseViewerCommandLine({"--size", "640x480", "--export-png", "o.png", "a.tmd"}, line, error));
    EXPECT_EQ(std::pair(line.width, line.height), std::pair(640, 480));
    ASSERT_TRUE(ParseViewerCommandLine({"--export-png", "o.png", "a.tmd"}, line, error));
    // Reusing line after the 640x480 parse shows that each parse starts again from the default
    // 1200x800.
    EXPECT_EQ(std::pair(line.width, line.height), std::pair(1200, 800));
}

TEST(TimeTicks, StepByTheVisibleSpanAndTheDateWhereverTheDayChanges) {
    std::setlocale(LC_ALL, "C");
    const double day = EncodeDate(2024, 6, 19);
    struct Case {
        const char* name;
        double lower, upper;
        int capacity;
        std::vector<std::string> labels; // the first few
        std::size_t count;
    };
    // The first tick carries the full date and later ticks carry only the time, except where the
    // day changes. The step is picked from the span and the capacity, and an empty range gives no
    // ticks.
    const Case cases[] = {
        {"an hour", day + EncodeTime(9, 0, 0), day + EncodeTime(10, 0, 0), 10,
         {"2024-06-19 09:00", "09:10", "09:20"}, 7},
        {"a day from noon to noon", day + 0.5, day + 1.5, 10,
         {"2024-06-19 12:00", "15:00", "18:00", "21:00", "2024-06-20 00:00", "03:00"}, 9},
        {"five days", day, day + 5, 12, {"2024-06-19 00:00", "12:00", "2024-06-20 00:00"}, 11},
        {"a week of days", day + 0.3, day + 7.3, 10, {"2024-06-20", "2024-06-21", "2024-06-22"}, 7},
        {"weeks start on Mondays", day, day + 60, 10, {"2024-06-24", "2024-07-01", "2024-07-08"}, 8},
        {"a year of months", EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31) + 0.99, 40,
         {"2024-01-01", "2024-02-01", "2024-03-01"}, 12},
        {"a year in a small window", EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31) + 0.99, 5,
         {"2024-01-01", "2024-04-01", "2024-07-01", "2024-10-01"}, 4},
        {"half a minute", day + EncodeTime(9, 0, 0), day + EncodeTime(9, 0, 30), 10,
         {"2024-06-19 09:00:00", "09:00:05", "09:00:10"}, 7},
        {"an empty range", day, day, 10, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TimeTick> ticks = TimeTicks(c.lower, c.upper, c.capacity);
        EXPECT_EQ(ticks.size(), c.count);
        // The count never exceeds the capacity, with a negative capacity treated as 0.
        EXPECT_LE(ticks.size(), std::size_t(std::max(c.capacity, 0)));
        for (std::size_t i = 0; i < c.labels.size() && i < ticks.size(); ++i) EXPECT_EQ(ticks[i].label, c.labels[i]) << i;
        for (const TimeTick& tick : ticks) {
            // Every tick lies inside the range, allowing 1e-9 for day fractions.
            EXPECT_GE(tick.at, c.lower - 1e-9);
            EXPECT_LE(tick.at, c.upper + 1e-9);
        }
    }
}

TEST(CsvExport, OneRowPerPointWithLabelsValuesAndMarks) {
    std::setlocale(LC_ALL, "C");
    ChartData data;
    // LoadChart reports failure through its error member.
    ASSERT_FALSE(LoadChart({kData + "/srv_employee_20080619.tmd"}, OffsetMode::AutomaticMinimum, data).error);
    data.y[kOldest] = std::vector<std::int64_t>{900, 100, 150}; // a restore on the middle point
    std::ostringstream out;
    WriteCsv(out, data, OffsetMode::AutomaticMinimum);
    // Label gives the full time on the first row and only the time afterwards. Next dynamic runs
    // 0, then 50 and 10 from Next 300, 350, 360, and RESTORE marks the middle row, where Oldest
    // drops from 900 to 100.
    EXPECT_EQ(out.str(),
              "DateTime,Label,Oldest,Oldest snapshot,Oldest active,Next,Real active,Next dynamic,Mark\n"
              "2008-06-19 09:05,2008-06-19 09:05:00,900,105,120,300,4,0,\n"
              "2008-06-19 09:06,09:06,100,106,121,350,5,50,RESTORE\n"
              "2008-06-19 09:07,09:07,150,106,121,360,0,10,\n");
}

TEST(ExportTarget, NeverALogNorOneOfItsInputsWhateverItsName) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("mirkal_target_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    // An input log with the ".dat" extension, so that LogExtensions has to add it.
    const std::string log = (dir / "s_d_20080619.dat").string();
    std::ofstream(log) << "09:05,1,1,1,1,1\n";
    // A symbolic link and a hard link to the log, under export-like names.
    fs::create_symlink(log, dir / "link.csv");
    fs::create_hard_link(log, dir / "hard.png");
    const std::vector<std::string> inputs = {log};
    // The extensions of the inputs are added after the default "tmd".
    const std::vector<std::string> extensions = LogExtensions(inputs, "tmd");
    EXPECT_EQ(extensions, (std::vector<std::string>{"tmd", "dat"}));

    struct Case {
        std::string target;
        const char* problem; // nullptr when the target is fine
    };
    const Case cases[] = {
        {(dir / "out.csv").string(), nullptr},
        {(dir / "sub" / "out.pdf").string(), nullptr},
        {(dir / "s_d_20080620.tmd").string(), "its name ends in the log extension \".tmd\""},
        {(dir / "OUT.TMD").string(), "its name ends in the log extension \".tmd\""},
        {log, "its name ends in the log extension \".dat\""},
        {(dir / "link.csv").string(), "it is the log"},
        {(dir / "hard.png").string(), "it is the log"},
        {(dir / "sub" / ".." / "hard.png").string(), "it is the log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const auto problem = ExportTargetProblem("CSV export", c.target, inputs, extensions);
        if (!c.problem) {
            EXPECT_FALSE(problem) << *problem;
            continue;
        }
        ASSERT_TRUE(problem);
        // The message must begin with the export's name and the target in quotes, checked as a
        // prefix by rfind at position 0.
        EXPECT_EQ(problem->rfind("Refusing to write the CSV export to \"" + c.target + "\": ", 0), 0u) << *problem;
        EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
    }
    // Removes the directory, links included.
    fs::remove_all(dir);
}

} // namespace
