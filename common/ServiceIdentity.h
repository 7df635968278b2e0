#pragma once
#include <string_view>

namespace mirkal {

// The collector's name as a service, the same under systemd and the Windows
// service manager, for "mirkal INSTALL", the service itself and the
// configurator.
inline constexpr std::string_view kServiceName = "MirkalSvc";

} // namespace mirkal
