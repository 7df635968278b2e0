#pragma once
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QListView>

namespace mirkal::viewer {

// The log names of the data directory, as bytes: a name that is not UTF-8
// still opens its file.
class LogFileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void SetNames(std::vector<std::string> names);
    const std::string& Name(int row) const { return names_[std::size_t(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The whole name, also as the tooltip of a name the list elides.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<std::string> names_;
};

// The list of logs at the left of the viewer: several can be selected, each
// change of the selection is one selectionChanged.
class LogFileList : public QListView {
    Q_OBJECT
public:
    explicit LogFileList(QWidget* parent = nullptr);

    // Shows the logs of the directory; the selection goes, without a signal.
    void Fill(const QString& directory, const QString& extension);
    // The selected names in list order, as stored on disk.
    std::vector<std::string> SelectedNames() const;

signals:
    void selectedLogsChanged();

private:
    LogFileListModel model_;
};

} // namespace mirkal::viewer
