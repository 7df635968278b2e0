#pragma once
#include <QString>
#include <QUrl>

class QWidget;

namespace mirkal::about {

// Fixed texts and addresses shared by the configurator and the viewer.
inline constexpr const char* kHelpPageFileName = "Using Mirkal.html";
inline constexpr const char* kSupportAddress = "support@velkora.com";
inline constexpr const char* kMakerHomePage = "https://www.velkora.com";
inline constexpr const char* kProductPage = "https://www.velkora.com/mirkal";
inline constexpr const char* kHosterCaption = "www.velkora.com/downloads";
inline constexpr const char* kHosterTarget = "https://downloads.velkora.com/mirkal";
inline constexpr const char* kDastrelDownloadPage = "https://www.velkora.com/dastrel";

// "Version " text of the running build: four numbers joined by dots.
QString VersionText();

// The help page beside the running executable, wherever the program was
// started from.
QString HelpPagePath();
QUrl HelpPageUrl();
QUrl SupportMailUrl();

// Hand the target to the desktop's default handler (browser, mail program).
// As with any shell hand-over the outcome is not examined, except that the
// help page says whether a handler could be started at all (a desktop
// without a browser has none), so that a window can tell the user.
bool OpenHelpPage();
void OpenContactMail();
void OpenWebPage(const QUrl& target);

} // namespace mirkal::about
