#pragma once
#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "collector/platform/windows/WindowsHandle.h"
#include "collector/ServiceController.h"

namespace mirkal {

// The service's one loop thread, as on Linux: the control requests (posted
// by the service manager's handler or a console's Ctrl-C) and every watched
// handle (the timers, the samplings' hand-overs) are waited for together.
// Requests come first in every round, so a pause or stop disarms the timers
// before a tick that fell due at the same moment runs. Nothing run by the
// loop may block on a server: samplings run on their own threads.
class WindowsEventLoop {
public:
    // Throws std::runtime_error.
    WindowsEventLoop();

    // onReady runs on the loop thread when the handle is signalled; the
    // handle stays the caller's, who unwatches it before closing it.
    void Watch(HANDLE handle, std::function<void()> onReady);
    void Unwatch(HANDLE handle);

    // From any thread.
    void Post(ControlRequest request);

    // Runs until onControl returns false. A failure escaping a watcher goes
    // to onFailure and the loop goes on.
    void Run(const std::function<bool(ControlRequest)>& onControl,
             const std::function<void(const char*)>& onFailure);

private:
    // False once onControl asked to stop.
    bool HandleRequests(const std::function<bool(ControlRequest)>& onControl);

    WindowsHandle requestsReady_;
    std::mutex requestsLock_;
    std::deque<ControlRequest> requests_;
    std::vector<std::pair<HANDLE, std::function<void()>>> watchers_;
};

// A system call's failure with the system's text: "SetWaitableTimer: Access is denied."
std::runtime_error WindowsSystemError(const char* what);

} // namespace mirkal
