/*
 * Reads the local wall-clock time, down to milliseconds, from GetLocalTime.
 */
#include "collector/platform/windows/WindowsClock.h"

#include <windows.h>

namespace mirkal {

LocalDateTime WindowsClock::Now() const {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

} // namespace mirkal
