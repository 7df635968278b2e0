#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QMainWindow>

#include "Clock.h"
#include "ConfigurationStore.h"
#include "ConnectionCheck.h"
#include "ErrorLogWatch.h"
#include "Prompter.h"
#include "ServicePanel.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace mirkal::config {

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
};

// The configurator's main window: service bar, the pages "Common",
// "Databases" and "Error log", and the save buttons. It adapts the model of
// config/model; the handlers carry the names of the controls they serve.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(MainFormServices services, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Model access for the window's users and tests.
    DatabaseTree& Tree() { return config_.tree; }
    NodeId SelectedNode() const { return selected_; }
    // The record of the selected node; none for a server or no selection.
    DBRecord* CurrentDBRecord();
    void SelectNode(NodeId node);
    bool IsErrorTabHighlighted() const;

    // Tree and panel.
    void bAddServerClick();
    void bRemoveServerClick();
    void bAddDBClick();
    void bRemoveDBClick();
    void tvDatabasesEdited(NodeId node, const QString& caption);
    void cbStatMethodChange();
    void cbIntervalChange();
    void cbTimeLimitClick();
    void cbEnableClick();
    void meStartExit();
    void meEndExit();
    void bChooseDirClick();
    // Load and save.
    bool SaveAllClick();
    void SaveButtonClick();
    // Connection check.
    void bCheckDBClick();
    // Service bar.
    void SetButtonState(int code);
    void bStartClick();
    void bStopClick();
    void bPauseClick();
    void bRestartClick();
    void btnSvcInstClick();
    void cbMirkalStartChange();
    // Error log.
    void OptionsTabsChange();
    void LogTimerTimer();
    void TMTimer();

    // Controls, named as the handlers refer to them.
    QLabel* lbService = nullptr;
    QToolButton* bStart = nullptr;
    QToolButton* bStop = nullptr;
    QToolButton* bPause = nullptr;
    QToolButton* bRestart = nullptr;
    QToolButton* HelpButton = nullptr;
    QComboBox* cbMirkalStart = nullptr;
    QPushButton* btnSvcInst = nullptr;
    QTabWidget* OptionsTabs = nullptr;
    QWidget* TabCommon = nullptr;
    QWidget* TabDatabases = nullptr;
    QWidget* TabErrLog = nullptr;
    QLineEdit* edDataPath = nullptr;
    QToolButton* bChooseDir = nullptr;
    QLineEdit* edLogExt = nullptr;
    QCheckBox* cbKeepLogOpen = nullptr;
    QLineEdit* edMaxErrors = nullptr;
    QLineEdit* edPauseOnError = nullptr;
    QToolButton* bAddServer = nullptr;
    QToolButton* bRemoveServer = nullptr;
    QToolButton* bAddDB = nullptr;
    QToolButton* bRemoveDB = nullptr;
    QTreeWidget* tvDatabases = nullptr;
    QComboBox* cbStatMethod = nullptr;
    QToolButton* bCheckDB = nullptr;
    QComboBox* cbInterval = nullptr;
    QLabel* lbTime = nullptr;
    QCheckBox* cbRoundTime = nullptr;
    QCheckBox* cbTimeLimit = nullptr;
    QLineEdit* meStart = nullptr;
    QLineEdit* meEnd = nullptr;
    QCheckBox* cbEnable = nullptr;
    QLineEdit* edUser = nullptr;
    QLineEdit* edPassword = nullptr;
    QGroupBox* gbFullStatistics = nullptr;
    QPlainTextEdit* ErrLogView = nullptr;
    QPushButton* SaveAllButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QTimer* TM = nullptr;
    QTimer* LogTimer = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void LoadSettings();
    QWidget* CreateServiceBar();
    QWidget* CreateCommonPage();
    QWidget* CreateDatabasesPage();
    QWidget* CreateErrorLogPage();
    QWidget* CreateBottomBar();
    void CreateMenu();

    bool StorePanel(DBRecord& record);
    void FillPanel(const DBRecord& record);
    // Shows the node's record, or disables the record's controls.
    void ShowNode(NodeId node);
    void SetRecordControlsEnabled(bool enabled);
    int IntervalPosition() const;
    void SetTimeFieldsEnabled(bool enabled);
    // The field's time; one that does not parse is reported and gives none.
    std::optional<double> TimeFieldValue(QLineEdit* field);
    void TimeFieldLeft(QLineEdit* field);
    void CheckTimeFields(QLineEdit* left);

    void RebuildTree();
    NodeId NodeOf(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* ItemOf(NodeId node) const;
    void CurrentItemChanged(QTreeWidgetItem* current);

    void Apply(const PanelOutcome& outcome);
    ServiceStartType ChosenStartType() const;
    void SetErrorTabHighlighted(bool highlighted);
    std::string SettingsPath() const;

    MainFormServices services_;
    Prompter& prompter_;
    ServicePanel panel_;
    ErrorLogWatch logWatch_;
    Configuration config_;
    NodeId selected_ = 0;
    bool errorTabHighlighted_ = false;
    bool checkingTimeField_ = false;
    bool rebuilding_ = false;
};

} // namespace mirkal::config
