#include <QApplication>
#include <QThread>

#include <cstdlib>

#include "AboutBox.h"
#include "FirebirdInfoReader.h"
#include "HelpLinks.h"
#include "HomeDirectory.h"
#include "LocalClock.h"
#include "QtPrompter.h"
#include "SystemdServiceControl.h"
#include "TMainForm.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setApplicationName("mirkalconfig");

    // --home DIR: where mirkal.ini and mirkal.log live; the collector is
    // installed to use the same directory.
    std::optional<std::string> homeOption;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf("--home");
    if (at >= 0 && at + 1 < args.size()) homeOption = args[at + 1].toStdString();
    const mirkal::ProgramDirectories directories = mirkal::ProgramDirectoriesFor(homeOption);
    const std::string programDir = mirkal::ExecutableDirectory();

    mirkal::SystemdServiceControl service(mirkal::SystemdOptionsFromEnvironment(
        programDir + "mirkal", mirkal::NamedHomeDirectory(homeOption, std::getenv(mirkal::kHomeEnvironmentVariable))));
    mirkal::config::QtPrompter prompter;
    mirkal::config::FirebirdInfoReader infoReader;
    mirkal::config::LocalClock clock;

    mirkal::config::MainFormServices services;
    services.homeDirectory = directories.settings;
    services.logDirectory = directories.logs;
    services.service = &service;
    services.prompter = &prompter;
    services.infoReader = &infoReader;
    services.clock = &clock;
    services.wait = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    services.openHelp = [] { mirkal::about::OpenHelpPage(); };
    services.openContact = [] { mirkal::about::OpenContactMail(); };
    QWidget* window = nullptr;
    services.showAbout = [&window] { mirkal::about::ShowAboutBox(mirkal::about::AboutProduct::Configurator, window); };

    mirkal::config::TMainForm form(std::move(services));
    window = &form;
    prompter.SetParent(&form);
    form.show();
    return app.exec();
}
