/*
 * Presents a DatabaseTree as a one-column Qt item model. Each index's internal id is its NodeId,
 * and 0 stands for the invisible root whose children are the servers. A node's row is its position
 * in its parent's children vector, so no row or parent pointer is stored in an index. The mutators
 * wrap each tree change in the matching Qt begin/end notifications so attached views stay in step.
 * Rename also re-sorts the renamed node's level and moves persistent indexes to the new rows. data
 * serves the caption, plus a bold font, navy colour and screen-reader description for enabled
 * databases.
 */
#include "DatabaseTreeModel.h"

#include <algorithm>

#include <QCollator>
#include <QColor>
#include <QFont>

#include "EightBitText.h"

namespace mirkal::config {

// Only a reference is kept, so the tree must outlive the model, and edits made through the model
// are edits of the caller's tree.
DatabaseTreeModel::DatabaseTreeModel(DatabaseTree& tree, QObject* parent) : QAbstractItemModel(parent), tree_(tree) {}

void DatabaseTreeModel::Replace(DatabaseTree tree) {
    // A reset rather than row signals, since every node and NodeId may differ in the loaded tree
    // and all existing indexes become invalid.
    beginResetModel();
    tree_ = std::move(tree);
    endResetModel();
}

NodeId DatabaseTreeModel::AddServer(std::string caption) {
    // The row announced to views is one past the last server. Qt requires the announcement before
    // the tree changes.
    const int row = static_cast<int>(tree_.Servers().size());
    beginInsertRows({}, row, row);
    const NodeId id = tree_.AddServer(std::move(caption));
    endInsertRows();
    return id;
}

NodeId DatabaseTreeModel::AddDatabase(NodeId server, DBRecord record) {
    // The parent index and row are taken before the insert, while the tree still matches what
    // views know.
    const QModelIndex parent = IndexOf(server);
    const int row = static_cast<int>(ChildrenOf(server).size());
    beginInsertRows(parent, row, row);
    const NodeId id = tree_.AddDatabase(server, std::move(record));
    endInsertRows();
    return id;
}

void DatabaseTreeModel::Remove(NodeId node) {
    const QModelIndex index = IndexOf(node);
    // An unknown node gives an invalid index and nothing is removed.
    if (!index.isValid()) return;
    beginRemoveRows(index.parent(), index.row(), index.row());
    tree_.Remove(node);
    endRemoveRows();
}

void DatabaseTreeModel::Rename(NodeId node, const std::string& caption) {
    const TreeNode* n = tree_.Node(node);
    if (!n) return;
    const QPersistentModelIndex parent = IndexOf(n->parent);
    emit layoutAboutToBeChanged({parent}, QAbstractItemModel::VerticalSortHint);
    // Every persistent index is recorded before the sort, then rebuilt from its internal NodeId
    // afterwards, because ids survive the reorder and rows do not. With siblings A, B, C, renaming
    // B to Z moves it from row 1 to row 2, and a persistent index on it is moved to row 2.
    const QModelIndexList before = persistentIndexList();
    QCollator collator;
    tree_.Rename(node, caption, [&collator](const std::string& a, const std::string& b) {
        // Captions are stored as settings text, so each is converted before the collator compares
        // them in the locale's order.
        return collator.compare(FromSettingsText(a), FromSettingsText(b)) < 0;
    });
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) after << IndexOf(static_cast<NodeId>(index.internalId()));
    changePersistentIndexList(before, after);
    emit layoutChanged({parent}, QAbstractItemModel::VerticalSortHint);
    // Looked up after the sort, so the signal names the renamed node's new row.
    const QModelIndex renamed = IndexOf(node);
    emit dataChanged(renamed, renamed);
}

void DatabaseTreeModel::EnabledChanged() {
    for (NodeId server : tree_.Servers()) {
        const int count = static_cast<int>(ChildrenOf(server).size());
        // A server without databases is skipped, since its range would end at row -1.
        if (count == 0) continue;
        const QModelIndex parent = IndexOf(server);
        // Only the roles that depend on the enabled flag are announced.
        emit dataChanged(index(0, 0, parent), index(count - 1, 0, parent), {Qt::FontRole, Qt::ForegroundRole, Qt::AccessibleDescriptionRole});
    }
}

NodeId DatabaseTreeModel::NodeOf(const QModelIndex& index) const {
    // An invalid index maps to 0, the root.
    return index.isValid() ? static_cast<NodeId>(index.internalId()) : 0;
}

const std::vector<NodeId>& DatabaseTreeModel::ChildrenOf(NodeId node) const {
    if (node == 0) return tree_.Servers();
    // The node must exist; index and rowCount check this before calling.
    return tree_.Node(node)->children;
}

QModelIndex DatabaseTreeModel::IndexOf(NodeId node) const {
    const TreeNode* n = tree_.Node(node);
    if (!n) return {};
    const auto& siblings = ChildrenOf(n->parent);
    // A linear search of the siblings gives the row.
    const auto at = std::find(siblings.begin(), siblings.end(), node);
    return createIndex(static_cast<int>(at - siblings.begin()), 0, static_cast<quintptr>(node));
}

QModelIndex DatabaseTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // Rejects other columns, negative rows and parents whose node is no longer in the tree.
    if (column != 0 || row < 0 || (parent.isValid() && !tree_.Node(NodeOf(parent)))) return {};
    const auto& children = ChildrenOf(NodeOf(parent));
    if (row >= static_cast<int>(children.size())) return {};
    return createIndex(row, 0, static_cast<quintptr>(children[static_cast<std::size_t>(row)]));
}

QModelIndex DatabaseTreeModel::parent(const QModelIndex& child) const {
    const TreeNode* n = tree_.Node(NodeOf(child));
    return n ? IndexOf(n->parent) : QModelIndex();
}

int DatabaseTreeModel::rowCount(const QModelIndex& parent) const {
    // By Qt convention only column 0 has children.
    if (parent.column() > 0) return 0;
    if (parent.isValid() && !tree_.Node(NodeOf(parent))) return 0;
    return static_cast<int>(ChildrenOf(NodeOf(parent)).size());
}

int DatabaseTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant DatabaseTreeModel::data(const QModelIndex& index, int role) const {
    const TreeNode* n = tree_.Node(NodeOf(index));
    if (!n) return {};
    // Only nodes with a record, the databases, can count as enabled.
    const bool enabled = n->record && n->record->Enabled;
    // The collector attaches a database without a server name locally by path.
    if (role == Qt::DisplayRole && !n->record && n->caption.empty()) return QStringLiteral("(local)");
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    // Two databases of one directory differ only at the end of the path,
    // which a narrow tree cuts off.
    case Qt::ToolTipRole: return FromSettingsText(n->caption);
    case Qt::FontRole: {
        // An empty value leaves the view's own font.
        if (!enabled) return {};
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    // What the bold type says, for a screen reader.
    case Qt::AccessibleDescriptionRole: return enabled ? QVariant(QString(kEnabledDatabaseDescription)) : QVariant();
    // Navy unless selected: a view draws the selection in its own colours.
    case Qt::ForegroundRole: return enabled ? QVariant(QColor(0, 0, 128)) : QVariant();
    default: return {};
    }
}

bool DatabaseTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only edits go through, and they pass through Rename so the level is re-sorted.
    if (role != Qt::EditRole || !tree_.Node(NodeOf(index))) return false;
    Rename(NodeOf(index), ToSettingsText(value.toString()));
    return true;
}

Qt::ItemFlags DatabaseTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Servers and databases alike can be renamed in place.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

} // namespace mirkal::config
