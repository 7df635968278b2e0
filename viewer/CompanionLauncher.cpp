/*
 * Describes companion programs and starts them. Each CompanionProgram pairs a settings application
 * name with an executable file name, a message for when it is missing, and arguments.
 * LaunchCompanion reads that application's per-user "RootDir" value, joins the executable name to
 * it, checks that the file can be executed and starts it detached. The outcome is a LaunchResult:
 * NotInstalled when RootDir is missing or empty, and Failed for a non-string value, a file that
 * cannot be executed or a failed start, with the text built by SystemErrorText.
 */
#include "CompanionLauncher.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include "HelpLinks.h"

namespace mirkal::viewer {

namespace {

// Adds a final period when the description has none; for example, code 5 with "Bad input" gives
// "System Error.  Code: 5." and "Bad input." on the next line.
QString SystemErrorText(int code, const QString& description) {
    QString text = description;
    if (!text.endsWith('.')) text += '.';
    return QStringLiteral("System Error.  Code: %1.\r\n%2").arg(code).arg(text);
}

} // namespace

// An empty homeDirectory gives no arguments at all, not "--home" followed by an empty value.
CompanionProgram ConfiguratorProgram(const QString& homeDirectory) {
    return {QStringLiteral("Mirkal"), QStringLiteral("mirkalconfig"),
            QStringLiteral("Mirkal is not installed correctly. Please, reinstall the product."),
            homeDirectory.isEmpty() ? QStringList() : QStringList{QStringLiteral("--home"), homeDirectory}};
}

CompanionProgram DastrelProgram() {
    return {QStringLiteral("Dastrel"), QStringLiteral("dastrel"),
            QStringLiteral("Dastrel, the database analysis tool, is not installed.\r\n"
                           "To use it, please download it from %1")
                .arg(QString::fromLatin1(about::kDastrelDownloadPage)),
            {}};
}

// An absent key gives an invalid QVariant, which LaunchCompanion treats the same as an empty
// directory.
QVariant CompanionRootDir(const QString& application) {
    QSettings settings(QStringLiteral("Velkora"), application);
    // Only the current user's own key of the program: neither the machine-wide
    // store nor the maker's shared one counts.
    settings.setFallbacksEnabled(false);
    return settings.value(QStringLiteral("RootDir"));
}

LaunchResult LaunchCompanion(const CompanionProgram& program) {
    const QVariant value = CompanionRootDir(program.application);
    // A list (an unquoted comma in the file) or other typed value is no
    // directory; saying "not installed" would send the user the wrong way.
    if (value.isValid() && value.typeId() != QMetaType::QString)
        return {LaunchResult::Failed, QStringLiteral("Invalid data type for 'RootDir'.")};
    // An invalid value converts to an empty string, so a missing key and an empty one both end in
    // NotInstalled.
    const QString rootDir = value.toString();
    if (rootDir.isEmpty()) return {LaunchResult::NotInstalled, program.notInstalledMessage};

    const QString path = QDir(rootDir).filePath(program.executable);
    const QByteArray nativePath = QFile::encodeName(path);
    // Checking for execute permission first lets a missing or non-executable file report its
    // errno; the code is copied at once because later calls may change errno.
    if (::access(nativePath.constData(), X_OK) != 0) {
        const int code = errno;
        return {LaunchResult::Failed, SystemErrorText(code, QString::fromLocal8Bit(std::strerror(code)))};
    }
    QProcess process;
    process.setProgram(path);
    process.setArguments(program.arguments);
    // A failed detached start gives no errno, so -1 stands as the code, with Qt's own error text.
    if (!process.startDetached()) return {LaunchResult::Failed, SystemErrorText(-1, process.errorString())};
    return {LaunchResult::Started, {}};
}

} // namespace mirkal::viewer
