#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kData = MIRKAL_VIEWER_TEST_DATA;

struct ProgramRun {
    int status;
    std::string errors;
};

// Runs the real program, as a script would, and collects its error output.
ProgramRun RunViewer(const std::string& arguments, const fs::path& errorFile) {
    const std::string command = std::string("'") + MIRKAL_VIEWER_PROGRAM + "' " + arguments + " 2>'" +
                                errorFile.string() + "' >/dev/null";
    const int raw = std::system(command.c_str());
    std::ifstream in(errorFile);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(std::istreambuf_iterator<char>(in), {})};
}

TEST(ExportCommand, WritesCsvPngAndPdfOrFailsWithTheLoadersMessage) {
    const fs::path dir = fs::temp_directory_path() / ("mirkal_export_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string good = "'" + kData + "/srv_employee_20080619.tmd' '" + kData + "/srv_employee_20080620.tmd'";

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
    char magic[4] = {};
    png.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    EXPECT_GT(fs::file_size(dir / "out.pdf"), 1000u);

    run = RunViewer("--export-png '" + (dir / "bad.png").string() + "' '" + kData + "/srv_employee_20080621.tmd'",
                    dir / "err.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("'5x0' is not a valid integer value"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(dir / "bad.png"));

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
    ASSERT_EQ(RunViewer("--size 640x480 --export-png '" + (dir / "small.png").string() + "' --export-csv '" +
                            (dir / "reversed.csv").string() + "' " + second + " " + first,
                        dir / "err.txt")
                  .status,
              0);
    EXPECT_EQ(FileText(dir / "reversed.csv"), FileText(dir / "in-order.csv"));
    const std::string png = FileText(dir / "small.png");
    ASSERT_GT(png.size(), 24u);
    const auto be32 = [&png](std::size_t at) {
        return (unsigned(png[at] & 0xff) << 24) | (unsigned(png[at + 1] & 0xff) << 16) |
               (unsigned(png[at + 2] & 0xff) << 8) | unsigned(png[at + 3] & 0xff);
    };
    EXPECT_EQ(be32(16), 640u); // IHDR width and height
    EXPECT_EQ(be32(20), 480u);

    const std::string command = std::string("'") + MIRKAL_VIEWER_PROGRAM + "' --help";
    FILE* help = ::popen(command.c_str(), "r");
    ASSERT_TRUE(help);
    char text[64] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, help);
    while (std::fgetc(help) != EOF) {
    }
    const int status = ::pclose(help);
    EXPECT_EQ(std::string(text, got).rfind("Usage: mirkalview", 0), 0u);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    fs::remove_all(dir);
}

} // namespace
