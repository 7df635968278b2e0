#include "HomeDirectory.h"

#include <cstdlib>
#include <filesystem>

#include "TransactionLog.h"

namespace mirkal {

std::string ResolveHomeDirectory(const std::optional<std::string>& homeOption, const char* environmentHome,
                                 const std::string& executableDirectory) {
    if (homeOption && !homeOption->empty()) return WithTrailingSeparator(*homeOption);
    if (environmentHome && *environmentHome) return WithTrailingSeparator(environmentHome);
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

std::string HomeDirectory(const std::optional<std::string>& homeOption) {
    return ResolveHomeDirectory(homeOption, std::getenv(kHomeEnvironmentVariable), ExecutableDirectory());
}

} // namespace mirkal
