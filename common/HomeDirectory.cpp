/*
 * Decides where settings and logs live: a given home option, then the environment variable, then
 * the installed layout when the executable sits in the installed programs directory, and otherwise
 * the executable's own directory. The resolving functions take every input as an argument, while
 * ProgramDirectoriesFor and SharedFilesDirectory supply the real ones.
 */
#include "common/HomeDirectory.h"

#include <cstdlib>

#include "common/TransactionLog.h"

namespace mirkal {

std::optional<std::string> NamedHomeDirectory(const std::optional<std::string>& homeOption,
                                              const char* environmentHome) {
    // An empty option counts as absent, so an empty value falls through to the environment.
    if (homeOption && !homeOption->empty()) return WithTrailingSeparator(*homeOption);
    if (environmentHome && *environmentHome) return WithTrailingSeparator(environmentHome);
    return std::nullopt;
}

bool IsInstalledCopy(const std::string& executableDirectory, const InstalledLayout& installed) {
    // Only the executable directory gets a separator added, so installed.programs must already end
    // in one to match.
    return !executableDirectory.empty() && !installed.programs.empty() &&
           WithTrailingSeparator(executableDirectory) == installed.programs;
}

ProgramDirectories ResolveProgramDirectories(const std::optional<std::string>& homeOption, const char* environmentHome,
                                             const std::string& executableDirectory, const InstalledLayout& installed) {
    if (auto named = NamedHomeDirectory(homeOption, environmentHome)) return ProgramDirectories(*named);
    if (IsInstalledCopy(executableDirectory, installed)) return ProgramDirectories(installed.settings, installed.logs);
    return ProgramDirectories(WithTrailingSeparator(executableDirectory));
}

std::string ResolveHomeDirectory(const std::optional<std::string>& homeOption, const char* environmentHome,
                                 const std::string& executableDirectory) {
    if (auto named = NamedHomeDirectory(homeOption, environmentHome)) return *named;
    return WithTrailingSeparator(executableDirectory);
}

ProgramDirectories ProgramDirectoriesFor(const std::optional<std::string>& homeOption) {
    return ResolveProgramDirectories(homeOption, std::getenv(kHomeEnvironmentVariable), ExecutableDirectory(),
                                     SystemLayout());
}

std::string SharedFilesDirectory() {
    const std::string programs = ExecutableDirectory();
    // A copy outside the installed programs directory reads its shared files beside its
    // executable.
    return IsInstalledCopy(programs, SystemLayout()) ? SystemLayout().shared : programs;
}

} // namespace mirkal
