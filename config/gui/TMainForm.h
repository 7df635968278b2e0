#pragma once
#include <functional>
#include <optional>
#include <string>

#include <QMainWindow>

#include "common/Clock.h"
#include "ConfigurationStore.h"
#include "ConnectionCheck.h"
#include "Prompter.h"
#include "ServicePanel.h"

class QSettings;
class QTabWidget;
class QTimer;
class QWidget;

namespace mirkal::config {

class ErrorLogPage;
class DatabasesPage;
class ServiceBar;
class CommonSettingsPage;

// What the window needs from outside; tests put their own in.
struct MainFormServices {
    // Directory of mirkal.ini, with its trailing separator.
    std::string homeDirectory;
    ServiceControl* service = nullptr;
    Prompter* prompter = nullptr;
    DatabaseInfoReader* infoReader = nullptr;
    const Clock* clock = nullptr;
    ServicePanel::Wait wait;
    std::function<void()> openHelp;
    std::function<void()> openContact;
    std::function<void()> showAbout;
    // Directory of mirkal.log when it is not homeDirectory (the system's layout).
    std::string logDirectory;
    // The user's own settings, where the window's size is remembered (never
    // mirkal.ini); none: the window opens at its first size every time.
    QSettings* windowSettings = nullptr;
};

// The configurator's main window: service bar, the pages "Common",
// "Databases" and "Error log", and the save buttons. It adapts the model of
// config/model; the handlers carry the names of the controls they serve.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(MainFormServices services, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The window's parts, each with its own small interface.
    ServiceBar& Services() { return *serviceBar_; }
    CommonSettingsPage& Common() { return *commonPage_; }
    DatabasesPage& Databases() { return *databasesPage_; }
    ErrorLogPage& ErrorLog() { return *errorLog_; }
    bool IsErrorTabHighlighted() const;

    // Load and save.
    bool SaveAllClick();
    void SaveButtonClick();
    // Error log and clock.
    void OptionsTabsChange();
    void LogTimerTimer();
    void TMTimer();

    QTabWidget* OptionsTabs = nullptr;
    QWidget* TabCommon = nullptr;
    QWidget* TabDatabases = nullptr;
    QWidget* TabErrLog = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void LoadSettings();
    QWidget* CreateBottomBar();
    void CreateMenu();
    void PlaceWindow();
    void SetErrorTabHighlighted(bool highlighted);
    std::string SettingsPath() const;

    MainFormServices services_;
    Prompter& prompter_;
    Configuration config_;
    ServiceBar* serviceBar_ = nullptr;
    CommonSettingsPage* commonPage_ = nullptr;
    DatabasesPage* databasesPage_ = nullptr;
    ErrorLogPage* errorLog_ = nullptr;
    QTimer* TM = nullptr;
    QTimer* LogTimer = nullptr;
    bool errorTabHighlighted_ = false;
    // Why mirkal.ini could not be read; while set, nothing is saved over it.
    std::optional<std::string> settingsReadError_;
};

} // namespace mirkal::config
