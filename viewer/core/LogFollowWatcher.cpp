/*
 * Reports when a followed log changes size and when the next day's log appears. It checks on every
 * file or directory notification and on every timer tick. Follow records the present size, so only
 * later changes are emitted; Stop clears the path, which makes any pending Check do nothing.
 */
#include "LogFollowWatcher.h"

#include <QFileInfo>

#include "common/InputFile.h"
#include "LogTailReader.h"
#include "QtNames.h"

namespace mirkal::viewer {

namespace {

qint64 SizeOf(const std::string& path) {
    const std::optional<FileFacts> facts = FactsOfPath(path);
    // A missing or unreadable file counts as size 0, so its disappearance is emitted as a change
    // to 0.
    return facts ? qint64(facts->size) : 0;
}

} // namespace

LogFollowWatcher::LogFollowWatcher(QObject* parent) : QObject(parent) {
    poll_.setInterval(kDefaultPollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, &LogFollowWatcher::Check);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &LogFollowWatcher::Check);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &LogFollowWatcher::Check);
}

void LogFollowWatcher::Follow(const std::string& path) {
    Stop();
    path_ = path;
    nextDay_ = NextDayLogPath(path);
    size_ = SizeOf(path_);
    nextDayTold_ = false;
    watchedName_ = QtFileName(path_);
    if (watchedName_) {
        watcher_.addPath(*watchedName_);
        // The directory is watched as well, so creating the next day's file or renaming over the
        // log triggers Check.
        watcher_.addPath(QFileInfo(*watchedName_).absolutePath());
    }
    poll_.start();
}

void LogFollowWatcher::Stop() {
    poll_.stop();
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    path_.clear();
    nextDay_.clear();
    watchedName_.reset();
}

void LogFollowWatcher::SetPollInterval(int milliseconds) {
    poll_.setInterval(milliseconds);
}

void LogFollowWatcher::Check() {
    if (path_.empty()) return;
    const std::optional<FileFacts> facts = FactsOfPath(path_);
    // A file replaced by a rename drops out of the watch: watch it again.
    if (facts && watchedName_ && !watcher_.files().contains(*watchedName_)) watcher_.addPath(*watchedName_);
    // The size is compared with the last one told, so a notification and a poll for the same
    // change emit Grew only once.
    if (const qint64 size = facts ? qint64(facts->size) : 0; size != size_) {
        size_ = size;
        emit Grew(size);
    }
    // nextDayTold_ limits NextDayAppeared to once per Follow.
    if (!nextDayTold_ && !nextDay_.empty() && FactsOfPath(nextDay_)) {
        nextDayTold_ = true;
        emit NextDayAppeared();
    }
}

} // namespace mirkal::viewer
