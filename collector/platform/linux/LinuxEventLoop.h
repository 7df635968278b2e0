#pragma once
#include <functional>
#include <map>
#include <stdexcept>

#include "collector/platform/linux/FileDescriptor.h"
#include "collector/ServiceController.h"

namespace mirkal {

// The service's one loop thread: the control signals (signalfd: TERM and
// INT stop, USR1 pauses, USR2 continues) and every watched descriptor (the
// timers, the samplings' hand-overs) are read from one epoll set. Signals
// come first in every round, so a pause or stop disarms the timers before a
// tick that fell due at the same moment is read. Nothing run by the loop may
// block on a server: samplings run on their own threads.
class LinuxEventLoop {
public:
    // Blocks the control signals for the process; call before other threads
    // start. Throws std::runtime_error, having released what it took.
    LinuxEventLoop();
    ~LinuxEventLoop();
    LinuxEventLoop(const LinuxEventLoop&) = delete;
    LinuxEventLoop& operator=(const LinuxEventLoop&) = delete;

    // onReady runs on the loop thread while fd is readable; the descriptor
    // stays the caller's, who unwatches it before closing it.
    void Watch(int fd, std::function<void()> onReady);
    void Unwatch(int fd);

    // Runs until onControl returns false. A failure escaping a watcher goes
    // to onFailure and the loop goes on.
    void Run(const std::function<bool(ControlRequest)>& onControl,
             const std::function<void(const char*)>& onFailure);

private:
    // False once onControl asked to stop.
    bool HandleSignals(const std::function<bool(ControlRequest)>& onControl);

    FileDescriptor epoll_;
    FileDescriptor signals_;
    std::map<int, std::function<void()>> watchers_;
};

// A system call's failure with its reason: "timerfd_settime: Invalid argument".
std::runtime_error SystemError(const char* what);

} // namespace mirkal
