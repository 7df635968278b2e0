/*
 * Runs the Windows service loop as one WaitForMultipleObjects over an auto-reset request event
 * plus every watched handle. Post queues a control request under a lock and sets the event. Each
 * round drains the queue before and after running the one ready watcher, and stops as soon as
 * onControl returns false.
 */
#include "collector/platform/windows/WindowsEventLoop.h"

#include <exception>
#include <string>

#include "common/SystemErrorText.h"

namespace mirkal {

std::runtime_error WindowsSystemError(const char* what) {
    return std::runtime_error(std::string(what) + ": " + SystemErrorText(static_cast<int>(GetLastError())));
}

WindowsEventLoop::WindowsEventLoop() : requestsReady_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
    if (!requestsReady_.Valid()) throw WindowsSystemError("CreateEvent");
}

void WindowsEventLoop::Watch(HANDLE handle, std::function<void()> onReady) {
    // The request event takes one of the wait's slots.
    if (watchers_.size() + 1 >= MAXIMUM_WAIT_OBJECTS) throw std::runtime_error("Too many handles for one wait");
    watchers_.emplace_back(handle, std::move(onReady));
}

void WindowsEventLoop::Unwatch(HANDLE handle) {
    std::erase_if(watchers_, [handle](const auto& watcher) { return watcher.first == handle; });
}

void WindowsEventLoop::Post(ControlRequest request) {
    {
        const std::lock_guard<std::mutex> lock(requestsLock_);
        requests_.push_back(request);
    }
    SetEvent(requestsReady_.Get());
}

bool WindowsEventLoop::HandleRequests(const std::function<bool(ControlRequest)>& onControl) {
    for (;;) {
        ControlRequest request;
        {
            const std::lock_guard<std::mutex> lock(requestsLock_);
            if (requests_.empty()) return true;
            request = requests_.front();
            requests_.pop_front();
        }
        if (!onControl(request)) return false;
    }
}

void WindowsEventLoop::Run(const std::function<bool(ControlRequest)>& onControl,
                           const std::function<void(const char*)>& onFailure) {
    for (;;) {
        // Rebuilt every round, since callbacks and requests may add or remove watchers.
        std::vector<HANDLE> handles{requestsReady_.Get()};
        for (const auto& watcher : watchers_) handles.push_back(watcher.first);
        const DWORD woken =
            WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
        // WAIT_FAILED and the abandoned codes lie at or above this bound, so anything but a
        // signalled index throws.
        if (woken >= WAIT_OBJECT_0 + handles.size()) throw WindowsSystemError("WaitForMultipleObjects");
        // Requests before anything else that is ready in this round.
        if (!HandleRequests(onControl)) return;
        // Index 0 is the request event, already drained above.
        if (woken == WAIT_OBJECT_0) continue;
        const HANDLE ready = handles[woken - WAIT_OBJECT_0];
        for (const auto& watcher : watchers_) {
            if (watcher.first != ready) continue;
            // A copy: the watcher may unwatch itself.
            const std::function<void()> onReady = watcher.second;
            try {
                onReady();
            } catch (const std::exception& e) {
                onFailure(e.what());
            }
            // Only the first matching watcher runs; iteration ends because the callback may have
            // changed watchers_.
            break;
        }
        // A request that arrived meanwhile goes before the next round.
        if (!HandleRequests(onControl)) return;
    }
}

} // namespace mirkal
