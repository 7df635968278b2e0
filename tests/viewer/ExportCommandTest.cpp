/*
 * Runs the built viewer program as a separate process, through the shell, popen, or fork and
 * execv, and checks its exit status, its error output and the files it leaves behind. The tests
 * cover CSV, PNG and PDF export; input files sorted by date whatever their order on the command
 * line; the picture size and help options; refusal to write over a log; failure under a file size
 * limit; and skipping bad lines. Each test works in its own temporary directory, named with the
 * process id, and removes it at the end.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kData = MIRKAL_VIEWER_TEST_DATA;

// Result of one run: status holds the exit code, or -1 when the program did not exit normally (for
// example, killed by a signal), and errors holds everything it wrote to standard error.
struct ProgramRun {
    int status;
    std::string errors;
};

// Runs the real program, as a script would, and collects its error output.
ProgramRun RunViewer(const std::string& arguments, const fs::path& errorFile) {
    // Only the program path and the error file are quoted here, so callers must quote each path
    // inside arguments themselves. Standard output is thrown away.
    const std::string command = std::string("'") + MIRKAL_VIEWER_PROGRAM + "' " + arguments + " 2>'" +
                                errorFile.string() + "' >/dev/null";
    // std::system returns a wait status, not the exit code, so WIFEXITED and WEXITSTATUS decode
    // it: a program ending with exit(2) gives status 2.
    const int raw = std::system(command.c_str());
    std::ifstream in(errorFile);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(std::istreambuf_iterator<char>(in), {})};
}

TEST(ExportCommand, WritesCsvPngAndPdfOrFailsWithTheLoadersMessage) {
    const fs::path dir = fs::temp_directory_path() / ("mirkal_export_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string good = "'" + kData + "/srv_employee_20080619.tmd' '" + kData + "/srv_employee_20080620.tmd'";

    // A single run writes all three formats from two consecutive days in relative mode.
    ProgramRun run = RunViewer("--mode relative --export-csv '" + (dir / "out.csv").string() + "' --export-png '" +
                            (dir / "out.png").string() + "' --export-pdf '" + (dir / "out.pdf").string() + "' " + good,
                        dir / "err.txt");
    EXPECT_EQ(run.status, 0) << run.errors;
    std::ifstream csv(dir / "out.csv");
    std::string header, first;
    std::getline(csv, header);
    std::getline(csv, first);
    EXPECT_EQ(first, "2008-06-19 09:05,2008-06-19 09:05:00,0,5,20,200,4,0,");
    std::ifstream png(dir / "out.png", std::ios::binary);
    // A PNG file begins with one non-ASCII byte followed by "PNG", so only bytes 1 to 3 are
    // compared.
    char magic[4] = {};
    png.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    EXPECT_GT(fs::file_size(dir / "out.pdf"), 1000u);

    run = RunViewer("--export-png '" + (dir / "bad.png").string() + "' '" + kData + "/srv_employee_20080621.tmd'",
                    dir / "err.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("'5x0' is not a valid integer value"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(dir / "bad.png"));

    // The test expects an unknown mode value to exit with 2, not the 1 of a failed load.
    run = RunViewer("--mode sideways --export-csv x.csv", dir / "err.txt");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("'sideways'"), std::string::npos) << run.errors;
    fs::remove_all(dir);
}

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ExportCommand, FilesAreSortedByDateSizedAndHelpIsNoError) {
    const fs::path dir = fs::temp_directory_path() / ("mirkal_export_order_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string first = "'" + kData + "/srv_employee_20080619.tmd'", second = "'" + kData + "/srv_employee_20080620.tmd'";
    ASSERT_EQ(RunViewer("--export-csv '" + (dir / "in-order.csv").string() + "' " + first + " " + second, dir / "err.txt").status, 0);
    // The same two files in reverse order must give a byte-identical CSV file.
    ASSERT_EQ(RunViewer("--size 640x480 --export-png '" + (dir / "small.png").string() + "' --export-csv '" +
                            (dir / "reversed.csv").string() + "' " + second + " " + first,
                        dir / "err.txt")
                  .status,
              0);
    EXPECT_EQ(FileText(dir / "reversed.csv"), FileText(dir / "in-order.csv"));
    const std::string png = FileText(dir / "small.png");
    ASSERT_GT(png.size(), 24u);
    // Reads a big-endian 32-bit number. The & 0xff undoes the sign extension of a plain char. The
    // 8-byte signature, the 4-byte chunk length and the 4-byte chunk type put the width at offset
    // 16 and the height at 20.
    const auto be32 = [&png](std::size_t at) {
        return (unsigned(png[at] & 0xff) << 24) | (unsigned(png[at + 1] & 0xff) << 16) |
               (unsigned(png[at + 2] & 0xff) << 8) | unsigned(png[at + 3] & 0xff);
    };
    EXPECT_EQ(be32(16), 640u); // IHDR width and height
    EXPECT_EQ(be32(20), 480u);

    const std::string command = std::string("'") + MIRKAL_VIEWER_PROGRAM + "' --help";
    // The help text is read from standard output through the pipe, so it must be printed there and
    // not on standard error.
    FILE* help = ::popen(command.c_str(), "r");
    ASSERT_TRUE(help);
    char text[64] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, help);
    // The rest of the output is drained so the program is not cut off writing to a closed pipe,
    // which could end it by SIGPIPE and spoil the exit status checked below.
    while (std::fgetc(help) != EOF) {
    }
    const int status = ::pclose(help);
    // rfind with position 0 matches only at the start, so this checks the output begins with the
    // usage line.
    EXPECT_EQ(std::string(text, got).rfind("Usage: mirkalview", 0), 0u);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    fs::remove_all(dir);
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // Sorted because directory iteration order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ExportCommand, AForgottenOutputNameNeverOverwritesALog) {
    const fs::path dir = fs::temp_directory_path() / ("mirkal_export_refused_" + std::to_string(::getpid()));
    fs::create_directories(dir / "logs");
    for (const char* day : {"20080619", "20080620"})
        fs::copy_file(kData + "/srv_employee_" + day + ".tmd", dir / "logs" / ("srv_employee_" + std::string(day) + ".tmd"));
    const fs::path first = dir / "logs" / "srv_employee_20080619.tmd";
    const std::string before = FileText(first);
    // The link's name ends in .csv, so refusing it depends on finding out that its target is a
    // log, not on its name.
    fs::create_symlink(first, dir / "link.csv");
    for (const char* option : {"--export-csv", "--export-png", "--export-pdf"}) {
        SCOPED_TRACE(option);
        // As the shell expands "mirkalview --export-csv logs/*.tmd".
        ProgramRun run = RunViewer(std::string(option) + " '" + first.string() + "' '" +
                                       (dir / "logs" / "srv_employee_20080620.tmd").string() + "'",
                                   dir / "err.txt");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find("\"" + first.string() + "\": its name ends in the log extension"), std::string::npos)
            << run.errors;
        // Through a link under another name.
        run = RunViewer(std::string(option) + " '" + (dir / "link.csv").string() + "' '" + first.string() + "'",
                        dir / "err.txt");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find("it is the log"), std::string::npos) << run.errors;
        EXPECT_EQ(FileText(first), before);
    }
    // No output or temporary file appeared beside the logs under any option.
    EXPECT_EQ(Names(dir / "logs"), (std::vector<std::string>{"srv_employee_20080619.tmd", "srv_employee_20080620.tmd"}));
    // A name that is not UTF-8 would be written under another name.
    const ProgramRun run = RunViewer("--export-png '" + (dir / "r\xE9sum\xE9.png").string() + "' '" + first.string() + "'",
                                     dir / "err.txt");
    // The name holds bytes that are not valid UTF-8, and the test expects the program to refuse it
    // rather than write a file.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("r\xE9sum\xE9.png\" is not UTF-8 text"), std::string::npos) << run.errors;
    // The directory holds only what the test itself made, so no picture was written under a
    // changed name.
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"err.txt", "link.csv", "logs"}));
    fs::remove_all(dir);
}

// Runs the program under a file size limit, as a full disk would stop it.
ProgramRun RunLimited(const std::vector<std::string>& arguments, rlim_t limit, const fs::path& errorFile) {
    // The limit is set in the child before execv; resource limits carry across exec, so it applies
    // to the viewer. Standard error is reopened onto errorFile first so the viewer's messages land
    // there. Exit code 127 marks an execv that failed.
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
        std::freopen(errorFile.c_str(), "w", stderr);
        // execv wants non-const char pointers. The strings in arguments outlive the call, so their
        // buffers stay valid.
        std::vector<char*> argv{const_cast<char*>(MIRKAL_VIEWER_PROGRAM)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(MIRKAL_VIEWER_PROGRAM, argv.data());
        ::_exit(127);
    }
    int raw = 0;
    ::waitpid(child, &raw, 0);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, FileText(errorFile)};
}

TEST(ExportCommand, AnExportThatCannotBeWrittenWholeFailsAndLeavesTheOldFile) {
    const fs::path dir = fs::temp_directory_path() / ("mirkal_export_limit_" + std::to_string(::getpid()));
    fs::create_directories(dir / "out");
    // A day sampled every minute: a table and pictures well past the limit.
    const fs::path log = dir / "s_d_20080619.tmd";
    {
        std::ofstream out(log, std::ios::binary);
        for (int m = 0; m < 1440; ++m)
            out << (m / 600) << (m / 60 % 10) << ':' << (m % 60 / 10) << (m % 10) << ",100,105,120," << 300 + m * 7 << ",4\r\n";
    }
    for (const char* option : {"--export-csv", "--export-png", "--export-pdf"}) {
        SCOPED_TRACE(option);
        const fs::path target = dir / "out" / "report";
        // Known old content, to check that a failed export leaves the file as it was.
        std::ofstream(target) << "the report of yesterday";
        // A limit of 4096 bytes is well below the size of any of the three exports of this day.
        const ProgramRun run = RunLimited({option, target.string(), log.string()}, 4096, dir / "err.txt");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find("Cannot write \"" + target.string() + "\""), std::string::npos) << run.errors;
        EXPECT_EQ(FileText(target), "the report of yesterday");
        EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"report"}); // no temporary file left
        // Without the limit the same export replaces it whole.
        EXPECT_EQ(RunLimited({option, target.string(), log.string()}, RLIM_INFINITY, dir / "err.txt").status, 0);
        // A result larger than the limit shows the limited run really would have passed it.
        EXPECT_GT(fs::file_size(target), 4096u);
        EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"report"});
    }
    fs::remove_all(dir);
}

TEST(ExportCommand, SkippingBadLinesExportsTheRestAndListsThem) {
    const fs::path dir = fs::temp_directory_path() / ("mirkal_export_skip_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const ProgramRun run = RunViewer("--skip-bad-lines --export-csv '" + (dir / "out.csv").string() + "' '" + kData +
                                         "/srv_employee_20080621.tmd' '" + kData + "/srv_employee_20080622.tmd'",
                                     dir / "err.txt");
    EXPECT_EQ(run.status, 0) << run.errors;
    // The fixture's bad line is reported on standard error while the exit code stays 0.
    EXPECT_NE(run.errors.find("Skipped 1 bad line or file:\nline 2 of \"" + kData +
                              "/srv_employee_20080621.tmd\": '5x0' is not a valid integer value"),
              std::string::npos)
        << run.errors;
    std::ifstream csv(dir / "out.csv");
    std::string row;
    int rows = 0;
    while (std::getline(csv, row)) ++rows;
    EXPECT_EQ(rows, 4); // the header and three of four lines
    fs::remove_all(dir);
}

} // namespace
