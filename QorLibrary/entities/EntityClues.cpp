/*
 * Builds lookup tables from an entity graph once, then answers from them why two names may be one.
 * A clue is the set of neighbours two names share, first among related names, then among senders,
 * put into a short sentence by listed.
 */
#include "entities/EntityClues.h"

#include <algorithm>
#include <vector>

namespace qor {

namespace {

TextSet shared(const std::unordered_map<std::string, TextSet>& sets, const std::string& one, const std::string& other) {
    const auto a = sets.find(one), b = sets.find(other);
    if (a == sets.end() || b == sets.end()) return {};
    TextSet both;
    // The two names themselves are left out, since neither can be the reason they are alike.
    for (const std::string& key : a->second)
        if (b->second.count(key) && key != one && key != other) both.insert(key);
    return both;
}

} // namespace

EntityClues::EntityClues(const EntityGraph& graph) {
    for (const EntityEdge& edge : graph.edges) {
        // Stored both ways, so the direction of an edge doesn't matter to a lookup.
        linked[edge.from].insert(edge.to);
        linked[edge.to].insert(edge.from);
    }
    for (const auto& [pair, documents] : graph.together)
        for (std::int64_t document : documents) {
            const auto sender = graph.senders.find(document);
            if (sender == graph.senders.end()) continue;
            // The sender must itself be one of the pair; the other name of the pair is then the
            // one printed on that sender's document.
            if (sender->second == pair.one) senders[pair.other].insert(sender->second);
            if (sender->second == pair.other) senders[pair.one].insert(sender->second);
        }
    for (const EntityItem& item : graph.items) names.emplace(item.id(), item.name);
}

std::optional<std::string> EntityClues::listed(const TextSet& keys) const {
    std::vector<std::string> found;
    // Keys without a name are neither shown nor counted in "more".
    for (const std::string& key : keys)
        if (auto name = names.find(key); name != names.end()) found.push_back(name->second);
    if (found.empty()) return std::nullopt;
    std::stable_sort(found.begin(), found.end(),
                     [](const std::string& a, const std::string& b) { return localizedStandardCompare(a, b) < 0; });
    if (found.size() == 1) return found.front();
    return found.front() + " and " + std::to_string(found.size() - 1) + " more";
}

std::optional<std::string> EntityClues::clue(const std::string& one, const std::string& other) const {
    if (auto names = listed(shared(linked, one, other))) return "Both linked to " + *names;
    if (auto names = listed(shared(senders, one, other))) return "Both on documents from " + *names;
    return std::nullopt;
}

} // namespace qor
