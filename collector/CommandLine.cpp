/*
 * Turns the collector's argument list into options plus an error text, and builds the usage text.
 * ParseCollectorCommandLine walks the arguments once, from left to right, and an option that takes
 * a value consumes the argument after it. The first unknown or malformed argument ends the walk
 * with parsed.error set, and the options read up to that point are kept. The INSTALL/UNINSTALL
 * clash is checked only after the walk. CollectorUsage fits the system-specific texts of
 * ServiceHelp into one fixed layout.
 */
#include "collector/CommandLine.h"

#include "common/ProfileFile.h"
#include "common/ValueEncoding.h"

namespace mirkal {
namespace {

// The argument needs a prefix character and at least one more, so a bare "/" or "-" never matches.
// The rest is compared without regard to ASCII case, so "-install" and "/Install" both match
// "INSTALL".
bool IsSwitch(const std::string& arg, const char* name) {
    return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') && EqualsIgnoreAsciiCase(arg.substr(1), name);
}

} // namespace

ParsedCommandLine ParseCollectorCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    CollectorOptions& o = parsed.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves i onto the value, so the loop's ++i then goes to the next option. When the option
        // is the last argument, it sets the error and returns nullopt, and the caller returns at
        // once: a lone "--home" gives "Option --home needs a value".
        auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 < args.size()) return args[++i];
            parsed.error = std::string("Option ") + name + " needs a value";
            return std::nullopt;
        };
        if (IsSwitch(arg, "INSTALL")) {
            o.install = true;
        } else if (IsSwitch(arg, "UNINSTALL")) {
            o.uninstall = true;
        } else if (IsSwitch(arg, "SILENT")) {
            o.silent = true;
        } else if (arg == "--help" || arg == "-h" || arg == "/?") {
            o.help = true;
        } else if (arg == "--once") {
            o.once = true;
        } else if (arg == "--home") {
            auto v = value("--home");
            if (!v) return parsed;
            o.home = *v;
        } else if (arg == "--interval") {
            auto v = value("--interval");
            if (!v) return parsed;
            auto seconds = ParseInteger32(*v);
            // Rejects a value that ParseInteger32 cannot read and any value below 1; "--interval
            // 0" gives an error that quotes "0".
            if (!seconds || *seconds < 1) {
                parsed.error = "Invalid interval \"" + *v + "\": give a whole number of seconds, at least 1";
                return parsed;
            }
            o.interval = *seconds;
        } else {
            parsed.error = "Unknown argument \"" + arg + "\"";
            return parsed;
        }
    }
    // Checked after the walk, so the order of the two switches does not matter; both flags stay
    // set in the options.
    if (o.install && o.uninstall) parsed.error = "INSTALL and UNINSTALL exclude each other";
    return parsed;
}

std::string CollectorUsage(const std::string& program, const ServiceHelp& service) {
    return "Usage: " + program + " [--home DIR] [--interval SECONDS] [--once]\n"
           "       " + program + " /INSTALL [/SILENT] [--home DIR]\n"
           "       " + program + " /UNINSTALL [/SILENT]\n"
           "\n"
           "Samples the transaction counters of the first enabled database of mirkal.ini\n"
           "and appends one line per sample to the day's transaction log; failures go to\n"
           "mirkal.log. " + service.running +
           "\n"
           "  --home DIR          directory of mirkal.ini and mirkal.log (default: $MIRKAL_HOME,\n"
           "                      " + service.homeDefault + ")\n"
           "  --interval SECONDS  sample every SECONDS (at least 1) instead of LogInterval\n"
           "  --once              take one sample now, print its line and exit; the exit\n"
           "                      status is non-zero when no line was written\n"
           "  INSTALL             " + service.install + " (\"/\" or \"-\" in front, any case)\n"
           "  UNINSTALL           " + service.uninstall + "\n"
           "  SILENT              with INSTALL or UNINSTALL: print no result message\n"
           "  --help              show this text\n";
}

} // namespace mirkal
