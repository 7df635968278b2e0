/*
 * Starts the configurator. It parses --help and --home before the QApplication exists, works out
 * the settings and log directories, and creates the service control, prompter, database reader and
 * clock on main's stack. These are handed to TMainForm through MainFormServices. All of them
 * outlive the window, because they are declared before it in the same scope and destroyed after
 * it.
 */
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <QApplication>
#include <QSettings>
#include <QThread>

#include <cstdlib>

#include "AboutBox.h"
#include "FirebirdInfoReader.h"
#include "HelpLinks.h"
#include "common/HomeDirectory.h"
#include "LocalClock.h"
#include "QtPrompter.h"
#include "common/service/SystemdServiceControl.h"
#include "TMainForm.h"

namespace {

constexpr const char* kUsage =
    "Usage: mirkalconfig [--home DIR]\n"
    "Edits mirkal.ini and controls the collector service MirkalSvc.\n"
    "\n"
    "  --home DIR   directory of mirkal.ini and mirkal.log (default: $MIRKAL_HOME,\n"
    "               else /etc/mirkal and /var/lib/mirkal when installed in /usr/bin,\n"
    "               else the program's directory); the collector is installed to use it\n"
    "  -h, --help   print this help and exit\n";

} // namespace

int main(int argc, char* argv[]) {
    // Read before the application starts, so --help needs no display. The
    // directory is taken as bytes, as the file system has it.
    std::optional<std::string> homeOption;
    // Unknown arguments are ignored, and a repeated --home keeps the last directory.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--home") {
            // A --home with nothing after it is a usage error and exits with status 2.
            if (i + 1 >= argc) {
                std::fprintf(stderr, "mirkalconfig: --home needs a directory\n%s", kUsage);
                return 2;
            }
            homeOption = argv[++i];
        }
    }
    QApplication app(argc, argv);
    app.setApplicationName("mirkalconfig");
    // Both names must be set before the default-constructed QSettings below, which takes its file
    // location from them.
    app.setOrganizationName("Mirkal");

    const mirkal::ProgramDirectories directories = mirkal::ProgramDirectoriesFor(homeOption);
    const std::string programDir = mirkal::ExecutableDirectory();

    // homeOption is passed on unchanged to the collector's service options, so the installed
    // collector uses the same home.
    mirkal::SystemdServiceControl service(mirkal::CollectorServiceOptions(programDir + "mirkal", homeOption));
    mirkal::config::QtPrompter prompter;
    mirkal::config::FirebirdInfoReader infoReader;
    mirkal::config::LocalClock clock;

    mirkal::config::MainFormServices services;
    services.homeDirectory = directories.settings;
    services.logDirectory = directories.logs;
    // ~/.config/Mirkal/mirkalconfig.conf: the user's, not the collector's.
    QSettings windowSettings;
    services.windowSettings = &windowSettings;
    services.service = &service;
    services.prompter = &prompter;
    services.infoReader = &infoReader;
    services.clock = &clock;
    services.wait = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    services.openHelp = [] { mirkal::about::OpenHelpPage(); };
    services.openContact = [] { mirkal::about::OpenContactMail(); };
    // window stays null until the form exists; the About callback captures it by reference, so it
    // sees the form once it is assigned below.
    QWidget* window = nullptr;
    services.showAbout = [&window] { mirkal::about::ShowAboutBox(mirkal::about::AboutProduct::Configurator, window); };

    mirkal::config::TMainForm form(std::move(services));
    window = &form;
    // The prompter has no parent while the form is constructed, so prompts raised by LoadSettings
    // are made with a null parent.
    prompter.SetParent(&form);
    form.show();
    return app.exec();
}
