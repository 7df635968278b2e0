#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QWidget>

#include "LogDirectory.h"

class QComboBox;
class QLineEdit;
class QSettings;
class QListView;
class QToolButton;

namespace mirkal::viewer {

// Some of a directory's log names, as bytes: a name that is not UTF-8 still
// opens its file.
class LogFileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // rows index the catalog's names.
    void SetRows(std::shared_ptr<const LogCatalog> catalog, std::vector<std::size_t> rows);
    const std::string& Name(int row) const { return catalog_->names[rows_[std::size_t(row)]]; }
    std::size_t CatalogIndex(int row) const { return rows_[std::size_t(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The whole name, also as the tooltip of a name the list elides.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const LogCatalog> catalog_ = std::make_shared<LogCatalog>();
    std::vector<std::size_t> rows_;
};

// The logs at the left of the viewer: a chooser of the server and database, a
// filter of the names, quick choices of days and the list itself, in which
// several names can be selected. Each change of the selection is one
// selectedLogsChanged. A large directory is read on another thread, and the
// list follows files added to it.
class LogFileList : public QWidget {
    Q_OBJECT
public:
    explicit LogFileList(QWidget* parent = nullptr);

    // Shows the logs of the directory; the selection goes, without a signal.
    void Fill(const std::string& directory, const std::string& extension);
    // The selected names in list order, as stored on disk.
    std::vector<std::string> SelectedNames() const;
    // Selects exactly these names, without a signal: those not listed yet
    // (a file just written) once a reading of the directory lists them.
    void ShowSelected(const std::vector<std::string>& names);

    // What the list shows; empty while the directory is first read.
    const LogCatalog& Catalog() const { return *catalog_; }
    bool Reading() const { return reading_; }
    // The database whose files are listed; "" for all of them.
    void ChooseDatabase(const std::string& name);
    std::string ChosenDatabase() const;
    // Selects and loads those days of the chosen database.
    void SelectDays(DayRange range);
    void SetFilter(const QString& text);
    // The day count the quick choices count back from: today's, unless set.
    void SetToday(std::function<int()> today) { today_ = std::move(today); }

signals:
    void selectedLogsChanged();
    // A reading of the directory is shown.
    void listed();

private:
    enum class Keep { Nothing, Selection };
    void Read(Keep keep);
    void Show(LogCatalog catalog, Keep keep);
    void FillChooser();
    // The rows of the chosen database that pass the filter, the named ones
    // selected (and those awaited); says whether any of `selected` is no
    // longer selected.
    bool ShowRows(const std::vector<std::string>& selected, const std::vector<std::string>& awaited = {});
    // Selects the rows of these names; those not listed stay awaited.
    void SelectNames(const std::vector<std::string>& names);
    // Selects exactly those rows, quietly.
    void SelectRows(const std::vector<int>& rows);
    const LogDatabase* ListedDatabase() const;
    void ChooserActivated(int index);
    void SaveChoice();

    LogFileListModel model_;
    std::unique_ptr<QSettings> settings_;
    std::shared_ptr<const LogCatalog> catalog_ = std::make_shared<LogCatalog>();
    QComboBox* chooser_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QListView* view_ = nullptr;
    std::vector<QToolButton*> rangeButtons_;
    QFileSystemWatcher directoryWatcher_;
    QTimer rereadTimer_;

    std::string directory_, extension_; // as stored on disk
    std::string chosen_;
    std::optional<DayRange> lastRange_;
    std::vector<std::string> awaited_; // to be selected once listed (ShowSelected)
    std::function<int()> today_;
    unsigned readings_ = 0; // a reading that a later one overtook is dropped
    bool reading_ = false;
    bool shownOnce_ = false;
};

} // namespace mirkal::viewer
