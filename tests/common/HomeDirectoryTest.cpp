#include <gtest/gtest.h>

#include "common/HomeDirectory.h"
#include "common/TransactionLog.h"

using namespace mirkal;

namespace {

// A directory as the system writes it: with its own trailing separator.
std::string Dir(const std::string& path) { return path + kPathSeparator; }

// --home wins over $MIRKAL_HOME, which wins over the installed layout; a
// copy elsewhere keeps its files beside itself.
TEST(HomeDirectory, ProgramDirectoriesByPrecedence) {
    const InstalledLayout layout{Dir("/usr/bin"), Dir("/etc/mirkal"), Dir("/var/lib/mirkal"), Dir("/usr/share/mirkal")};
    struct Case {
        const char* name;
        std::optional<std::string> option;
        const char* environment;
        std::string executableDirectory;
        std::string settings;
        std::string logs;
    };
    const Case cases[] = {
        {"installed", std::nullopt, nullptr, Dir("/usr/bin"), Dir("/etc/mirkal"), Dir("/var/lib/mirkal")},
        {"installed, no separator", std::nullopt, nullptr, "/usr/bin", Dir("/etc/mirkal"), Dir("/var/lib/mirkal")},
        {"installed, environment", std::nullopt, "/srv/m", Dir("/usr/bin"), Dir("/srv/m"), Dir("/srv/m")},
        {"installed, option", Dir("/opt/x"), "/srv/m", Dir("/usr/bin"), Dir("/opt/x"), Dir("/opt/x")},
        {"empty option and environment", std::string(""), "", Dir("/usr/bin"), Dir("/etc/mirkal"),
         Dir("/var/lib/mirkal")},
        {"build tree", std::nullopt, nullptr, Dir("/work/build/bin"), Dir("/work/build/bin"), Dir("/work/build/bin")},
        {"other bin directory", std::nullopt, nullptr, Dir("/usr/local/bin"), Dir("/usr/local/bin"),
         Dir("/usr/local/bin")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramDirectories d = ResolveProgramDirectories(c.option, c.environment, c.executableDirectory, layout);
        EXPECT_EQ(d.settings, c.settings);
        EXPECT_EQ(d.logs, c.logs);
    }
    // A system without an installed layout (Windows) keeps every copy beside its files.
    const ProgramDirectories beside = ResolveProgramDirectories(std::nullopt, nullptr, Dir("/usr/bin"), InstalledLayout{});
    EXPECT_EQ(beside.settings, Dir("/usr/bin"));
    EXPECT_EQ(beside.logs, Dir("/usr/bin"));
}

} // namespace
