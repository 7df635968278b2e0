#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

namespace mirkal::config {

// Work that must not hold up the window: each piece runs on Qt's thread
// pool, and its result comes back to `done` on the window's thread. The
// owner's end waits for the pieces still running, since the work may use the
// owner's parts; every piece has a time limit of its own.
class OffThread {
public:
    explicit OffThread(QObject* context) : context_(context) {}
    ~OffThread() {
        for (auto& [id, future] : running_) future.waitForFinished();
    }
    OffThread(const OffThread&) = delete;
    OffThread& operator=(const OffThread&) = delete;

    bool Busy() const { return !running_.empty(); }

    template <typename Work, typename Done>
    void Run(Work work, Done done) {
        using Result = std::invoke_result_t<const Work&>;
        auto result = std::make_shared<std::optional<Result>>();
        const QFuture<void> future = QtConcurrent::run([work = std::move(work), result] { result->emplace(work()); });
        const std::uint64_t id = ++lastId_;
        running_.emplace(id, future);
        auto* watcher = new QFutureWatcher<void>(context_);
        QObject::connect(watcher, &QFutureWatcher<void>::finished, context_,
                         [this, watcher, result, id, done = std::move(done)] {
                             watcher->deleteLater();
                             running_.erase(id);
                             done(std::move(**result));
                         });
        watcher->setFuture(future);
    }

private:
    QObject* context_;
    std::map<std::uint64_t, QFuture<void>> running_;
    std::uint64_t lastId_ = 0;
};

} // namespace mirkal::config
