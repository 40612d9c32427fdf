#pragma once

// The tree of a mind map, nested from its outline. A node's id is its entry's position in the
// outline list (-1 for a root made up from the title), so ids hold only while the text is unchanged.

#include "studio/Outline.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {

struct MindMapNode {
    std::int64_t id = -1;
    std::string text;
    std::optional<std::string> parent;
    std::vector<MindMapNode> children;
    bool operator==(const MindMapNode&) const = default;

    // The nodes that begin at cursor and stand above level; moves cursor past what they take.
    static std::vector<MindMapNode> branches(int level, std::size_t& cursor, const std::vector<Outline::Node>& entries);
    // The node, then everything below it, depth first.
    static std::vector<const MindMapNode*> flattened(const MindMapNode& node);
    static std::set<std::int64_t> branchIDs(const MindMapNode& root);
    // A box's text while unselected: its leading bold label alone when a text follows it.
    static std::string headline(const std::string& text);
};

// The one top node of the content's outline, or a root titled by the item over all top nodes.
MindMapNode mindMapRoot(const std::string& content, const std::string& title);

} // namespace qor
