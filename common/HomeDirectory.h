#pragma once
#include <optional>
#include <string>

namespace mirkal {

// Where mirkal.ini and mirkal.log live: --home DIR, else $MIRKAL_HOME, else
// the directory of the executable. Always ends in a separator.
std::string ResolveHomeDirectory(const std::optional<std::string>& homeOption, const char* environmentHome,
                                 const std::string& executableDirectory);

// Directory of the running executable, with its trailing separator.
std::string ExecutableDirectory();
// Absolute path of the running executable.
std::string ExecutablePath();

// ResolveHomeDirectory with the real environment and executable.
std::string HomeDirectory(const std::optional<std::string>& homeOption);

inline constexpr const char* kHomeEnvironmentVariable = "MIRKAL_HOME";

} // namespace mirkal
