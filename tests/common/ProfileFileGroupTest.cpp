#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ProfileFile.h"

using mirkal::ProfileFile;

namespace {

// The installed settings are root:mirkal 0640: the service's group must still
// read them after an administrator saved, and nobody else may.
TEST(ProfileFileDisk, SaveKeepsTheReadAccessOfAServiceGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "handing a file to another group needs root";
    const auto dir = std::filesystem::temp_directory_path() / ("mirkal-ini-group-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "mirkal.ini").string();
    const gid_t serviceGroup = 65534;
    { std::ofstream(path) << "[Common]\n"; }
    ASSERT_EQ(::chown(path.c_str(), 0, serviceGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    std::string error;
    ASSERT_TRUE(ProfileFile::LoadOrEmpty(path).SaveAtomically(path, 0600, &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, serviceGroup);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "read access stays, write access for the group does not";
    std::filesystem::remove_all(dir);
}

// A link to something other than a file (a masked unit names /dev/null; a
// FIFO stands in for it) is refused: root must not put a file in its place.
TEST(ProfileFileDisk, ALinkToAnythingButAFileIsNotSavedThrough) {
    const auto dir = std::filesystem::temp_directory_path() / ("mirkal-ini-fifo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, dir / "mirkal.ini");
    std::string error;
    EXPECT_FALSE(ProfileFile::LoadOrEmpty("").SaveAtomically((dir / "mirkal.ini").string(), 0600, &error));
    EXPECT_NE(error.find("mirkal.ini"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2) << "no temporary file left";
    std::filesystem::remove_all(dir);
}

} // namespace
