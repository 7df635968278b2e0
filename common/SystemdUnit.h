#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "common/ServiceIdentity.h"

namespace mirkal {

// The collector's unit on systemd, shared by "mirkal INSTALL" and the
// configurator so both write the same unit.
inline constexpr std::string_view kServiceUnitName = "MirkalSvc.service";
inline constexpr std::string_view kDefaultUnitDirectory = "/etc/systemd/system";
// How long systemd waits for a stop before it kills the collector.
inline constexpr int kStopTimeoutSeconds = 30;

// A word of an ExecStart= line: quoted, with "\" and "\"" escaped and "%"
// doubled, so blanks or specifiers in a path cannot change the command.
// Arguments also get "$" doubled: systemd expands variables in them, not in
// the program path.
enum class SystemdWord { ProgramPath, Argument };
std::string QuoteSystemdWord(std::string_view word, SystemdWord kind);

// How the collector's service is confined. Without a log directory the unit
// gets no sandbox.
struct ServiceSandbox {
    // Absolute; the only place the service writes, and its working directory.
    std::string logDirectory;
    // The user (and its group) the service runs as; none: root.
    std::optional<std::string> user;
    // logDirectory is /var/lib/<name>, made by systemd for the user.
    std::optional<std::string> stateDirectory;
    // The program or its files lie under /home, /root or /run/user.
    bool homesVisible = false;
};

// The installed copy runs as the service user in the system's log
// directory; any other copy writes only to its home (named, or beside the
// executable) and runs as that directory's owner, homeOwner (none: root).
struct InstalledLayout;
ServiceSandbox CollectorSandbox(std::string_view executable, const std::optional<std::string>& home,
                                const InstalledLayout& installed, const std::optional<std::string>& homeOwner);

// The [Service] lines that confine the collector: read-only system, private
// /tmp and devices, no capabilities, the system calls of ordinary services
// and the address families of a database client.
std::string SystemdSandboxText(const ServiceSandbox& sandbox);

// executable: absolute path of mirkal; home: the directory it is to use for
// mirkal.ini and mirkal.log (none: beside the executable, or the system's
// layout for the installed copy).
std::string SystemdUnitText(std::string_view executable, const std::optional<std::string>& home,
                            const ServiceSandbox& sandbox = {});

} // namespace mirkal
