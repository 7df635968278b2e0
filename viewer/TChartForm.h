#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>

#include "ChartData.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPrinter;
class QSplitter;
class QToolBar;

namespace mirkal::viewer {

class LogFileList;
class TRChart;
struct CompanionProgram;

// The viewer's main window: the log list, the chart with its tools and the
// read-outs below it.
class TChartForm : public QMainWindow {
    Q_OBJECT
public:
    // homeDirectory holds mirkal.ini and ends with a separator.
    explicit TChartForm(const QString& homeDirectory, QWidget* parent = nullptr)
        : TChartForm(homeDirectory, homeDirectory, parent) {}
    // The system's layout: mirkal.ini in one directory, the logs (the
    // default DataPath) in another.
    TChartForm(const QString& settingsDirectory, const QString& logDirectory, QWidget* parent = nullptr);

    // Error and message boxes; tests replace them to see what would be shown.
    std::function<void(const QString&)> showError;
    std::function<void(const QString&)> showMessage;

    QString DataDirectory() const { return dataDirectory_; }
    QString LogExtension() const { return logExtension_; }
    void SetDataDirectory(const QString& directory);
    OffsetMode CurrentMode() const;

    // Handlers, named after their control and event.
    void FillFileList();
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
    void PrintButtonClick();
    // The preview's page, or the PDF file the print dialog names (refused
    // over a log, written whole).
    void PrintPage(QPrinter* printer);
    void OptionsButtonClick();
    void RunDastrelClick();
    void cbCursorClick();
    void ctMarkerChange(double x, double y);
    void RangeLineDragged(int id, double value);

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

    LogFileList* FileList = nullptr;
    QListWidget* clbTrans = nullptr;
    TRChart* Chart = nullptr;

    QLabel* LbNextLB = nullptr;
    QLabel* lbNext = nullptr;
    QLabel* lbTranLow = nullptr;
    QLabel* lbTranHigh = nullptr;
    QLabel* lbTranDiff = nullptr;
    QLabel* lbStartTime = nullptr;
    QLabel* lbEndTime = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* cbZoomScroll = nullptr;
    QCheckBox* cbCursor = nullptr;
    QLabel* lbTranMarker = nullptr;
    QLabel* lbTimeMarker = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate(const QString& settingsDirectory, const QString& logDirectory);
    void FormShow();
    void RestoreWindowState();
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    QWidget* BuildLeftPanel();
    QWidget* BuildBottomPanel();
    std::vector<std::string> SelectedPaths() const;
    // Shows the counters of the selection in the current offset mode.
    void ShowSamples();
    void SyncSeriesList();
    void SeriesListItemChanged(QListWidgetItem* item);
    void ShowFailure(const QString& message);
    void ShowHelpPage();
    // Starts the program, or says why it could not.
    void StartCompanion(const CompanionProgram& program);

    std::shared_ptr<const LogSamples> samples_ = std::make_shared<LogSamples>();
    QString homeDirectory_;
    QString dataDirectory_;
    QSplitter* splitter_ = nullptr;
    QLabel* dataDirectoryLabel_ = nullptr;
    QString logExtension_ = QStringLiteral("tmd");
    bool shown_ = false;
    bool syncingSeriesList_ = false;
};

// Date-time text of the read-outs: short date and, unless midnight, long time.
QString DateTimeLabel(double dateTime);

} // namespace mirkal::viewer
