#pragma once
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace mirkal::viewer {

// Tells when a followed daily log changed size and when the next day's log
// of the same database appeared (after midnight). The file system's
// notifications come first; a timer polls as well, for file systems that
// do not notify (network shares, some containers). Each change is told
// once, whichever way it was noticed first.
class LogFollowWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultPollMilliseconds = 1000;

    explicit LogFollowWatcher(QObject* parent = nullptr);

    // Follows `path` from its present size; replaces what was followed.
    void Follow(const QString& path);
    void Stop();
    void SetPollInterval(int milliseconds);
    const QString& followed() const { return path_; }
    const QString& nextDay() const { return nextDay_; }

signals:
    // The followed file's size differs from the last one told (it grew, or
    // was replaced: the reader tells which).
    void Grew(qint64 size);
    void NextDayAppeared(const QString& path);

private:
    void Check();

    QFileSystemWatcher watcher_;
    QTimer poll_;
    QString path_, nextDay_;
    qint64 size_ = 0;
    bool nextDayTold_ = false;
};

} // namespace mirkal::viewer
