#include "HomeDirectory.h"

#include <cstdlib>

#include "TransactionLog.h"

namespace mirkal {

std::string ResolveHomeDirectory(const std::optional<std::string>& homeOption, const char* environmentHome,
                                 const std::string& executableDirectory) {
    if (homeOption && !homeOption->empty()) return WithTrailingSeparator(*homeOption);
    if (environmentHome && *environmentHome) return WithTrailingSeparator(environmentHome);
    return WithTrailingSeparator(executableDirectory);
}

std::string HomeDirectory(const std::optional<std::string>& homeOption) {
    return ResolveHomeDirectory(homeOption, std::getenv(kHomeEnvironmentVariable), ExecutableDirectory());
}

} // namespace mirkal
