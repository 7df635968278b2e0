#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "ConfigurationStore.h"
#include "ConnectionCheck.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeView;

namespace mirkal::config {

class DatabaseTreeModel;
class Prompter;

// The page "Databases": the tree of servers and databases beside the panel
// "Transaction info" of the selected database, and the connection check.
// The handlers carry the names of the controls they serve.
class DatabasesPage : public QWidget {
    Q_OBJECT
public:
    // config: the window's configuration, whose tree this page edits;
    // sampleAll: whether the collector samples every enabled database.
    DatabasesPage(Configuration& config, DatabaseInfoReader& reader, Prompter& prompter,
                  std::function<bool()> sampleAll, QWidget* parent = nullptr);

    // A freshly loaded tree, passwords and limits; nothing selected.
    void Load(Configuration loaded);
    // Stores the panel into the selected database before a save; false when
    // a field cannot be stored (reported: a time or interval the collector
    // would not read, or an edited window that ends before it starts).
    bool StoreSelected();
    // The clock label under the interval list.
    void ShowTime(const QString& time);

    DatabaseTree& Tree() { return config_.tree; }
    DatabaseTreeModel& TreeModel() { return *model_; }
    NodeId SelectedNode() const { return selected_; }
    void SelectNode(NodeId node);
    // The record of the selected node; none for a server or no selection.
    DBRecord* CurrentDBRecord();

    // Tree buttons and their menu items.
    void bAddServerClick();
    void bRemoveServerClick();
    void bAddDBClick();
    void bRemoveDBClick();
    void tvDatabasesEdited(NodeId node, const QString& caption);
    // Panel.
    void cbStatMethodChange();
    void cbIntervalChange();
    void cbTimeLimitClick();
    void cbEnableClick();
    void meStartExit();
    void meEndExit();
    // Connection check: runs off the window's thread; the answer is shown
    // when it arrives, unless the connect limit passed or Cancel was pressed.
    void bCheckDBClick();
    bool IsCheckRunning() const;
    void CancelCheck();

signals:
    // A line for the window's status bar.
    void StatusChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StorePanel(DBRecord& record);
    void FillPanel(const DBRecord& record);
    // Shows the node's record, or disables the record's controls.
    void ShowNode(NodeId node);
    void SetRecordControlsEnabled(bool enabled);
    // The typed interval when the collector can sample at it.
    std::optional<int32_t> IntervalSeconds() const;
    void SetTimeField(QLineEdit* field, double time);
    void SetTimeFieldsEnabled(bool enabled);
    // The field's time; one that does not parse is reported and gives none.
    std::optional<double> TimeFieldValue(QLineEdit* field);
    void TimeFieldLeft(QLineEdit* field);
    void CheckTimeFields(QLineEdit* left);
    // The first field of the panel whose value cannot be stored, and why.
    struct PanelFieldProblem {
        QWidget* field;
        QString message;
    };
    std::optional<PanelFieldProblem> PanelProblem() const;
    void CurrentNodeChanged(NodeId current);
    void RemoveNode(NodeId node);

    struct PendingCheck;
    void PollCheck();
    void CheckTimedOut();
    void EndCheck(const QString& status);

    Configuration& config_;
    DatabaseInfoReader& reader_;
    Prompter& prompter_;
    std::function<bool()> sampleAll_;
    DatabaseTreeModel* model_;

    QToolButton* bAddServer = nullptr;
    QToolButton* bRemoveServer = nullptr;
    QToolButton* bAddDB = nullptr;
    QToolButton* bRemoveDB = nullptr;
    QTreeView* tvDatabases = nullptr;
    QComboBox* cbStatMethod = nullptr;
    QToolButton* bCheckDB = nullptr;
    QPushButton* bCancelCheck = nullptr;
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

    NodeId selected_ = 0;
    bool changingTree_ = false;
    bool checkingTimeField_ = false;
    // A field left is checked once the focus has moved; until then a refused
    // selection change leaves the message to that check.
    bool fieldCheckPending_ = false;
    // What Escape restores in each time field.
    std::map<const QLineEdit*, QString> lastGoodTime_;
    std::shared_ptr<PendingCheck> check_;
    NodeId checkNode_ = 0;
    int checkLimitSeconds_ = 0;
    QTimer* checkPoll_ = nullptr;
    QTimer* checkLimit_ = nullptr;
};

} // namespace mirkal::config
