/*
 * Drives DatabaseTreeModel over a DatabaseTree while QAbstractItemModelTester checks each change.
 * It covers insertion order, sorting on rename or edit, persistent indexes following their node,
 * bold fonts for enabled databases, and the removal and wholesale replacement of the tree.
 */
#include <QAbstractItemModelTester>
#include <QFont>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "DatabaseTreeModel.h"

using namespace mirkal::config;

namespace {

// A bare record with only a name and enabled flag set.
DBRecord Database(const std::string& name, bool enabled = false) {
    DBRecord record;
    record.DatabaseName = name;
    record.Enabled = enabled;
    return record;
}

// Collects captions depth-first, indenting each child level by two spaces, so a whole tree
// compares as one list.
std::vector<std::string> Shown(const QAbstractItemModel& model, const QModelIndex& parent = {}) {
    std::vector<std::string> captions;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        captions.push_back(index.data().toString().toStdString());
        for (const auto& child : Shown(model, index)) captions.push_back("  " + child);
    }
    return captions;
}

} // namespace

// The model tester checks every change against Qt's model rules as it happens.
TEST(DatabaseTreeModel, FollowsEveryChangeOfTheTree) {
    DatabaseTree tree;
    DatabaseTreeModel model(tree);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Servers appear in the order added, beta before alpha, until a rename sorts the level.
    const NodeId beta = model.AddServer("beta");
    const NodeId alpha = model.AddServer("alpha");
    model.AddDatabase(beta, Database("b2.fdb"));
    const NodeId b1 = model.AddDatabase(beta, Database("b1.fdb", true));
    model.AddDatabase(alpha, Database("a.fdb"));
    EXPECT_EQ(Shown(model), (std::vector<std::string>{"beta", "  b2.fdb", "  b1.fdb", "alpha", "  a.fdb"}));

    // A rename sorts its level; an index kept by a view follows the node.
    const QPersistentModelIndex kept = model.IndexOf(b1);
    // Only the top level is re-sorted, alpha before zeta; beta's databases keep their order.
    model.Rename(beta, "zeta");
    EXPECT_EQ(Shown(model), (std::vector<std::string>{"alpha", "  a.fdb", "zeta", "  b2.fdb", "  b1.fdb"}));
    EXPECT_EQ(model.NodeOf(kept), b1);
    EXPECT_EQ(tree.Record(b1)->ServerName, "zeta");
    // Editing a database's caption renames it and sorts its level, so "a0.fdb" moves above
    // "b2.fdb" and the kept index follows it to row 0.
    ASSERT_TRUE(model.setData(model.IndexOf(b1), "a0.fdb", Qt::EditRole));
    EXPECT_EQ(Shown(model), (std::vector<std::string>{"alpha", "  a.fdb", "zeta", "  a0.fdb", "  b2.fdb"}));
    EXPECT_EQ(kept.row(), 0);

    // Enabled databases are bold; the model says so when flags change.
    EXPECT_TRUE(model.IndexOf(b1).data(Qt::FontRole).value<QFont>().bold());
    // A server row gives no font value at all.
    EXPECT_FALSE(model.IndexOf(alpha).data(Qt::FontRole).isValid());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    tree.EnableOnly(model.NodeOf(model.index(0, 0, model.IndexOf(alpha))));
    // The tree was changed directly, so the model is told afterwards to announce the new flags.
    model.EnabledChanged();
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_FALSE(model.IndexOf(b1).data(Qt::FontRole).isValid());

    // Top-level row 1 is now zeta, so removing it takes zeta and both of its databases.
    model.Remove(model.NodeOf(model.index(1, 0)));
    EXPECT_EQ(Shown(model), (std::vector<std::string>{"alpha", "  a.fdb"}));
    DatabaseTree loaded;
    loaded.AddDatabase(loaded.AddServer("host"), Database("x.fdb"));
    model.Replace(std::move(loaded));
    EXPECT_EQ(Shown(model), (std::vector<std::string>{"host", "  x.fdb"}));
}
