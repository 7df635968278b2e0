#include "LogFollowWatcher.h"

#include <QFile>
#include <QFileInfo>

#include "LogTailReader.h"

namespace mirkal::viewer {

LogFollowWatcher::LogFollowWatcher(QObject* parent) : QObject(parent) {
    poll_.setInterval(kDefaultPollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, &LogFollowWatcher::Check);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &LogFollowWatcher::Check);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &LogFollowWatcher::Check);
}

void LogFollowWatcher::Follow(const QString& path) {
    Stop();
    path_ = path;
    // Byte for byte: the path's 8-bit name, not a UTF-8 reading of it.
    nextDay_ = QFile::decodeName(NextDayLogPath(QFile::encodeName(path).toStdString()).c_str());
    size_ = QFileInfo(path_).size();
    nextDayTold_ = false;
    watcher_.addPath(path_);
    watcher_.addPath(QFileInfo(path_).absolutePath());
    poll_.start();
}

void LogFollowWatcher::Stop() {
    poll_.stop();
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    path_.clear();
    nextDay_.clear();
}

void LogFollowWatcher::SetPollInterval(int milliseconds) {
    poll_.setInterval(milliseconds);
}

void LogFollowWatcher::Check() {
    if (path_.isEmpty()) return;
    const QFileInfo file(path_);
    // A file replaced by a rename drops out of the watch: watch it again.
    if (file.exists() && !watcher_.files().contains(path_)) watcher_.addPath(path_);
    if (const qint64 size = file.exists() ? file.size() : 0; size != size_) {
        size_ = size;
        emit Grew(size);
    }
    if (!nextDayTold_ && !nextDay_.isEmpty() && QFileInfo::exists(nextDay_)) {
        nextDayTold_ = true;
        emit NextDayAppeared(nextDay_);
    }
}

} // namespace mirkal::viewer
