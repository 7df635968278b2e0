#include "CommandLine.h"

#include "ProfileFile.h"
#include "ValueEncoding.h"

namespace mirkal {
namespace {

bool IsSwitch(const std::string& arg, const char* name) {
    return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') && EqualsIgnoreAsciiCase(arg.substr(1), name);
}

} // namespace

ParsedCommandLine ParseCollectorCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    CollectorOptions& o = parsed.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
    if (o.install && o.uninstall) parsed.error = "INSTALL and UNINSTALL exclude each other";
    return parsed;
}

std::string CollectorUsage(const std::string& program) {
    return "Usage: " + program + " [--home DIR] [--interval SECONDS] [--once]\n"
           "       " + program + " /INSTALL [/SILENT] [--home DIR]\n"
           "       " + program + " /UNINSTALL [/SILENT]\n"
           "\n"
           "Samples the transaction counters of the first enabled database of mirkal.ini\n"
           "and appends one line per sample to the day's transaction log; failures go to\n"
           "mirkal.log. Without arguments it runs as the service MirkalSvc in the\n"
           "foreground (systemd Type=notify): SIGTERM or SIGINT stop it, SIGUSR1 pauses\n"
           "and SIGUSR2 continues it.\n"
           "\n"
           "  --home DIR          directory of mirkal.ini and mirkal.log (default: $MIRKAL_HOME,\n"
           "                      else /etc/mirkal and /var/lib/mirkal when installed in\n"
           "                      /usr/bin, else the directory of this program)\n"
           "  --interval SECONDS  sample every SECONDS (at least 1) instead of LogInterval\n"
           "  --once              take one sample now, print its line and exit; the exit\n"
           "                      status is non-zero when no line was written\n"
           "  INSTALL             install and enable the systemd unit MirkalSvc.service that\n"
           "                      runs this program (\"/\" or \"-\" in front, any case)\n"
           "  UNINSTALL           disable and remove that unit\n"
           "  SILENT              with INSTALL or UNINSTALL: print no result message\n"
           "  --help              show this text\n";
}

} // namespace mirkal
