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

} // namespace
