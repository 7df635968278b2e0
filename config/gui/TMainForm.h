#pragma once
#include <functional>
#include <map>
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
class QTreeView;
class QWidget;

namespace mirkal::config {

class ErrorLogPage;
class DatabaseTreeModel;
class ServiceBar;
class CommonSettingsPage;

// What the window needs from outside; tests put their own in.
struct MainFormServices {
    // Directory of mirkal.ini and mirkal.log, with its trailing separator.
    std::string homeDirectory;
    ServiceControl* service = nullptr;
    Prompter* prompter = nullptr;
    DatabaseInfoReader* infoReader = nullptr;
    const Clock* clock = nullptr;
    ServicePanel::Wait wait;
    std::function<void()> openHelp;
    std::function<void()> openContact;
    std::function<void()> showAbout;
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
    DatabaseTreeModel& TreeModel() { return *model_; }
    NodeId SelectedNode() const { return selected_; }
    // The record of the selected node; none for a server or no selection.
    DBRecord* CurrentDBRecord();
    void SelectNode(NodeId node);
    bool IsErrorTabHighlighted() const;
    ErrorLogPage& ErrorLog() { return *errorLog_; }
    ServiceBar& Services() { return *serviceBar_; }
    CommonSettingsPage& Common() { return *commonPage_; }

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
    // Load and save.
    bool SaveAllClick();
    void SaveButtonClick();
    // Connection check: runs off the window's thread; the answer is shown
    // when it arrives, unless the connect limit passed or Cancel was pressed.
    void bCheckDBClick();
    bool IsCheckRunning() const;
    void CancelCheck();
    // Error log.
    void OptionsTabsChange();
    void LogTimerTimer();
    void TMTimer();

    // Controls, named as the handlers refer to them.
    QTabWidget* OptionsTabs = nullptr;
    QWidget* TabCommon = nullptr;
    QWidget* TabDatabases = nullptr;
    QWidget* TabErrLog = nullptr;
    QToolButton* bAddServer = nullptr;
    QToolButton* bRemoveServer = nullptr;
    QToolButton* bAddDB = nullptr;
    QToolButton* bRemoveDB = nullptr;
    QTreeView* tvDatabases = nullptr;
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
    QPushButton* SaveAllButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* bCancelCheck = nullptr;
    QTimer* TM = nullptr;
    QTimer* LogTimer = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void LoadSettings();
    QWidget* CreateDatabasesPage();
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

    // The first time field whose text cannot be stored, and why.
    struct TimeFieldProblem {
        QLineEdit* field;
        QString message;
    };
    std::optional<TimeFieldProblem> PanelTimeProblem() const;

    struct PendingCheck;
    void PollCheck();
    void CheckTimedOut();
    void EndCheck(const QString& status);

    void CurrentNodeChanged(NodeId current);
    void RemoveNode(NodeId node);

    void SetErrorTabHighlighted(bool highlighted);
    std::string SettingsPath() const;

    MainFormServices services_;
    Prompter& prompter_;
    ServicePanel panel_;
    Configuration config_;
    DatabaseTreeModel* model_;
    ErrorLogPage* errorLog_;
    ServiceBar* serviceBar_ = nullptr;
    CommonSettingsPage* commonPage_ = nullptr;
    NodeId selected_ = 0;
    bool errorTabHighlighted_ = false;
    bool checkingTimeField_ = false;
    // A field left is checked once the focus has moved; until then a refused
    // selection change leaves the message to that check.
    bool fieldCheckPending_ = false;
    // What Escape restores in each time field.
    std::map<const QLineEdit*, QString> lastGoodTime_;
    // Why mirkal.ini could not be read; while set, nothing is saved over it.
    std::optional<std::string> settingsReadError_;
    std::shared_ptr<PendingCheck> check_;
    NodeId checkNode_ = 0;
    int checkLimitSeconds_ = 0;
    QTimer* checkPoll_ = nullptr;
    QTimer* checkLimit_ = nullptr;
    bool changingTree_ = false;
};

} // namespace mirkal::config
