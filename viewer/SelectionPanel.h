#pragma once
#include <array>
#include <string>
#include <vector>

#include <QWidget>

#include "ChartData.h"

class QListWidget;
class QListWidgetItem;

namespace mirkal::viewer {

class LogFileList;

// The selection part at the left of the window: the list of logs and the
// list of series with a check box each.
class SelectionPanel : public QWidget {
    Q_OBJECT
public:
    explicit SelectionPanel(QWidget* parent = nullptr);

    // Lists the logs of a directory; the selection goes, without a signal.
    void Fill(const std::string& directory, const std::string& extension);
    // The selected names in list order, as stored on disk.
    std::vector<std::string> SelectedNames() const;
    // Shows these names selected, without a signal (LogFileList::ShowSelected).
    void ShowSelectedNames(const std::vector<std::string>& names);
    // Ticks the series as shown, without a signal.
    void ShowSeries(const std::array<bool, kSeriesCount>& shown);
    // A log name's width, for the window's first layout.
    int PreferredListWidth() const;

signals:
    void selectionChanged();
    void seriesSwitched(std::size_t series, bool shown);
    void chooseDirectoryRequested();
    void refreshRequested();

private:
    LogFileList* FileList = nullptr;
    QListWidget* clbTrans = nullptr;
    bool syncing_ = false;
};

} // namespace mirkal::viewer
