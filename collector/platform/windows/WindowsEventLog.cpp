#include "collector/platform/windows/WindowsEventLog.h"

#include <windows.h>

namespace mirkal {
namespace {

void WriteEvent(const std::string& source, WORD type, const std::string& text) {
    HANDLE log = RegisterEventSourceA(nullptr, source.c_str());
    if (!log) return;
    const char* strings[] = {text.c_str()};
    ReportEventA(log, type, 0, 0, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(log);
}

} // namespace

void WriteEventLogError(const std::string& source, const std::string& text) {
    WriteEvent(source, EVENTLOG_ERROR_TYPE, text);
}

// The event log keeps CR LF line ends as they are.
void EventLogJournal::Notice(const std::string& message) { WriteEvent(source_, EVENTLOG_INFORMATION_TYPE, message); }

} // namespace mirkal
