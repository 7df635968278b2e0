/*
 * Keeps servers and databases as nodes in one map keyed by id, while their order lives in the
 * roots list and in each node's children list. Ids come from a counter that only grows, so an id
 * removed by Remove is not handed out again and 0 stays free for "no node". Adding appends to the
 * end of a level, and Rename is the only call that re-sorts one. TreeOrder walks roots and
 * children depth first to give the order the user sees.
 */
#include "DatabaseTree.h"

#include <algorithm>

#include "common/ProfileFile.h"

namespace mirkal::config {

NodeId DatabaseTree::AddServer(std::string caption) {
    const NodeId id = nextId_++;
    nodes_[id] = TreeNode{id, 0, std::move(caption), std::nullopt, {}};
    roots_.push_back(id);
    return id;
}

NodeId DatabaseTree::AddDatabase(NodeId server, DBRecord record) {
    auto parent = nodes_.find(server);
    // An unknown server gives 0 and adds nothing.
    if (parent == nodes_.end()) return 0;
    const NodeId id = nextId_++;
    std::string caption = record.DatabaseName;
    nodes_[id] = TreeNode{id, server, std::move(caption), std::move(record), {}};
    parent->second.children.push_back(id);
    return id;
}

std::vector<NodeId>& DatabaseTree::SiblingsOf(NodeId node) {
    const NodeId parent = nodes_.at(node).parent;
    // Parent 0 marks a server, whose level is the roots list.
    return parent == 0 ? roots_ : nodes_.at(parent).children;
}

void DatabaseTree::Forget(NodeId node) {
    auto it = nodes_.find(node);
    if (it == nodes_.end()) return;
    // Erases the whole subtree depth first; Remove has already unlinked the node from its level,
    // so nothing still points at the erased ids.
    for (NodeId child : it->second.children) Forget(child);
    nodes_.erase(node);
}

void DatabaseTree::Remove(NodeId node) {
    if (!nodes_.count(node)) return;
    auto& siblings = SiblingsOf(node);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
    Forget(node);
}

void DatabaseTree::Rename(NodeId node, std::string caption, const CaptionLess& less) {
    auto it = nodes_.find(node);
    if (it == nodes_.end()) return;
    TreeNode& n = it->second;
    n.caption = caption;
    if (n.record) {
        n.record->DatabaseName = caption;
    } else {
        // A server's new caption becomes the ServerName of each of its databases, so their records
        // stay consistent with the server node.
        for (NodeId child : n.children)
            if (auto* record = Record(child)) record->ServerName = caption;
    }
    auto& siblings = SiblingsOf(node);
    // stable_sort keeps nodes whose captions compare equal in their current order.
    std::stable_sort(siblings.begin(), siblings.end(),
                     [&](NodeId a, NodeId b) { return less(nodes_.at(a).caption, nodes_.at(b).caption); });
}

NodeId DatabaseTree::FindServerNode(std::string_view name) const {
    for (NodeId id : TreeOrder()) {
        const TreeNode& n = nodes_.at(id);
        // Only servers are matched, and walking in display order makes the first visible match
        // win.
        if (!n.record && EqualsIgnoreAsciiCase(n.caption, name)) return id;
    }
    return 0;
}

const TreeNode* DatabaseTree::Node(NodeId node) const {
    auto it = nodes_.find(node);
    return it == nodes_.end() ? nullptr : &it->second;
}

DBRecord* DatabaseTree::Record(NodeId node) {
    auto it = nodes_.find(node);
    return it == nodes_.end() || !it->second.record ? nullptr : &*it->second.record;
}

const DBRecord* DatabaseTree::Record(NodeId node) const {
    auto it = nodes_.find(node);
    return it == nodes_.end() || !it->second.record ? nullptr : &*it->second.record;
}

NodeId DatabaseTree::ServerOf(NodeId node) const {
    const TreeNode* n = Node(node);
    if (!n) return 0;
    return n->parent == 0 ? node : n->parent;
}

std::vector<NodeId> DatabaseTree::TreeOrder() const {
    std::vector<NodeId> order;
    std::function<void(NodeId)> walk = [&](NodeId id) {
        order.push_back(id);
        for (NodeId child : nodes_.at(id).children) walk(child);
    };
    for (NodeId root : roots_) walk(root);
    return order;
}

std::vector<NodeId> DatabaseTree::DatabasesInOrder() const {
    std::vector<NodeId> result;
    for (NodeId id : TreeOrder())
        if (IsDatabase(id)) result.push_back(id);
    return result;
}

void DatabaseTree::EnableOnly(NodeId database) {
    for (auto& [id, n] : nodes_)
        if (n.record) n.record->Enabled = (id == database);
}

} // namespace mirkal::config
