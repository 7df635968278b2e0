/*
 * Drives the collector's systemd unit by running systemctl as a child program and reading its exit
 * code and output. Systemctl wraps each call and turns a non-zero exit into an error carrying the
 * program's message. Status runs one show query whose parsed answer feeds both QueryState and
 * QueryStartType. Install writes the unit file before reloading and enabling. Remove refuses a
 * packaged unit, then stops, disables, deletes the file and reloads, in that order.
 */
#include "common/service/SystemdServiceControl.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/AtomicFile.h"
#include "common/HomeDirectory.h"
#include "common/service/ProcessRunner.h"
#include "common/SystemdUnit.h"
#include "common/TransactionLog.h"

namespace mirkal {
namespace {

// The name of the user owning path; none when it cannot be told.
std::optional<std::string> OwnerOf(const std::string& path) {
    // Looks up the owner's user id with stat, then its name in the password database; a missing
    // path or an unknown id gives none.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    const struct passwd* entry = ::getpwuid(st.st_uid);
    if (!entry) return std::nullopt;
    return std::string(entry->pw_name);
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

} // namespace

SystemdServiceOptions SystemdOptionsFromEnvironment(std::string executable, std::optional<std::string> home) {
    SystemdServiceOptions options;
    if (const char* systemctl = std::getenv("MIRKAL_SYSTEMCTL"); systemctl && *systemctl) options.systemctl = systemctl;
    if (const char* dir = std::getenv("MIRKAL_UNIT_DIR"); dir && *dir)
        options.unitDirectory = dir;
    else
        options.unitDirectory = std::string(kDefaultUnitDirectory);
    options.executable = std::move(executable);
    options.home = std::move(home);
    // The executable's directory with its slash: /opt/mirkal/bin/collector gives /opt/mirkal/bin/.
    // With no slash, rfind's npos plus one wraps to 0 and the result is empty.
    const std::string programs = options.executable.substr(0, options.executable.rfind('/') + 1);
    // The owner is that of the home directory when one is set, else that of the directory holding
    // the executable.
    options.sandbox = CollectorSandbox(options.executable, options.home, SystemLayout(),
                                       OwnerOf(options.home.value_or(programs)));
    return options;
}

SystemdServiceOptions CollectorServiceOptions(std::string executable, const std::optional<std::string>& homeOption) {
    const char* environmentHome = std::getenv(kHomeEnvironmentVariable);
    std::optional<std::string> home;
    // A home is set only when the option or the variable is non-empty; otherwise it stays unset.
    if ((homeOption && !homeOption->empty()) || (environmentHome && *environmentHome)) {
        const std::string named = ResolveHomeDirectory(homeOption, environmentHome, std::string());
        std::error_code ignored;
        // With /srv as working directory, data/../home becomes /srv/data/../home and then
        // /srv/home; the error code is discarded.
        home = std::filesystem::absolute(named, ignored).lexically_normal().string();
    }
    return SystemdOptionsFromEnvironment(std::move(executable), std::move(home));
}

SystemdUnitStatus ParseSystemctlShow(std::string_view text) {
    SystemdUnitStatus status;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        // Lines are split at each newline with a trailing carriage return dropped; the last line
        // needs no newline.
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        start = nl == std::string_view::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Split at the first '=', so a value may itself contain '='. Lines without one are
        // skipped, unknown keys are ignored, and a repeated key keeps its last value.
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq);
        std::string value(line.substr(eq + 1));
        if (key == "LoadState") status.LoadState = value;
        else if (key == "ActiveState") status.ActiveState = value;
        else if (key == "SubState") status.SubState = value;
        else if (key == "UnitFileState") status.UnitFileState = value;
        else if (key == "StatusText") status.StatusText = value;
        else if (key == "FragmentPath") status.FragmentPath = value;
    }
    return status;
}

ServiceState StateFromUnitStatus(const SystemdUnitStatus& status) {
    if (status.LoadState.empty() || status.LoadState == "not-found") return ServiceState::NotInstalled;
    if (status.ActiveState != "active") return ServiceState::Stopped;
    // Paused is read from any occurrence of "paused" in the status text of an active unit.
    if (status.StatusText.find("paused") != std::string::npos) return ServiceState::Paused;
    return ServiceState::Running;
}

bool IsPackagedUnit(std::string_view fragmentPath) {
    for (std::string_view vendor : {"/lib/systemd/system/", "/usr/lib/systemd/system/"})
        if (fragmentPath.substr(0, vendor.size()) == vendor) return true;
    return false;
}

std::string PackagedUnitMessage(std::string_view fragmentPath) {
    return std::string(kServiceUnitName) + " came with the installed package (" + std::string(fragmentPath) +
           ") and is left as it is. Remove the package with the package manager (apt remove mirkal) to remove "
           "the service.";
}

std::uint32_t StartTypeFromUnitFileState(std::string_view state) {
    if (state == "enabled" || state == "enabled-runtime") return static_cast<std::uint32_t>(ServiceStartType::Automatic);
    if (state == "disabled") return static_cast<std::uint32_t>(ServiceStartType::Manual);
    if (state == "masked" || state == "masked-runtime") return static_cast<std::uint32_t>(ServiceStartType::Disabled);
    return 0;
}

SystemdServiceControl::SystemdServiceControl(SystemdServiceOptions options) : options_(std::move(options)) {
    // An empty directory, as a default-built options struct has, falls back to the default unit
    // directory.
    if (options_.unitDirectory.empty()) options_.unitDirectory = std::string(kDefaultUnitDirectory);
}

std::string SystemdServiceControl::UnitPath() const {
    return WithTrailingSeparator(options_.unitDirectory) + std::string(kServiceUnitName);
}

std::optional<ServiceError> SystemdServiceControl::Systemctl(std::initializer_list<std::string> arguments,
                                                             std::string* output) {
    ProcessResult result;
    // A program that could not be run or that overran returns RunProgram's error unchanged.
    if (auto error = RunProgram(options_.systemctl, std::vector<std::string>(arguments), result, options_.timeLimit)) return error;
    if (result.exitCode != 0) {
        std::string message = Trimmed(result.errorOutput);
        // Standard error is preferred and standard output used when it is empty; the exit code
        // becomes the error code.
        if (message.empty()) message = Trimmed(result.output);
        return ServiceError{result.exitCode, message};
    }
    if (output) *output = std::move(result.output);
    return std::nullopt;
}

std::optional<ServiceError> SystemdServiceControl::Status(SystemdUnitStatus& status) {
    std::string output;
    // Only five properties are asked for, so FragmentPath stays empty in this status.
    if (auto error = Systemctl({"show", "-p", "LoadState,ActiveState,SubState,UnitFileState,StatusText",
                                std::string(kServiceUnitName)},
                               &output))
        return error;
    status = ParseSystemctlShow(output);
    return std::nullopt;
}

std::optional<ServiceError> SystemdServiceControl::QueryState(ServiceState& state) {
    SystemdUnitStatus status;
    if (auto error = Status(status)) return error;
    state = StateFromUnitStatus(status);
    return std::nullopt;
}

std::optional<ServiceError> SystemdServiceControl::QueryStartType(std::uint32_t& startType) {
    SystemdUnitStatus status;
    if (auto error = Status(status)) return error;
    startType = StartTypeFromUnitFileState(status.UnitFileState);
    return std::nullopt;
}

std::optional<ServiceError> SystemdServiceControl::Install(ServiceStartType startType) {
    // The file is written first, with mode 0644. The reload makes systemd read it, and only then
    // can enable find the unit. Start types other than Automatic install without enabling.
    if (const int error = WriteFileAtomically(UnitPath(), SystemdUnitText(options_.executable, options_.home, options_.sandbox), 0644))
        return ErrnoError(error);
    if (auto failed = Systemctl({"daemon-reload"})) return failed;
    if (startType == ServiceStartType::Automatic) return Systemctl({"enable", std::string(kServiceUnitName)});
    return std::nullopt;
}

std::optional<ServiceError> SystemdServiceControl::Remove() {
    // The package's unit is the package manager's: neither stopped, disabled nor deleted here.
    std::string output;
    if (auto error = Systemctl({"show", "-p", "FragmentPath", std::string(kServiceUnitName)}, &output)) return error;
    // Compared with UnitPath first, so a unit this class wrote itself stays removable even when
    // the unit directory is a vendor directory. The refusal carries code 0.
    if (const std::string fragment = ParseSystemctlShow(output).FragmentPath; fragment != UnitPath() && IsPackagedUnit(fragment))
        return ServiceError{0, PackagedUnitMessage(fragment), true};
    // The stop is only asked for; its outcome does not stop the removal.
    ProcessResult ignored;
    // Run directly rather than through Systemctl so that a non-zero exit of stop is ignored; only
    // a failure to run or an overrun ends the removal.
    if (auto error = RunProgram(options_.systemctl, {"stop", "--no-block", std::string(kServiceUnitName)}, ignored,
                                options_.timeLimit))
        return error;
    if (auto error = Systemctl({"disable", std::string(kServiceUnitName)})) return error;
    // Any unlink failure, including a file that is already gone, ends the removal with errno
    // before the reload.
    if (::unlink(UnitPath().c_str()) != 0) return ErrnoError(errno);
    return Systemctl({"daemon-reload"});
}

std::optional<ServiceError> SystemdServiceControl::Start() {
    return Systemctl({"start", std::string(kServiceUnitName)});
}

std::optional<ServiceError> SystemdServiceControl::Send(ServiceCommand command) {
    // A refusal ("Access denied") is reported like a failed start; whether a
    // request that went through is obeyed shows in the next state query.
    switch (command) {
    case ServiceCommand::Stop: return Systemctl({"stop", std::string(kServiceUnitName)});
    case ServiceCommand::Pause:
        // --kill-whom=main signals only the unit's main process, not the others it runs.
        return Systemctl({"kill", "--kill-whom=main", "--signal=SIGUSR1", std::string(kServiceUnitName)});
    case ServiceCommand::Continue:
        return Systemctl({"kill", "--kill-whom=main", "--signal=SIGUSR2", std::string(kServiceUnitName)});
    }
    return std::nullopt;
}

std::optional<ServiceError> SystemdServiceControl::SetStartType(ServiceStartType startType) {
    // Manual and Disabled both map to disable and nothing is masked, so after setting Disabled,
    // QueryStartType reports Manual (3).
    return Systemctl({startType == ServiceStartType::Automatic ? "enable" : "disable", std::string(kServiceUnitName)});
}

} // namespace mirkal
