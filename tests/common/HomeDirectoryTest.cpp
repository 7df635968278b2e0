#include <gtest/gtest.h>

#include "HomeDirectory.h"

using namespace mirkal;

namespace {

// --home wins over $MIRKAL_HOME, which wins over the installed layout; a
// copy elsewhere keeps its files beside itself.
TEST(HomeDirectory, ProgramDirectoriesByPrecedence) {
    const InstalledLayout layout{"/usr/bin/", "/etc/mirkal/", "/var/lib/mirkal/", "/usr/share/mirkal/"};
    struct Case {
        const char* name;
        std::optional<std::string> option;
        const char* environment;
        std::string executableDirectory;
        std::string settings;
        std::string logs;
    };
    const Case cases[] = {
        {"installed", std::nullopt, nullptr, "/usr/bin/", "/etc/mirkal/", "/var/lib/mirkal/"},
        {"installed, no separator", std::nullopt, nullptr, "/usr/bin", "/etc/mirkal/", "/var/lib/mirkal/"},
        {"installed, environment", std::nullopt, "/srv/m", "/usr/bin/", "/srv/m/", "/srv/m/"},
        {"installed, option", std::string("/opt/x/"), "/srv/m", "/usr/bin/", "/opt/x/", "/opt/x/"},
        {"empty option and environment", std::string(""), "", "/usr/bin/", "/etc/mirkal/", "/var/lib/mirkal/"},
        {"build tree", std::nullopt, nullptr, "/work/build/bin/", "/work/build/bin/", "/work/build/bin/"},
        {"other bin directory", std::nullopt, nullptr, "/usr/local/bin/", "/usr/local/bin/", "/usr/local/bin/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramDirectories d = ResolveProgramDirectories(c.option, c.environment, c.executableDirectory, layout);
        EXPECT_EQ(d.settings, c.settings);
        EXPECT_EQ(d.logs, c.logs);
    }
}

} // namespace
