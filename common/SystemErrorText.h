#pragma once
#include <string>

namespace mirkal {

// The system's description of an error code: errno's on Linux, the system
// error code's on Windows (GetLastError), without a trailing line break.
std::string SystemErrorText(int code);

} // namespace mirkal
