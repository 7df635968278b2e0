#pragma once
#include <optional>
#include <string>

namespace mirkal {

// Where the programs keep their files. Each directory ends in a separator.
struct ProgramDirectories {
    ProgramDirectories() = default;
    // One home directory holds both, as --home, $MIRKAL_HOME and a copy that
    // lives beside its files have it.
    ProgramDirectories(std::string home) : settings(home), logs(std::move(home)) {}
    ProgramDirectories(std::string settingsDirectory, std::string logDirectory)
        : settings(std::move(settingsDirectory)), logs(std::move(logDirectory)) {}

    std::string settings; // mirkal.ini
    std::string logs;     // mirkal.log, and the daily logs unless DataPath names another place
};

// The system's layout of an installed copy, fixed by the build's install
// prefix: programs in /usr/bin, settings under /etc, logs under /var/lib.
struct InstalledLayout {
    std::string programs;
    std::string settings;
    std::string logs;
    std::string shared; // help page and other read-only files
};
const InstalledLayout& SystemLayout();

// The user and group the installed collector runs as.
inline constexpr const char* kServiceUser = "mirkal";

// The directory named by --home (homeOption) or else by environmentHome, if any.
std::optional<std::string> NamedHomeDirectory(const std::optional<std::string>& homeOption,
                                              const char* environmentHome);

// --home DIR, else $MIRKAL_HOME, else the system's layout for a program in
// the installed programs directory, else the directory of the executable.
ProgramDirectories ResolveProgramDirectories(const std::optional<std::string>& homeOption, const char* environmentHome,
                                             const std::string& executableDirectory, const InstalledLayout& installed);

// True when executableDirectory is the installed programs directory.
bool IsInstalledCopy(const std::string& executableDirectory, const InstalledLayout& installed);

// Kept for callers that need only one directory: settings and logs alike.
std::string ResolveHomeDirectory(const std::optional<std::string>& homeOption, const char* environmentHome,
                                 const std::string& executableDirectory);

// Directory of the running executable, with its trailing separator.
std::string ExecutableDirectory();
// Absolute path of the running executable.
std::string ExecutablePath();

// ResolveProgramDirectories with the real environment and executable.
ProgramDirectories ProgramDirectoriesFor(const std::optional<std::string>& homeOption);
// Where the help page and other read-only files of this copy are.
std::string SharedFilesDirectory();

inline constexpr const char* kHomeEnvironmentVariable = "MIRKAL_HOME";

} // namespace mirkal
