#include "SystemdUnit.h"

#include <string>

namespace mirkal {

std::string QuoteSystemdWord(std::string_view word, SystemdWord kind) {
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '\\' || c == '"') quoted += '\\';
        if (c == '%') quoted += '%';
        if (c == '$' && kind == SystemdWord::Argument) quoted += '$';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string SystemdUnitText(std::string_view executable, const std::optional<std::string>& home) {
    std::string exec = QuoteSystemdWord(executable, SystemdWord::ProgramPath);
    if (home) exec += " --home " + QuoteSystemdWord(*home, SystemdWord::Argument);
    std::string text;
    text += "[Unit]\n";
    text += "Description=Mirkal transaction counter collector (" + std::string(kServiceName) + ")\n";
    text += "Wants=network-online.target\n";
    text += "After=network-online.target\n";
    text += "\n[Service]\n";
    // Ready only once ServiceStart has finished; pause and continue arrive as
    // SIGUSR1 and SIGUSR2.
    text += "Type=notify\n";
    text += "NotifyAccess=main\n";
    text += "ExecStart=" + exec + "\n";
    // An empty DataPath means the working directory: keep it beside mirkal.ini.
    std::string workingDirectory = home ? *home : std::string(executable.substr(0, executable.rfind('/') + 1));
    std::string escaped;
    for (char c : workingDirectory) escaped += c == '%' ? std::string("%%") : std::string(1, c);
    if (!escaped.empty()) text += "WorkingDirectory=" + escaped + "\n";
    text += "TimeoutStartSec=5\n";
    // A stop ends the collector within about two seconds even while a
    // sampling hangs; the margin also stays above the default connect limit.
    text += "TimeoutStopSec=" + std::to_string(kStopTimeoutSeconds) + "\n";
    text += "Restart=no\n";
    text += "\n[Install]\n";
    text += "WantedBy=multi-user.target\n";
    return text;
}

} // namespace mirkal
