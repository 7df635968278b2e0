#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>

namespace mirkal::viewer {

// A program of the maker found through its recorded installation directory.
struct CompanionProgram {
    QString application;          // QSettings application under "Velkora"
    QString executable;           // file name inside RootDir
    QString notInstalledMessage;  // shown when RootDir is unknown
    QStringList arguments;
};

// The configurator, started on the settings in `homeDirectory`; none: it
// finds them as the viewer did (the installed layout).
CompanionProgram ConfiguratorProgram(const QString& homeDirectory);
CompanionProgram DastrelProgram();

struct LaunchResult {
    enum Kind { Started, NotInstalled, Failed } kind = Started;
    QString message;
};

// Reads "RootDir" and starts the program detached, by its path and with
// its arguments as they are, without a shell, so blanks in the directory
// cannot pick another program.
LaunchResult LaunchCompanion(const CompanionProgram& program);

// The "RootDir" value as stored; invalid when missing.
QVariant CompanionRootDir(const QString& application);

} // namespace mirkal::viewer
