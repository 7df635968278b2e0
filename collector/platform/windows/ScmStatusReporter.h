#pragma once
#include <windows.h>

#include <mutex>

#include "collector/ServiceController.h"

namespace mirkal {

// Reports the service's state to the Windows service control manager. The
// control handler (the dispatcher's thread) reports the pending states, the
// loop's thread the settled ones, hence the lock.
class ScmStatusReporter : public ServiceStatusReporter {
public:
    explicit ScmStatusReporter(SERVICE_STATUS_HANDLE handle);

    void StartPending();
    void Started() override;
    void Paused() override;
    void Continued() override;
    void Stopping() override;
    // The pending state of a request, reported only while in state `from`;
    // false when the service is in another state.
    bool RequestPending(DWORD from, DWORD pending);
    // exitCode 0, or the service-specific code of a failed start.
    void Stopped(DWORD serviceExitCode = 0);

private:
    void Report(DWORD state, DWORD serviceExitCode = 0);
    void ReportLocked(DWORD state, DWORD serviceExitCode = 0);

    SERVICE_STATUS_HANDLE handle_;
    std::mutex lock_;
    SERVICE_STATUS status_{};
};

} // namespace mirkal
