/*
 * Nests the flat outline entries into a tree by their levels and reads that tree back as a list, a
 * set of ids or a short label. One cursor, shared by the whole recursion, walks the entries once
 * from front to back.
 */
#include "studio/MindMapNode.h"

#include "base/Regex.h"

namespace qor {

std::vector<MindMapNode> MindMapNode::branches(int level, std::size_t& cursor,
                                               const std::vector<Outline::Node>& entries) {
    std::vector<MindMapNode> found;
    while (cursor < entries.size()) {
        const Outline::Node& entry = entries[cursor];
        // This entry belongs to a caller further up, so the cursor stays on it. With levels 1, 2,
        // 2, 1 the first node takes both 2s and the last 1 becomes its sibling.
        if (entry.level <= level) break;
        const auto position = static_cast<std::int64_t>(cursor);
        ++cursor;
        std::vector<MindMapNode> children = branches(entry.level, cursor, entries);
        found.push_back({position, entry.text, entry.parent, std::move(children)});
    }
    return found;
}

MindMapNode mindMapRoot(const std::string& content, const std::string& title) {
    std::size_t cursor = 0;
    std::vector<MindMapNode> top = MindMapNode::branches(0, cursor, Outline::nodes(content));
    if (top.size() == 1) return std::move(top.front());
    // An empty outline also ends here, as a titled root without children.
    return {-1, title, std::nullopt, std::move(top)};
}

namespace {

void collect(const MindMapNode& node, std::vector<const MindMapNode*>& into) {
    into.push_back(&node);
    for (const MindMapNode& child : node.children) collect(child, into);
}

} // namespace

// The pointers lead into the given tree, so it must outlive them unchanged.
std::vector<const MindMapNode*> MindMapNode::flattened(const MindMapNode& node) {
    std::vector<const MindMapNode*> all;
    collect(node, all);
    return all;
}

std::set<std::int64_t> MindMapNode::branchIDs(const MindMapNode& root) {
    std::set<std::int64_t> ids;
    for (const MindMapNode* node : flattened(root))
        if (!node->children.empty()) ids.insert(node->id);
    return ids;
}

std::string MindMapNode::headline(const std::string& text) {
    // "**Mileage:** 83,211 miles" becomes "**Mileage**"; a label with nothing after it does not
    // match and is returned as it is.
    static const Regex label(R"(^\*\*(.+?)\*\*:?\s+\S)");
    const UText16 whole = u16(text);
    const std::optional<RegexMatch> match = label.first(whole);
    if (!match || !match->took(1)) return text;
    std::string head = utf8(match->text(whole, 1));
    if (!head.empty() && head.back() == ':') head.pop_back();
    return "**" + head + "**";
}

} // namespace qor
