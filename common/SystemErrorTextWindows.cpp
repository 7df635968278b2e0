#include "common/SystemErrorText.h"

#include <windows.h>

namespace mirkal {

// The ANSI text, as the system writes it for its own code page.
std::string SystemErrorText(int code) {
    char buffer[1024];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == ' ')) --n;
    if (n == 0) return "Unknown error " + std::to_string(code);
    return std::string(buffer, n);
}

} // namespace mirkal
