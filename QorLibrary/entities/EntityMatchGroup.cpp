/*
 * Turns scored pairs of names into groups that may each be one, and a choice made within a group
 * into merge decisions. groups joins the pairs strongest first in a union-find whose sets carry
 * the keys of their items, so that a keep-separate decision can block a join. mergeOrder puts the
 * picked members in order with the kept one in front, and mergeDecisions ties the others to that
 * front one.
 */
#include "entities/EntityMatch.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace qor {

// Sorting first makes the id depend on who the members are, not on the order they are listed in.
std::string EntityMatchGroup::id() const {
    std::vector<std::string> ids;
    for (const EntityItem& member : members) ids.push_back(member.id());
    std::sort(ids.begin(), ids.end(), TextLess{});
    std::string joined;
    for (const std::string& id : ids) joined += (joined.empty() ? "" : "\n") + id;
    return joined;
}

double EntityMatchGroup::topScore() const {
    double top = 0;
    for (const EntitySuggestion& pair : pairs) top = std::max(top, pair.score);
    return top;
}

namespace EntityMatch {

namespace {

// Only a root's entry in members is current: once a set is absorbed, its old entry stays behind
// unread. enter must come before join, or the set has no keys to check against separate.
struct UnionFind {
    std::unordered_map<std::string, std::string> parent;
    std::unordered_map<std::string, TextSet> members;
    const std::vector<std::pair<std::string, std::string>>& separate;

    std::string root(const std::string& x) {
        std::string at = x;
        for (auto up = parent.find(at); up != parent.end() && up->second != at; up = parent.find(at)) at = up->second;
        parent[x] = at;
        return at;
    }

    bool join(const std::string& a, const std::string& b) {
        const std::string ra = root(a), rb = root(b);
        if (ra == rb) return true;
        TextSet& A = members[ra];
        const TextSet B = members[rb];
        // A decision may name any key held by either side, so both directions are tested over the
        // whole sets. Sets only grow, so a refused pair cannot be joined later by another route.
        for (const auto& [x, y] : separate)
            if ((A.count(x) && B.count(y)) || (A.count(y) && B.count(x))) return false;
        parent[rb] = ra;
        A.insert(B.begin(), B.end());
        return true;
    }

    void enter(const EntityItem& item) {
        const std::string id = item.id();
        if (parent.count(id)) return;
        parent[id] = id;
        members[id] = item.keys;
    }
};

} // namespace

std::vector<EntityMatchGroup> groups(const std::vector<EntitySuggestion>& suggestions,
                                     const std::vector<EntityDecision>& decisions) {
    std::vector<std::pair<std::string, std::string>> separate;
    for (const EntityDecision& decision : decisions)
        if (!decision.merged) separate.emplace_back(decision.first, decision.second);
    UnionFind sets{{}, {}, separate};
    std::unordered_set<std::string> refused;

    std::vector<const EntitySuggestion*> strongest;
    for (const EntitySuggestion& suggestion : suggestions) strongest.push_back(&suggestion);
    // The stronger pair wins where a decision stands in the way. With A-B at 0.9, B-C at 0.7 and A
    // kept apart from C, A-B joins first and B-C is refused.
    std::stable_sort(strongest.begin(), strongest.end(),
                     [](const EntitySuggestion* a, const EntitySuggestion* b) { return a->score > b->score; });
    for (const EntitySuggestion* suggestion : strongest) {
        sets.enter(suggestion->one);
        sets.enter(suggestion->other);
        if (!sets.join(suggestion->one.id(), suggestion->other.id())) refused.insert(suggestion->id());
    }

    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<EntitySuggestion>> byKey;
    for (const EntitySuggestion& suggestion : suggestions) {
        const std::string pair = suggestion.id();
        // Roots are looked up after all joins, since an earlier root may have been absorbed by
        // then. A refused pair gets a group of its own, so its items can turn up in another group
        // too.
        const std::string key = refused.count(pair) ? "pair\n" + pair : sets.root(suggestion.one.id());
        auto& list = byKey[key];
        if (list.empty()) order.push_back(key);
        list.push_back(suggestion);
    }

    std::vector<EntityMatchGroup> made;
    for (const std::string& key : order) {
        EntityMatchGroup group{{}, std::move(byKey[key])};
        std::unordered_set<std::string> seen;
        for (const EntitySuggestion& pair : group.pairs)
            for (const EntityItem* item : {&pair.one, &pair.other})
                if (seen.insert(item->id()).second) group.members.push_back(*item);
        std::stable_sort(group.members.begin(), group.members.end(), EntityItem::inOrder);
        made.push_back(std::move(group));
    }
    return made;
}

std::vector<EntityItem> mergeOrder(const std::vector<EntityItem>& members, const TextSet& picked,
                                   const std::optional<std::string>& keep) {
    std::vector<EntityItem> order;
    for (const EntityItem& member : members)
        if (picked.count(member.id())) order.push_back(member);
    if (!keep) return order;
    const auto kept = std::find_if(order.begin(), order.end(), [&](const EntityItem& m) { return m.id() == *keep; });
    // Moves the kept member to the front and leaves the rest in order: A, B, C with C kept becomes
    // C, A, B.
    if (kept != order.end()) std::rotate(order.begin(), kept, kept + 1);
    return order;
}

std::vector<EntityDecision> mergeDecisions(const std::vector<EntityItem>& members, const TextSet& picked,
                                           const std::optional<std::string>& keep) {
    const std::vector<EntityItem> order = mergeOrder(members, picked, keep);
    std::vector<EntityDecision> decisions;
    // Fewer than two picked members give no decision; n members give n - 1.
    for (std::size_t i = 1; i < order.size(); ++i)
        decisions.push_back(EntityDecision::ordered(order.front().id(), order[i].id(), true));
    return decisions;
}

} // namespace EntityMatch

} // namespace qor
