/*
 * Finds the running program through the /proc/self/exe link. If the link cannot be read, the path
 * comes back empty and the directory falls back to the working directory.
 */
#include <filesystem>

#include "common/HomeDirectory.h"
#include "common/TransactionLog.h"

namespace mirkal {

std::string ExecutablePath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::string ExecutableDirectory() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return WithTrailingSeparator(std::filesystem::current_path(ec).string());
    return WithTrailingSeparator(exe.parent_path().string());
}

} // namespace mirkal
