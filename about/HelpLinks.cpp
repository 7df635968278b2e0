#include "HelpLinks.h"

#include <QDesktopServices>
#include <QDir>

#include <mirkal/Version.h>

#include "common/HomeDirectory.h"

namespace mirkal::about {

QString VersionText() {
    return QStringLiteral(MIRKAL_VERSION_TEXT);
}

QString HelpPagePath() {
    // Beside the program in the build tree, under the shared files when installed.
    return QDir(QString::fromStdString(SharedFilesDirectory())).filePath(QString::fromLatin1(kHelpPageFileName));
}

QUrl HelpPageUrl() {
    // A file URL keeps blanks in the directory intact: no command line is built.
    return QUrl::fromLocalFile(HelpPagePath());
}

QUrl SupportMailUrl() {
    return QUrl(QStringLiteral("mailto:") + QString::fromLatin1(kSupportAddress));
}

bool OpenHelpPage() {
    return QDesktopServices::openUrl(HelpPageUrl());
}

void OpenContactMail() {
    QDesktopServices::openUrl(SupportMailUrl());
}

void OpenWebPage(const QUrl& target) {
    QDesktopServices::openUrl(target);
}

} // namespace mirkal::about
