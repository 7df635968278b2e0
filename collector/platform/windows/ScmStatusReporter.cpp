/*
 * Keeps one SERVICE_STATUS and rewrites it for each reported state before passing it to
 * SetServiceStatus. Every public report takes the lock. RequestPending checks and changes the
 * state under that same lock, so a control request cannot interleave with a settled report from
 * the loop.
 */
#include "collector/platform/windows/ScmStatusReporter.h"

namespace mirkal {
namespace {

// The wait hint sent with each pending state, in milliseconds, within which the manager expects
// the next report.
constexpr DWORD kWaitHintMs = 5000;

} // namespace

ScmStatusReporter::ScmStatusReporter(SERVICE_STATUS_HANDLE handle) : handle_(handle) {
    status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status_.dwCurrentState = SERVICE_STOPPED;
}

void ScmStatusReporter::Report(DWORD state, DWORD serviceExitCode) {
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
                         state == SERVICE_PAUSE_PENDING || state == SERVICE_CONTINUE_PENDING;
    status_.dwCurrentState = state;
    // No controls while the start is pending or once stopped.
    status_.dwControlsAccepted = (state == SERVICE_START_PENDING || state == SERVICE_STOPPED)
                                     ? 0
                                     : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;
    // A nonzero code, as in Stopped(1) after a failed start, sets ERROR_SERVICE_SPECIFIC_ERROR and
    // passes the code beside it.
    status_.dwWin32ExitCode = serviceExitCode ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
    status_.dwServiceSpecificExitCode = serviceExitCode;
    // Successive pending reports count the checkpoint up (1, 2, 3) so that progress shows; a
    // settled state resets it to 0.
    status_.dwCheckPoint = pending ? status_.dwCheckPoint + 1 : 0;
    status_.dwWaitHint = pending ? kWaitHintMs : 0;
    SetServiceStatus(handle_, &status_);
}

void ScmStatusReporter::ReportLocked(DWORD state, DWORD serviceExitCode) {
    std::lock_guard<std::mutex> lock(lock_);
    Report(state, serviceExitCode);
}

void ScmStatusReporter::StartPending() { ReportLocked(SERVICE_START_PENDING); }
void ScmStatusReporter::Started() { ReportLocked(SERVICE_RUNNING); }
void ScmStatusReporter::Paused() { ReportLocked(SERVICE_PAUSED); }
void ScmStatusReporter::Continued() { ReportLocked(SERVICE_RUNNING); }
void ScmStatusReporter::Stopping() { ReportLocked(SERVICE_STOP_PENDING); }
void ScmStatusReporter::Stopped(DWORD serviceExitCode) { ReportLocked(SERVICE_STOPPED, serviceExitCode); }

bool ScmStatusReporter::RequestPending(DWORD from, DWORD pending) {
    std::lock_guard<std::mutex> lock(lock_);
    if (status_.dwCurrentState != from) return false;
    Report(pending);
    return true;
}

} // namespace mirkal
