/*
 * Checks how ParseCollectorCommandLine turns an argument list into options or an error. Switches
 * take a leading slash or dash in any letter case, and valued options read the next argument. A
 * rejected value or switch appears quoted in the error text, while an option whose value is absent
 * is named bare.
 */
#include <gtest/gtest.h>

#include "collector/CommandLine.h"

using namespace mirkal;

namespace {

TEST(CollectorCommandLine, SwitchesTakeSlashOrDashInAnyCase) {
    // Each spelling differs only in prefix and letter case, and SCOPED_TRACE tags any failure with
    // the spelling that was tried.
    for (const char* arg : {"/INSTALL", "-install", "/Install"}) {
        SCOPED_TRACE(arg);
        const auto parsed = ParseCollectorCommandLine({arg, "-SILENT"});
        EXPECT_TRUE(parsed.error.empty());
        EXPECT_TRUE(parsed.options.install);
        EXPECT_TRUE(parsed.options.silent);
    }
    EXPECT_TRUE(ParseCollectorCommandLine({"/uninstall"}).options.uninstall);
    const auto full = ParseCollectorCommandLine({"--home", "/srv/m", "--interval", "5", "--once"});
    EXPECT_EQ(full.options.home, "/srv/m");
    EXPECT_EQ(full.options.interval, 5);
    EXPECT_TRUE(full.options.once);
}

TEST(CollectorCommandLine, BadArgumentsAreNamedInTheError) {
    struct Row { std::vector<std::string> args; const char* named; };
    // "INSTALL" fails because it has no slash or dash, and "/INSTALLL" fails because one extra
    // letter makes it an unknown switch.
    const Row rows[] = {
        {{"--interval", "0"}, "\"0\""},
        {{"--interval", "ten"}, "\"ten\""},
        {{"--interval"}, "--interval"},
        {{"INSTALL"}, "\"INSTALL\""},
        {{"/INSTALLL"}, "\"/INSTALLL\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.front());
        const auto parsed = ParseCollectorCommandLine(row.args);
        EXPECT_NE(parsed.error.find(row.named), std::string::npos) << parsed.error;
    }
}

} // namespace
