/*
 * Counts the leaves of a PDF's page tree depth first, with a list of waiting nodes instead of
 * recursion, so nesting can't exhaust the call stack. The result holds a page count, a refusal
 * with its limit where one applies, or neither when the root is no node or qpdf throws.
 */
#include "QorPages/PageTree.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <new>
#include <set>
#include <vector>

namespace qor::PageTree {

namespace {

// As poppler tells them apart: a dictionary with kids is a node unless it calls itself a page.
bool isNode(QPDFObjectHandle& kid) {
    return kid.isDictionary() && kid.hasKey("/Kids") && !kid.getKey("/Type").isNameAndEquals("/Page");
}

Walked refused(PageFailure::Kind why, std::optional<std::int64_t> limit = std::nullopt) {
    PageFailure refusal{why};
    refusal.limit = limit;
    return {std::nullopt, refusal};
}

} // namespace

Walked walk(QPDF& pdf) {
    try {
        auto root = pdf.getRoot().getKey("/Pages");
        if (!isNode(root)) return {};
        struct Node {
            QPDFObjectHandle node;
            int level;
        };
        std::vector<Node> waiting{{root, 1}};
        // Holds indirect nodes only. A node reached twice is refused even when two parents merely
        // share it; direct nodes have no identity to compare, so the level and entry limits bound
        // them.
        std::set<QPDFObjGen> seen;
        if (root.isIndirect()) seen.insert(root.getObjGen());
        std::int64_t entries = 0;
        std::int64_t pages = 0;
        while (!waiting.empty()) {
            Node next = std::move(waiting.back());
            waiting.pop_back();
            auto kids = next.node.getKey("/Kids");
            if (!kids.isArray()) continue;
            const int count = kids.getArrayNItems();
            // Added before any kid is fetched, so an oversized array costs no visits; entries that
            // are no dictionaries count too.
            entries += count;
            if (entries > mostEntries) return refused(PageFailure::Kind::treeTooLarge, mostEntries);
            for (int i = 0; i < count; ++i) {
                auto kid = kids.getArrayItem(i);
                if (!kid.isDictionary()) continue;
                if (!isNode(kid)) {
                    // Pages skip the seen check: one listed twice counts as two.
                    ++pages;
                    continue;
                }
                if (kid.isIndirect() && !seen.insert(kid.getObjGen()).second)
                    return refused(PageFailure::Kind::treeLoops);
                // A node at the last level may still hold pages, but no further node.
                if (next.level >= mostLevels) return refused(PageFailure::Kind::treeTooDeep, mostLevels);
                waiting.push_back({kid, next.level + 1});
            }
        }
        return {pages, std::nullopt};
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // A tree qpdf can't read to its end is left to poppler, which reads what it can.
        return {};
    }
}

} // namespace qor::PageTree
