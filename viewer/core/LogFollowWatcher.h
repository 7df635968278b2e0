#pragma once
#include <optional>
#include <string>

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace mirkal::viewer {

// Tells when a followed daily log changed size and when the next day's log
// of the same database appeared (after midnight). The file system's
// notifications come first; a timer polls as well, for file systems that
// do not notify (network shares, some containers) and for names Qt cannot
// hold (not UTF-8). Each change is told once, whichever way it was noticed
// first. Paths are bytes, as the system names the files.
class LogFollowWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultPollMilliseconds = 1000;

    explicit LogFollowWatcher(QObject* parent = nullptr);

    // Follows `path` from its present size; replaces what was followed.
    void Follow(const std::string& path);
    void Stop();
    void SetPollInterval(int milliseconds);
    const std::string& followed() const { return path_; }
    const std::string& nextDay() const { return nextDay_; }

signals:
    // The followed file's size differs from the last one told (it grew, or
    // was replaced: the reader tells which).
    void Grew(qint64 size);
    // nextDay() exists now.
    void NextDayAppeared();

private:
    void Check();

    QFileSystemWatcher watcher_;
    QTimer poll_;
    std::string path_, nextDay_;
    std::optional<QString> watchedName_; // the followed path as Qt names it, when it can
    qint64 size_ = 0;
    bool nextDayTold_ = false;
};

} // namespace mirkal::viewer
