#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirkal {

struct CollectorOptions {
    bool install = false;
    bool uninstall = false;
    bool silent = false;
    bool help = false;
    bool once = false;
    std::optional<std::string> home;
    std::optional<int32_t> interval;
};

struct ParsedCommandLine {
    CollectorOptions options;
    std::string error; // names the offending argument; empty when all is well
};

// "INSTALL", "UNINSTALL" and "SILENT" take "/" or "-" in front, in any case.
ParsedCommandLine ParseCollectorCommandLine(const std::vector<std::string>& args);
// How the service runs and what INSTALL and UNINSTALL do, on one system.
struct ServiceHelp {
    std::string running;
    std::string install;
    std::string uninstall;
    // Where --home defaults to after $MIRKAL_HOME.
    std::string homeDefault;
};
std::string CollectorUsage(const std::string& program, const ServiceHelp& service);

} // namespace mirkal
