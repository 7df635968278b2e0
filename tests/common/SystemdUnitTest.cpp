#include <gtest/gtest.h>

#include "CounterSource.h"
#include "SystemdUnit.h"

using namespace mirkal;

namespace {

TEST(SystemdUnit, ExecStartQuotesPathsSoTheyCannotChangeTheCommand) {
    const std::string unit = SystemdUnitText("/opt/my \"db\" tools/100%\\$x/mirkal", std::string("/srv/$HOME 50%"));
    EXPECT_NE(unit.find("ExecStart=\"/opt/my \\\"db\\\" tools/100%%\\\\$x/mirkal\" --home \"/srv/$$HOME 50%%\"\n"),
              std::string::npos)
        << unit;
    EXPECT_NE(SystemdUnitText("/usr/bin/mirkal", std::nullopt).find("ExecStart=\"/usr/bin/mirkal\"\n"),
              std::string::npos);
    EXPECT_NE(unit.find("Type=notify\n"), std::string::npos);
    EXPECT_NE(unit.find("TimeoutStopSec=30\n"), std::string::npos);
    static_assert(kStopTimeoutSeconds > kDefaultConnectTimeout, "the connect limit stays below the stop timeout");
    EXPECT_NE(unit.find("WorkingDirectory=/srv/$HOME 50%%\n"), std::string::npos) << "relative log names land beside mirkal.ini";
    EXPECT_NE(SystemdUnitText("/usr/bin/mirkal", std::nullopt).find("WorkingDirectory=/usr/bin/\n"), std::string::npos);
}

} // namespace
