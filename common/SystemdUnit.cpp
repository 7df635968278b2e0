#include "common/SystemdUnit.h"

#include <string>

#include "common/HomeDirectory.h"
#include "common/TransactionLog.h"

namespace mirkal {
namespace {

// "%" starts a specifier in most unit settings.
std::string EscapePercent(std::string_view text) {
    std::string escaped;
    for (char c : text) escaped += c == '%' ? std::string("%%") : std::string(1, c);
    return escaped;
}

bool UnderHomes(std::string_view path) {
    for (std::string_view homes : {"/home/", "/root/", "/run/user/"})
        if (path.substr(0, homes.size()) == homes || path == homes.substr(0, homes.size() - 1)) return true;
    return false;
}

} // namespace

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

ServiceSandbox CollectorSandbox(std::string_view executable, const std::optional<std::string>& home,
                                const InstalledLayout& installed, const std::optional<std::string>& homeOwner) {
    const std::string programs(executable.substr(0, executable.rfind('/') + 1));
    ServiceSandbox sandbox;
    if (!home && IsInstalledCopy(programs, installed)) {
        sandbox.logDirectory = installed.logs;
        sandbox.user = kServiceUser;
        const std::string_view stateRoot = "/var/lib/";
        if (installed.logs.rfind(stateRoot, 0) == 0) {
            std::string name = installed.logs.substr(stateRoot.size());
            while (!name.empty() && name.back() == '/') name.pop_back();
            sandbox.stateDirectory = name;
        }
        return sandbox;
    }
    sandbox.logDirectory = home ? WithTrailingSeparator(*home) : programs;
    if (homeOwner && *homeOwner != "root") sandbox.user = homeOwner;
    sandbox.homesVisible = UnderHomes(executable) || UnderHomes(sandbox.logDirectory);
    return sandbox;
}

std::string SystemdSandboxText(const ServiceSandbox& sandbox) {
    if (sandbox.logDirectory.empty()) return {};
    std::string text;
    // The user's own group goes with it.
    if (sandbox.user) text += "User=" + *sandbox.user + "\n";
    // The daily logs stay readable for the viewer's users.
    text += "UMask=0022\n";
    text += "ProtectSystem=strict\n";
    if (sandbox.stateDirectory)
        text += "StateDirectory=" + EscapePercent(*sandbox.stateDirectory) + "\n";
    else
        // Quoted like a program path: no variables are expanded here.
        text += "ReadWritePaths=" + QuoteSystemdWord(sandbox.logDirectory, SystemdWord::ProgramPath) + "\n";
    // A copy kept in a home directory must still see itself and its files.
    text += sandbox.homesVisible ? "ProtectHome=read-only\n" : "ProtectHome=yes\n";
    for (const char* line : {
             "PrivateTmp=yes", "PrivateDevices=yes", "PrivateUsers=yes", "PrivateMounts=yes",
             "ProtectKernelTunables=yes", "ProtectKernelModules=yes", "ProtectKernelLogs=yes",
             "ProtectControlGroups=yes", "ProtectClock=yes", "ProtectHostname=yes", "ProtectProc=invisible",
             "ProcSubset=pid", "NoNewPrivileges=yes", "CapabilityBoundingSet=", "RestrictNamespaces=yes",
             "RestrictRealtime=yes", "RestrictSUIDSGID=yes", "LockPersonality=yes", "MemoryDenyWriteExecute=yes",
             "RemoveIPC=yes", "SystemCallArchitectures=native", "SystemCallFilter=@system-service",
             "SystemCallFilter=~@privileged @resources", "SystemCallErrorNumber=EPERM",
             // The journal and sd_notify need AF_UNIX; the server is reached over IPv4 or IPv6.
             "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6"})
        text += std::string(line) + "\n";
    return text;
}

std::string SystemdUnitText(std::string_view executable, const std::optional<std::string>& home,
                            const ServiceSandbox& sandbox) {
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
    // An empty DataPath means the working directory: keep it beside mirkal.log.
    std::string workingDirectory = home ? *home : std::string(executable.substr(0, executable.rfind('/') + 1));
    if (!sandbox.logDirectory.empty()) workingDirectory = sandbox.logDirectory;
    const std::string escaped = EscapePercent(workingDirectory);
    if (!escaped.empty()) text += "WorkingDirectory=" + escaped + "\n";
    text += "TimeoutStartSec=5\n";
    // A stop ends the collector within about two seconds even while a
    // sampling hangs; the margin also stays above the default connect limit.
    text += "TimeoutStopSec=" + std::to_string(kStopTimeoutSeconds) + "\n";
    text += "Restart=no\n";
    text += SystemdSandboxText(sandbox);
    text += "\n[Install]\n";
    text += "WantedBy=multi-user.target\n";
    return text;
}

} // namespace mirkal
