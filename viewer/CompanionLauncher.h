#pragma once
#include <QString>
#include <QVariant>

namespace mirkal::viewer {

// A program of the maker found through its recorded installation directory.
struct CompanionProgram {
    QString application;          // QSettings application under "Velkora"
    QString executable;           // file name inside RootDir
    QString notInstalledMessage;  // shown when RootDir is unknown
};

CompanionProgram ConfiguratorProgram();
CompanionProgram DastrelProgram();

struct LaunchResult {
    enum Kind { Started, NotInstalled, Failed } kind = Started;
    QString message;
};

// Reads "RootDir" and starts the program detached, by its path with no
// arguments and no shell, so blanks in the directory cannot pick another
// program.
LaunchResult LaunchCompanion(const CompanionProgram& program);

// The "RootDir" value as stored; invalid when missing.
QVariant CompanionRootDir(const QString& application);

} // namespace mirkal::viewer
