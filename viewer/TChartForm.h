#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDate>
#include <QFile>
#include <QMainWindow>

#include "ViewState.h"

class QAction;
class QLabel;
class QPrinter;
class QSplitter;
class QToolBar;

namespace mirkal::viewer {

class LogFollowWatcher;
class ReadoutBar;
class SelectionPanel;
class WhatHappenedPanel;
class TRChart;
struct CompanionProgram;

// The viewer's main window: the selection part (log list and series list),
// the chart and the read-out bar, all drawn from one view state. Each
// control changes the state through one handler, named after the control
// and its event, and the parts are then drawn again from the state.
class TChartForm : public QMainWindow {
    Q_OBJECT
public:
    // homeDirectory holds mirkal.ini and ends with a separator.
    explicit TChartForm(const QString& homeDirectory, QWidget* parent = nullptr)
        : TChartForm(QFile::encodeName(homeDirectory).toStdString(), QFile::encodeName(homeDirectory).toStdString(),
                     parent) {}
    // The system's layout: mirkal.ini in one directory, the logs (the
    // default DataPath) in another; both as the system names them.
    TChartForm(const std::string& settingsDirectory, const std::string& logDirectory, QWidget* parent = nullptr);
    ~TChartForm() override;

    // Error and message boxes; tests replace them to see what would be shown.
    std::function<void(const QString&)> showError;
    std::function<void(const QString&)> showMessage;
    // The local date whose logs are followed as they grow; tests set another.
    std::function<QDate()> today = [] { return QDate::currentDate(); };

    const ViewState& State() const { return state_; }
    // As shown: Latin-1 where the name is not UTF-8.
    QString DataDirectory() const;
    QString LogExtension() const;
    void SetDataDirectory(const QString& directory);
    // The offset mode, as its tool button would set it.
    void SetMode(OffsetMode mode);
    // As the "Skip bad lines" item would set it, for the next load.
    void SetSkipBadLines(bool skip);
    void FillFileList();
    // The preview's page, or the PDF file the print dialog names (refused
    // over a log, written whole).
    void PrintPage(QPrinter* printer);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Handlers, named after their control and event.
    void FileListClick();
    void tbtnChangeDirClick();
    void mChooseDirClick();
    void setRelativeExecute();
    void setAbsExecute();
    void setAutoMinExecute();
    void setVisibleTransExecute();
    void setRealMinExecute();
    void tbtnZoomInClick();
    void tbtnZoomOutClick();
    void tbtnResetClick();
    void cbZoomScrollChange(ZoomDirection direction);
    void PrintButtonClick();
    void OptionsButtonClick();
    void RunDastrelClick();
    void cbCursorClick(bool on);
    void ctMarkerChange(double time);
    void ctStartTimeDragLine(double value);
    void ctEndTimeDragLine(double value);
    void ctTranLowDragLine(double value);
    void ctTranHighDragLine(double value);
    void clbTransClickCheck(std::size_t series, bool shown);

    void FormCreate(const std::string& settingsDirectory, const std::string& logDirectory);
    void RestoreWindowState();
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    std::vector<std::string> SelectedPaths() const;
    void ApplyMode(OffsetMode mode);
    // Draws every part from the state.
    void Refresh();
    void ShowFailure(const std::optional<std::string>& message);
    void ShowHelpPage();
    // Watches the followed logs of the state; stops watching the others.
    void StartFollowing();
    void FollowedLogGrew(std::size_t database);
    // By value: the watcher's own copy changes as it follows the new day.
    void FollowedLogNextDay(std::size_t database, std::string path);
    void ShowLiveState();
    // The range lines to a span the summary names, shown if out of view.
    void SummaryItemClick(double from, double to);
    void ThresholdChange(std::int64_t value);
    void ThresholdLineClick(bool shown);
    // The remembered threshold of each database of the selection.
    void ApplyThresholds();
    // Starts the program, or says why it could not.
    void StartCompanion(const CompanionProgram& program);

    ViewState state_;
    std::string homeDirectory_; // as the system names it; empty: the system's layout
    // Bytes as the settings and the system name them: a name that is not
    // UTF-8 would not survive a QString.
    std::string dataDirectory_;
    std::string logExtension_ = "tmd";

    SelectionPanel* selection_ = nullptr;
    TRChart* chart_ = nullptr;
    ReadoutBar* readouts_ = nullptr;
    WhatHappenedPanel* summary_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QLabel* dataDirectoryLabel_ = nullptr;
    QLabel* liveLabel_ = nullptr;
    std::vector<std::unique_ptr<LogFollowWatcher>> watchers_; // by database; null when not followed

    QToolBar* ToolBar1 = nullptr;
    QAction* tbtnReload = nullptr;
    QAction* tbtnChangeDir = nullptr;
    QAction* tbtnRelative = nullptr;
    QAction* tbtnAbs = nullptr;
    QAction* tbtnAutoMin = nullptr;
    QAction* tbtnFull = nullptr;
    QAction* tbtnDynamic = nullptr;
    QAction* tbtnRAMin = nullptr;
    QAction* tbtnZoomIn = nullptr;
    QAction* tbtnZoomOut = nullptr;
    QAction* tbtnReset = nullptr;
    QAction* PrintButton = nullptr;
    QAction* OptionsButton = nullptr;
    QAction* RunDastrel = nullptr;
    QAction* HelpButton = nullptr;
    // Checked: a load passes over bad lines and files and lists them.
    QAction* mSkipBadLines = nullptr;
};

// Date-time text of the read-outs: short date and, unless midnight, long time.
QString DateTimeLabel(double dateTime);

} // namespace mirkal::viewer
