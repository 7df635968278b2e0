/*
 * Writes one error message to the Windows event log, registering the source for each call and
 * releasing it afterwards.
 */
#include "WindowsEventLog.h"

#include <windows.h>

namespace mirkal {

void WriteEventLogError(const std::string& source, const std::string& text) {
    HANDLE log = RegisterEventSourceA(nullptr, source.c_str());
    if (!log) return;
    const char* strings[] = {text.c_str()};
    ReportEventA(log, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(log);
}

} // namespace mirkal
