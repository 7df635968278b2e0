/*
 * Reports the Windows service's state to the service control manager from one SERVICE_STATUS. Each
 * public method takes lock_ and calls Report, which fills in the state, accepted controls, exit
 * codes, checkpoint and wait hint before calling SetServiceStatus. RequestPending reports a
 * pending state only when the current state is the expected one.
 */
#include "ScmStatusReporter.h"

namespace mirkal {
namespace {

constexpr DWORD kWaitHintMs = 5000;

} // namespace

ScmStatusReporter::ScmStatusReporter(SERVICE_STATUS_HANDLE handle) : handle_(handle) {
    status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    // Nothing is reported until the first call.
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
    // A nonzero code travels as a service-specific error; 0 gives NO_ERROR.
    status_.dwWin32ExitCode = serviceExitCode ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
    status_.dwServiceSpecificExitCode = serviceExitCode;
    // E.g. StartPending twice reports checkpoints 1 and 2, and Started then resets the checkpoint
    // to 0.
    status_.dwCheckPoint = pending ? status_.dwCheckPoint + 1 : 0;
    status_.dwWaitHint = pending ? kWaitHintMs : 0;
    SetServiceStatus(handle_, &status_);
}

void ScmStatusReporter::StartPending() {
    std::lock_guard<std::mutex> lock(lock_);
    Report(SERVICE_START_PENDING);
}

void ScmStatusReporter::Started() {
    std::lock_guard<std::mutex> lock(lock_);
    Report(SERVICE_RUNNING);
}

void ScmStatusReporter::Paused() {
    std::lock_guard<std::mutex> lock(lock_);
    Report(SERVICE_PAUSED);
}

void ScmStatusReporter::Continued() {
    std::lock_guard<std::mutex> lock(lock_);
    Report(SERVICE_RUNNING);
}

void ScmStatusReporter::Stopping() {
    std::lock_guard<std::mutex> lock(lock_);
    Report(SERVICE_STOP_PENDING);
}

// E.g. RequestPending(SERVICE_RUNNING, SERVICE_PAUSE_PENDING) returns false and reports nothing
// while the service is already paused.
bool ScmStatusReporter::RequestPending(DWORD from, DWORD pending) {
    std::lock_guard<std::mutex> lock(lock_);
    if (status_.dwCurrentState != from) return false;
    Report(pending);
    return true;
}

void ScmStatusReporter::Stopped(DWORD serviceExitCode) {
    std::lock_guard<std::mutex> lock(lock_);
    Report(SERVICE_STOPPED, serviceExitCode);
}

} // namespace mirkal
