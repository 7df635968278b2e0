#pragma once
#include <string>

#include <QAbstractItemModel>

#include "DatabaseTree.h"

namespace mirkal::config {

// An enabled database shows in bold; this is how a screen reader says it.
inline constexpr const char* kEnabledDatabaseDescription = "enabled: the collector samples it";

// The servers and databases as a Qt item model over the window's
// DatabaseTree: one column, an index's internal id is its NodeId. Every
// change of the tree goes through here, so views hear of it.
class DatabaseTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit DatabaseTreeModel(DatabaseTree& tree, QObject* parent = nullptr);

    // A freshly loaded tree in place of the old one.
    void Replace(DatabaseTree tree);
    NodeId AddServer(std::string caption);
    NodeId AddDatabase(NodeId server, DBRecord record);
    // The node with everything under it.
    void Remove(NodeId node);
    // A new caption; the node's level is then sorted in the locale's order.
    void Rename(NodeId node, const std::string& caption);
    // Enabled flags changed somewhere: enabled databases are drawn in bold.
    void EnabledChanged();

    NodeId NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(NodeId node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const std::vector<NodeId>& ChildrenOf(NodeId node) const;

    DatabaseTree& tree_;
};

} // namespace mirkal::config
