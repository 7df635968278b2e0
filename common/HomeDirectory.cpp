#include "HomeDirectory.h"

#include <cstdlib>
#include <filesystem>

#include <mirkal/InstalledLayout.h>

#include "TransactionLog.h"

namespace mirkal {

const InstalledLayout& SystemLayout() {
    static const InstalledLayout layout{MIRKAL_INSTALLED_PROGRAMS_DIR, MIRKAL_INSTALLED_SETTINGS_DIR,
                                        MIRKAL_INSTALLED_LOGS_DIR, MIRKAL_INSTALLED_SHARED_DIR};
    return layout;
}

std::optional<std::string> NamedHomeDirectory(const std::optional<std::string>& homeOption,
                                              const char* environmentHome) {
    if (homeOption && !homeOption->empty()) return WithTrailingSeparator(*homeOption);
    if (environmentHome && *environmentHome) return WithTrailingSeparator(environmentHome);
    return std::nullopt;
}

bool IsInstalledCopy(const std::string& executableDirectory, const InstalledLayout& installed) {
    return !executableDirectory.empty() && WithTrailingSeparator(executableDirectory) == installed.programs;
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

std::string ExecutableDirectory() {
    std::error_code ec;
#ifdef _WIN32
    return {};
#else
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return WithTrailingSeparator(std::filesystem::current_path(ec).string());
    return WithTrailingSeparator(exe.parent_path().string());
#endif
}

std::string ExecutablePath() {
    std::error_code ec;
#ifdef _WIN32
    return {};
#else
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
#endif
}

ProgramDirectories ProgramDirectoriesFor(const std::optional<std::string>& homeOption) {
    return ResolveProgramDirectories(homeOption, std::getenv(kHomeEnvironmentVariable), ExecutableDirectory(),
                                     SystemLayout());
}

std::string SharedFilesDirectory() {
    const std::string programs = ExecutableDirectory();
    return IsInstalledCopy(programs, SystemLayout()) ? SystemLayout().shared : programs;
}

} // namespace mirkal
