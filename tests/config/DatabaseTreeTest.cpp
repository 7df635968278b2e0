/*
 * Checks DatabaseTree's two-level structure of servers holding databases. It covers walk order,
 * server lookup by name, renames that update records and re-sort one level, removal, and enabling
 * a single database.
 */
#include <gtest/gtest.h>

#include "ConfigurationStore.h"
#include "DatabaseTree.h"

using namespace mirkal::config;

namespace {

// Two servers: alpha holds "one" and "two"; beta holds "three".
struct Fixture {
    DatabaseTree tree;
    NodeId alpha, beta, one, two, three;
    Fixture() {
        alpha = tree.AddServer("alpha");
        beta = tree.AddServer("beta");
        one = tree.AddDatabase(alpha, NewDatabaseRecord("one", "alpha", 0, 0, ""));
        two = tree.AddDatabase(alpha, NewDatabaseRecord("two", "alpha", 0, 0, ""));
        three = tree.AddDatabase(beta, NewDatabaseRecord("three", "beta", 0, 0, ""));
    }
};

// Plain byte-order comparison handed to Rename for sorting.
bool Less(const std::string& a, const std::string& b) { return a < b; }

} // namespace

TEST(DatabaseTree, KeepsInsertionOrderAndWalksServersThenTheirDatabases) {
    Fixture f;
    const NodeId four = f.tree.AddDatabase(f.alpha, NewDatabaseRecord("a-four", "alpha", 0, 0, ""));
    // Servers come first, each followed by its databases in insertion order, so the late "a-four"
    // still follows "two".
    EXPECT_EQ(f.tree.TreeOrder(), (std::vector<NodeId>{f.alpha, f.one, f.two, four, f.beta, f.three}));
    EXPECT_EQ(f.tree.ServerOf(f.three), f.beta);
    // The server of a server is itself, and node 0 maps to 0.
    EXPECT_EQ(f.tree.ServerOf(f.beta), f.beta);
    EXPECT_EQ(f.tree.ServerOf(0), 0u);
}

TEST(DatabaseTree, FindServerNodeComparesAsciiCaseOnlyAndSkipsDatabases) {
    Fixture f;
    // A server named like a database; lookup must return the server, not database "one".
    const NodeId sameNameAsDatabase = f.tree.AddServer("one");
    EXPECT_EQ(f.tree.FindServerNode("ALPHA"), f.alpha);
    EXPECT_EQ(f.tree.FindServerNode("one"), sameNameAsDatabase);
    EXPECT_EQ(f.tree.FindServerNode("gamma"), 0u);
    const NodeId accented = f.tree.AddServer("\xC3\xA9t\xC3\xA9");  // "été"
    EXPECT_EQ(f.tree.FindServerNode("\xC3\xA9T\xC3\xA9"), accented);
    EXPECT_EQ(f.tree.FindServerNode("\xC3\x89T\xC3\x89"), 0u) << "non-ASCII case differs";
}

TEST(DatabaseTree, RenameUpdatesRecordsAndSortsOnlyThatLevel) {
    Fixture f;
    // The new server name is written into each of its records, and servers re-sort to beta, zulu.
    f.tree.Rename(f.alpha, "zulu", Less);
    EXPECT_EQ(f.tree.Record(f.one)->ServerName, "zulu");
    EXPECT_EQ(f.tree.Record(f.two)->ServerName, "zulu");
    EXPECT_EQ(f.tree.Record(f.three)->ServerName, "beta");
    EXPECT_EQ(f.tree.Servers(), (std::vector<NodeId>{f.beta, f.alpha}));

    // The database's server name stays, and only alpha's children re-sort, "two" before "z-last".
    f.tree.Rename(f.one, "z-last", Less);
    EXPECT_EQ(f.tree.Record(f.one)->DatabaseName, "z-last");
    EXPECT_EQ(f.tree.Record(f.one)->ServerName, "zulu");
    EXPECT_EQ(f.tree.Node(f.alpha)->children, (std::vector<NodeId>{f.two, f.one}));
}

TEST(DatabaseTree, RemovingAServerTakesItsDatabases) {
    Fixture f;
    // A removed server's databases leave both the walk and the records.
    f.tree.Remove(f.alpha);
    EXPECT_EQ(f.tree.TreeOrder(), (std::vector<NodeId>{f.beta, f.three}));
    EXPECT_EQ(f.tree.Record(f.one), nullptr);
    // A server whose last database is removed stays, with no children.
    f.tree.Remove(f.three);
    EXPECT_TRUE(f.tree.Node(f.beta)->children.empty());
}

TEST(DatabaseTree, EnableOnlyClearsEveryOtherDatabase) {
    Fixture f;
    f.tree.Record(f.one)->Enabled = true;
    f.tree.Record(f.three)->Enabled = true;
    f.tree.EnableOnly(f.two);
    EXPECT_FALSE(f.tree.Record(f.one)->Enabled);
    EXPECT_TRUE(f.tree.Record(f.two)->Enabled);
    EXPECT_FALSE(f.tree.Record(f.three)->Enabled);
}
