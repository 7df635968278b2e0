#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DBRecord.h"

namespace mirkal::config {

// 0 is "no node".
using NodeId = std::uint32_t;

struct TreeNode {
    NodeId id = 0;
    NodeId parent = 0;
    std::string caption;
    // Database nodes carry a record, server nodes none; that, not the level,
    // tells the two apart.
    std::optional<DBRecord> record;
    std::vector<NodeId> children;
};

// Orders captions when a level is sorted after a rename.
using CaptionLess = std::function<bool(const std::string&, const std::string&)>;

// The servers and their databases, in the order the user sees them. Nodes
// keep the order in which they were added; only a rename sorts a level.
class DatabaseTree {
public:
    NodeId AddServer(std::string caption);
    // The node's caption is the record's DatabaseName.
    NodeId AddDatabase(NodeId server, DBRecord record);
    // Removes the node with everything under it.
    void Remove(NodeId node);
    // A database takes the caption as DatabaseName; a server passes it to the
    // ServerName of its databases. Then the node's level is sorted.
    void Rename(NodeId node, std::string caption, const CaptionLess& less);

    // First server whose caption equals name, ASCII letters compared without
    // case; 0 when there is none.
    NodeId FindServerNode(std::string_view name) const;

    const std::vector<NodeId>& Servers() const { return roots_; }
    const TreeNode* Node(NodeId node) const;
    DBRecord* Record(NodeId node);
    const DBRecord* Record(NodeId node) const;
    bool IsDatabase(NodeId node) const { return Record(node) != nullptr; }
    // The node itself for a server, its parent for a database; 0 for none.
    NodeId ServerOf(NodeId node) const;
    // Each server followed by its databases.
    std::vector<NodeId> TreeOrder() const;
    std::vector<NodeId> DatabasesInOrder() const;

    // Enabled on this database, off on every other one.
    void EnableOnly(NodeId database);

private:
    std::vector<NodeId>& SiblingsOf(NodeId node);
    void Forget(NodeId node);

    std::map<NodeId, TreeNode> nodes_;
    std::vector<NodeId> roots_;
    NodeId nextId_ = 1;
};

} // namespace mirkal::config
