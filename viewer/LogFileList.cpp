#include "LogFileList.h"

#include <QFile>
#include <QSignalBlocker>
#include <QStringDecoder>

#include "LogDirectory.h"

namespace mirkal::viewer {

void LogFileListModel::SetNames(std::vector<std::string> names) {
    beginResetModel();
    names_ = std::move(names);
    endResetModel();
}

int LogFileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(names_.size());
}

QVariant LogFileListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    // Shown as Latin-1 when it is not UTF-8; the bytes stay as they are.
    const QByteArray name = QByteArray::fromStdString(Name(index.row()));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(name);
    return utf8.hasError() ? QString::fromLatin1(name) : text;
}

LogFileList::LogFileList(QWidget* parent) : QListView(parent), model_(this) {
    setModel(&model_);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideMiddle); // the date at the end stays visible
    setAccessibleName(QStringLiteral("Log files"));
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit selectedLogsChanged(); });
}

void LogFileList::Fill(const QString& directory, const QString& extension) {
    const QSignalBlocker quiet(this);
    model_.SetNames(LogFileNames(QFile::encodeName(directory).toStdString(), QFile::encodeName(extension).toStdString()));
}

std::vector<std::string> LogFileList::SelectedNames() const {
    std::vector<std::string> names;
    for (int row = 0; row < model_.rowCount(); ++row)
        if (selectionModel()->isRowSelected(row)) names.push_back(model_.Name(row));
    return names;
}

} // namespace mirkal::viewer
