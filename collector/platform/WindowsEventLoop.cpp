/*
 * Runs the Windows service's single loop thread. An auto-reset event announces control requests
 * queued from other threads, and a synchronization waitable timer drives the ticks. SetEnabled and
 * SetInterval rearm the timer through Arm. Run drains the request queue under its lock and hands
 * each request to the controller, and calls onTick for timer expiries while enabled. The handles
 * are created in the constructor and closed by CloseHandles, on a failed construction or at
 * destruction.
 */
#include "WindowsEventLoop.h"

#include <windows.h>

#include <exception>
#include <stdexcept>

#include "SystemErrorText.h"

namespace mirkal {
namespace {

std::runtime_error SystemError(const char* what) {
    return std::runtime_error(std::string(what) + ": " + SystemErrorText(static_cast<int>(GetLastError())));
}

} // namespace

WindowsEventLoop::WindowsEventLoop() {
    // A synchronization timer: each expiry releases one wait, and expiries
    // missed while a tick ran make one tick, as a message-loop timer does.
    timer_ = CreateWaitableTimerA(nullptr, FALSE, nullptr);
    requestsReady_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!timer_ || !requestsReady_) {
        // Built before CloseHandles, so GetLastError still holds the code of the call that failed.
        const std::runtime_error error = SystemError("event loop");
        CloseHandles();
        throw error;
    }
}

WindowsEventLoop::~WindowsEventLoop() { CloseHandles(); }

void WindowsEventLoop::CloseHandles() {
    for (void* handle : {timer_, requestsReady_})
        if (handle) CloseHandle(handle);
    // Nulled so that a later call closes nothing twice.
    timer_ = requestsReady_ = nullptr;
}

void WindowsEventLoop::Arm() {
    CancelWaitableTimer(timer_);
    // An expiry that came before the timer was disabled must not tick later.
    WaitForSingleObject(timer_, 0);
    if (!enabled_) return;
    // A zero or negative interval runs every 1 ms; 60000 ms gives a due time of -600000000, sixty
    // seconds from now, and a period of 60000.
    const int64_t ms = intervalMs_ > 0 ? intervalMs_ : 1;
    LARGE_INTEGER due;
    due.QuadPart = -ms * 10000; // relative, in 100 ns
    // The period is a LONG, so longer intervals are capped at its largest value.
    const LONG period = ms > 0x7fffffff ? 0x7fffffff : static_cast<LONG>(ms);
    SetWaitableTimer(timer_, &due, period, nullptr, nullptr, FALSE);
}

void WindowsEventLoop::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Arm();
}

void WindowsEventLoop::SetInterval(int64_t milliseconds) {
    if (milliseconds == intervalMs_) return;
    intervalMs_ = milliseconds;
    if (enabled_) Arm();
}

void WindowsEventLoop::Post(ControlRequest request) {
    {
        std::lock_guard<std::mutex> lock(requestsLock_);
        requests_.push_back(request);
    }
    // Set after the lock is released. The auto-reset event stays set until one wait takes it, so
    // several posts may wake Run only once, and the inner loop then drains them all.
    SetEvent(requestsReady_);
}

void WindowsEventLoop::Run(ServiceController& controller, const std::function<void()>& onTick,
                           const std::function<void(const char*)>& onTickFailure) {
    // The requests come first: with both signalled the wait names the lower index.
    const HANDLE handles[2] = {requestsReady_, timer_};
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) {
            for (;;) {
                ControlRequest request;
                {
                    std::lock_guard<std::mutex> lock(requestsLock_);
                    if (requests_.empty()) break;
                    request = requests_.front();
                    requests_.pop_front();
                }
                if (!controller.Handle(request)) return;
            }
        } else if (woken == WAIT_OBJECT_0 + 1) {
            if (!enabled_) continue;
            try {
                onTick();
            } catch (const std::exception& e) {
                onTickFailure(e.what());
            }
        } else {
            throw SystemError("WaitForMultipleObjects");
        }
    }
}

} // namespace mirkal
