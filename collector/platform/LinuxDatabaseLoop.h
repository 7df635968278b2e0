#pragma once
#include <deque>
#include <functional>
#include <mutex>

#include "DatabaseLoop.h"

namespace mirkal {

// A database's loop: a timerfd for its ticks and an eventfd that wakes it for
// posted work, in one epoll set. Signals stay with the main loop.
class LinuxDatabaseLoop : public DatabaseLoop {
public:
    LinuxDatabaseLoop();
    ~LinuxDatabaseLoop() override;
    LinuxDatabaseLoop(const LinuxDatabaseLoop&) = delete;
    LinuxDatabaseLoop& operator=(const LinuxDatabaseLoop&) = delete;

    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }
    void SetInterval(int64_t milliseconds) override;
    int64_t Interval() const override { return intervalMs_; }

    void Post(std::function<void()> work) override;
    void Quit() override;
    void Run(const std::function<void()>& onTick, const std::function<void(const char*)>& onFailure) override;

private:
    void CloseAll();

    int epoll_ = -1;
    int timer_ = -1;
    int wake_ = -1;
    bool enabled_ = false;
    int64_t intervalMs_ = 60000;
    std::mutex mutex_;
    std::deque<std::function<void()>> posted_; // an empty function quits
};

} // namespace mirkal
