/*
 * Checks the collector's systemd unit text: how ExecStart and WorkingDirectory carry paths, and
 * how the sandbox that CollectorSandbox derives from the executable, an optional home and its
 * owner turns into unit lines. Each test builds the unit with SystemdUnitText and searches it for
 * whole lines.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/CounterSource.h"
#include "common/HomeDirectory.h"
#include "common/SystemdUnit.h"

using namespace mirkal;

namespace {

TEST(SystemdUnit, ExecStartQuotesPathsSoTheyCannotChangeTheCommand) {
    // The path holds blanks, quotes, a backslash, % and $. Inside the quoted ExecStart, quotes and
    // backslashes get a backslash and % is doubled; $ is doubled in the --home argument but left
    // single in the executable path.
    const std::string unit = SystemdUnitText("/opt/my \"db\" tools/100%\\$x/mirkal", std::string("/srv/$HOME 50%"));
    EXPECT_NE(unit.find("ExecStart=\"/opt/my \\\"db\\\" tools/100%%\\\\$x/mirkal\" --home \"/srv/$$HOME 50%%\"\n"),
              std::string::npos)
        << unit;
    EXPECT_NE(SystemdUnitText("/usr/bin/mirkal", std::nullopt).find("ExecStart=\"/usr/bin/mirkal\"\n"),
              std::string::npos);
    EXPECT_NE(unit.find("Type=notify\n"), std::string::npos);
    EXPECT_NE(unit.find("TimeoutStopSec=30\n"), std::string::npos);
    // The static_assert fails the build if the default connect timeout is not below the stop
    // timeout.
    static_assert(kStopTimeoutSeconds > kDefaultConnectTimeout, "the connect limit stays below the stop timeout");
    // WorkingDirectory is the home without quotes, with % doubled and $ left single; without a
    // home it is the executable's directory with a trailing separator.
    EXPECT_NE(unit.find("WorkingDirectory=/srv/$HOME 50%%\n"), std::string::npos) << "relative log names land beside mirkal.ini";
    EXPECT_NE(SystemdUnitText("/usr/bin/mirkal", std::nullopt).find("WorkingDirectory=/usr/bin/\n"), std::string::npos);
}

} // namespace

namespace {

const InstalledLayout kLayout{"/usr/bin/", "/etc/mirkal/", "/var/lib/mirkal/", "/usr/share/mirkal/"};

// Has looks for the line between two newlines, so a longer line that merely starts with it does
// not count.
bool Has(const std::string& unit, const std::string& line) { return unit.find("\n" + line + "\n") != std::string::npos; }

// The sandbox follows from where the collector and its files are: the
// installed copy runs as the service user in the state directory, other
// copies write only to their home and run as its owner.
TEST(SystemdUnit, SandboxFollowsTheCopy) {
    struct Case {
        const char* name;
        std::string executable;
        std::optional<std::string> home;
        std::optional<std::string> owner;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // The installed copy runs as the mirkal user in its state directory with no writable paths. A
    // named home or a build tree instead gets its own directory as the only writable path, and
    // runs as its owner unless the owner is root. A tree under /home gets ProtectHome=read-only in
    // place of yes.
    const std::vector<Case> cases = {
        {"installed", "/usr/bin/mirkal", std::nullopt, std::nullopt,
         {"User=mirkal", "StateDirectory=mirkal", "WorkingDirectory=/var/lib/mirkal/", "ProtectHome=yes",
          "ExecStart=\"/usr/bin/mirkal\""},
         {"ReadWritePaths="}},
        {"installed, home named", "/usr/bin/mirkal", std::string("/srv/m"), std::string("root"),
         {"ReadWritePaths=\"/srv/m/\"", "WorkingDirectory=/srv/m/"},
         {"User=", "StateDirectory="}},
        {"build tree of root", "/opt/mirkal 1/bin/mirkal", std::nullopt, std::string("root"),
         {"ReadWritePaths=\"/opt/mirkal 1/bin/\"", "ProtectHome=yes"},
         {"User="}},
        {"build tree in a home", "/home/alice/src/build/bin/mirkal", std::nullopt, std::string("alice"),
         {"User=alice", "ReadWritePaths=\"/home/alice/src/build/bin/\"", "ProtectHome=read-only"},
         {"StateDirectory="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServiceSandbox sandbox = CollectorSandbox(c.executable, c.home, kLayout, c.owner);
        const std::string unit = SystemdUnitText(c.executable, c.home, sandbox);
        for (const auto& line : c.present) EXPECT_TRUE(Has(unit, line)) << line << "\n" << unit;
        // The absent entries are prefixes, so the key with any value fails the case.
        for (const auto& prefix : c.absent) EXPECT_EQ(unit.find("\n" + prefix), std::string::npos) << prefix;
        // Every sandboxed unit carries these hardening lines, whichever copy it runs.
        for (const char* line : {"ProtectSystem=strict", "PrivateTmp=yes", "PrivateDevices=yes", "NoNewPrivileges=yes",
                                 "CapabilityBoundingSet=", "SystemCallFilter=@system-service",
                                 "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6"})
            EXPECT_TRUE(Has(unit, line)) << line;
    }
    // The two-argument SystemdUnitText gets no sandbox and writes none of these lines.
    EXPECT_EQ(SystemdUnitText("/usr/bin/mirkal", std::nullopt).find("ProtectSystem="), std::string::npos)
        << "no sandbox without a log directory";
}

} // namespace
