/*
 * Gives the threaded sampling core its Windows signals: an auto-reset event that a sampling thread
 * sets through the WakeUp callback, and a one-shot waitable timer for the time limit. With a loop,
 * both handles are watched and each firing calls HandedOver or DeadlinePassed. Without one,
 * AwaitSignal waits on the same two handles itself.
 */
#include "collector/platform/windows/WindowsSamplingRunner.h"

#include <algorithm>
#include <cstdint>

namespace mirkal {

WindowsSamplingRunner::WindowsSamplingRunner(WindowsEventLoop* loop)
    : loop_(loop),
      handedOver_(std::make_shared<WindowsHandle>(CreateEventA(nullptr, FALSE, FALSE, nullptr))),
      deadline_(CreateWaitableTimerA(nullptr, FALSE, nullptr)) {
    if (!handedOver_->Valid()) throw WindowsSystemError("CreateEvent");
    if (!deadline_.Valid()) throw WindowsSystemError("CreateWaitableTimer");
    if (!loop_) return;
    loop_->Watch(handedOver_->Get(), [this] { HandedOver(); });
    loop_->Watch(deadline_.Get(), [this] { DeadlinePassed(); });
}

WindowsSamplingRunner::~WindowsSamplingRunner() {
    if (!loop_) return;
    loop_->Unwatch(handedOver_->Get());
    loop_->Unwatch(deadline_.Get());
}

std::function<void()> WindowsSamplingRunner::WakeUp() const {
    return [handedOver = handedOver_] { SetEvent(handedOver->Get()); };
}

void WindowsSamplingRunner::ArmDeadline(std::chrono::milliseconds limit) {
    LARGE_INTEGER due;
    // A limit of zero or less is raised to 1 ms. A limit of 250 ms gives -2,500,000, and the
    // negative sign makes the due time relative.
    due.QuadPart = -std::max<int64_t>(limit.count(), 1) * 10000; // relative, in 100 ns
    if (!SetWaitableTimer(deadline_.Get(), &due, 0, nullptr, nullptr, FALSE))
        throw WindowsSystemError("SetWaitableTimer");
}

void WindowsSamplingRunner::DisarmDeadline() { CancelWaitableTimer(deadline_.Get()); }

void WindowsSamplingRunner::AwaitSignal(std::chrono::milliseconds timeout) {
    const HANDLE handles[2] = {handedOver_->Get(), deadline_.Get()};
    // Returns on whichever handle fires first. A timeout or a failed wait calls neither handler.
    const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(timeout.count()));
    if (woken == WAIT_OBJECT_0) HandedOver();
    if (woken == WAIT_OBJECT_0 + 1) DeadlinePassed();
}

} // namespace mirkal
