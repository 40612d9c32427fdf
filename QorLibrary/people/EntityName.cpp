/*
 * Groups differently printed names under one root key. A name is first reduced to a key; the
 * resolver then joins keys by the stored merge decisions, held back by the separations, and picks
 * a display name for each group. All of this happens once in the constructor, and the lookups
 * afterwards only read the finished maps. Text order (TextLess) decides which key becomes a root,
 * so pairs and maps have to use that same order throughout.
 */
#include "people/EntityName.h"

#include "base/Regex.h"
#include "database/SQLConnection.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace qor {

namespace {

bool isPunctuation(char16_t c) { return c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?'; }

UText16 trimmedOfPunctuation(const UText16& word) {
    int32_t start = 0, end = word.length();
    while (start < end && isPunctuation(word.charAt(start))) ++start;
    while (end > start && isPunctuation(word.charAt(end - 1))) --end;
    return slice(word, start, end);
}

std::vector<UText16> whiteSpaceWords(const UText16& text) {
    return runsOf(text, [](UChar32 c) { return !u_isUWhiteSpace(c); });
}

// Expects a lower-cased word already trimmed of outer punctuation. "L.L.C." arrives as "l.l.c",
// which is why that form is listed with its inner dots.
bool isSuffix(const std::string& word) {
    static const std::unordered_set<std::string> suffixes{"inc",         "incorporated", "llc", "l.l.c",   "co", "corp",
                                                          "corporation", "company",      "ltd", "limited", "plc"};
    return suffixes.count(word) > 0;
}

bool isArticle(const std::string& word) { return word == "the" || word == "a" || word == "an"; }

// Steps by code point, so a character made of two UTF-16 units is tested whole. The numeric type
// also covers characters such as "½", not just decimal digits.
bool hasNumeric(const UText16& word) {
    for (int32_t i = 0; i < word.length(); i = word.moveIndex32(i, 1))
        if (u_getIntPropertyValue(word.char32At(i), UCHAR_NUMERIC_TYPE) != U_NT_NONE) return true;
    return false;
}

// Works backwards from the last word. "The Home Depot, Inc." loses "inc.", then "depot," is
// trimmed, giving "the home depot". "The Limited" keeps its last word because only an article
// stands before it, and a lone "Co" stays as well. Punctuation on earlier words is kept: "Smith,
// Jones Ltd" becomes "smith, jones".
UText16 keyOf(const UText16& text) {
    std::vector<UText16> words = whiteSpaceWords(lowered(text));
    while (!words.empty()) {
        const UText16 last = trimmedOfPunctuation(words.back());
        const bool suffixAfterName =
            isSuffix(utf8(last)) && std::any_of(words.begin(), words.end() - 1, [](const UText16& w) {
                return !isArticle(utf8(trimmedOfPunctuation(w)));
            });
        if (!last.isEmpty() && !suffixAfterName) {
            words.back() = last;
            break;
        }
        words.pop_back();
    }
    UText16 joined;
    for (std::size_t i = 0; i < words.size(); ++i) joined.append(i ? u" " : u"").append(words[i]);
    return joined;
}

// A key that is missing from the map counts as its own root. The walk ends because rootsOf links a
// larger root to a smaller one, so no cycle can form.
std::string rootIn(const TextMap& parents, const std::string& name) {
    std::string current = name;
    for (auto it = parents.find(current); it != parents.end() && it->second != current; it = parents.find(current))
        current = it->second;
    return current;
}

// Being a set, the result has one element when both names already share a group, and otherwise
// holds the smaller root first.
std::set<std::string, TextLess> rootPair(const TextMap& parents, const EntityDecision& decision) {
    return {rootIn(parents, decision.first), rootIn(parents, decision.second)};
}

} // namespace

std::string EntityName::key(std::string_view name) { return utf8(keyOf(u16(name))); }

std::string EntityName::looseKey(std::string_view name) {
    UText16 kept;
    for (const UText16& word : whiteSpaceWords(u16(name)))
        if (!hasNumeric(word)) kept.append(kept.isEmpty() ? u"" : u" ").append(word);
    return utf8(keyOf(kept));
}

EntityDecision EntityDecision::ordered(const std::string& a, const std::string& b, bool merged) {
    if (TextLess{}(b, a)) return {b, a, merged};
    return {a, b, merged};
}

TextMap EntityResolver::rootsOf(const std::vector<std::string>& keys, const std::vector<EntityDecision>& decisions) {
    std::vector<const EntityDecision*> merges, separations;
    for (const EntityDecision& d : decisions) (d.merged ? merges : separations).push_back(&d);
    TextMap parents;
    for (const std::string& key : keys) parents.emplace(key, key);
    for (const EntityDecision* merge : merges) {
        parents.emplace(merge->first, merge->first);
        parents.emplace(merge->second, merge->second);
    }
    // Decisions come newest first, so the reverse walk applies the oldest merge first.
    for (auto it = merges.rbegin(); it != merges.rend(); ++it) {
        const auto pair = rootPair(parents, **it);
        if (pair.size() < 2) continue;
        // Separations are compared by the roots as they stand now, so they cover whole groups.
        // Merge a-b, then b-c, with a and c kept apart: after the first merge b has root a, the
        // second pair is {a, c}, and c stays alone. A separation counts whether it is older or
        // newer than the merge.
        const bool separated = std::any_of(separations.begin(), separations.end(),
                                           [&](const EntityDecision* s) { return rootPair(parents, *s) == pair; });
        if (separated) continue;
        // Pointing the larger root at the smaller keeps the smallest key of a group as its root.
        parents[*pair.rbegin()] = *pair.begin();
    }
    TextMap roots;
    for (const auto& entry : parents) roots.emplace(entry.first, rootIn(parents, entry.first));
    return roots;
}

namespace {

struct Member {
    std::string key;
    std::int64_t count = 0;
    std::optional<std::string> name;
};

using Texts = std::map<std::string, std::int64_t, TextLess>;

Member memberOf(const std::string& key, const std::map<std::string, Texts, TextLess>& byKey) {
    Member member{key, 0, std::nullopt};
    const auto texts = byKey.find(key);
    if (texts == byKey.end()) return member;
    // Starts below zero so that a text with a count of 0 can still supply the name.
    std::int64_t best = -1;
    for (const auto& [text, count] : texts->second) {
        member.count += count;
        // Texts come in text order, so on a tie the smaller one stays.
        if (count <= best) continue;
        best = count;
        member.name = text;
    }
    return member;
}

// Confirmed names are searched across the whole group before any printed text is considered, so a
// confirmed name on a rarely printed key beats the most printed spelling. The sort by count
// decides between several candidates of the same sort.
std::optional<std::string> groupName(std::vector<Member> members, const TextMap& confirmed) {
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        if (a.count != b.count) return a.count > b.count;
        return localizedStandardCompare(a.name.value_or(a.key), b.name.value_or(b.key)) < 0;
    });
    for (const Member& m : members)
        if (auto it = confirmed.find(m.key); it != confirmed.end()) return it->second;
    for (const Member& m : members)
        if (m.name) return m.name;
    return std::nullopt;
}

} // namespace

EntityResolver::EntityResolver(const std::map<std::string, std::int64_t, TextLess>& counts,
                               const std::vector<EntityDecision>& decisions, const TextMap& confirmed) {
    std::map<std::string, Texts, TextLess> byKey;
    // "Acme Inc" printed 3 times and "ACME" twice share the key "acme", whose member then has
    // count 5 and the name "Acme Inc".
    for (const auto& [text, count] : counts) byKey[EntityName::key(text)][text] += count;
    std::vector<std::string> known;
    for (const auto& entry : byKey) known.push_back(entry.first);
    // Confirmed keys join even if no text was printed for them. A key known from both sources does
    // no harm, since rootsOf ignores repeats.
    for (const auto& entry : confirmed) known.push_back(entry.first);
    roots = rootsOf(known, decisions);
    std::map<std::string, std::vector<Member>, TextLess> groups;
    for (const auto& [key, root] : roots) groups[root].push_back(memberOf(key, byKey));
    for (const auto& [root, members] : groups) {
        // A group known only from merge decisions has no name and gets no entry here, which makes
        // nameFor fall back to the trimmed input.
        if (auto name = groupName(members, confirmed)) names.emplace(root, *name);
        std::set<std::string, TextLess> texts;
        for (const Member& m : members)
            if (auto found = byKey.find(m.key); found != byKey.end())
                for (const auto& entry : found->second) texts.insert(entry.first);
        printed.emplace(root, std::vector<std::string>(texts.begin(), texts.end()));
    }
}

// The exact key goes first, so a name whose number matters keeps its own group. Only then are
// words with numbers left out: "Shell 1234" finds "shell" if that key is known. An unknown name is
// answered with its own key.
std::string EntityResolver::rootOf(std::string_view name) const {
    const std::string key = EntityName::key(name);
    if (auto it = roots.find(key); it != roots.end()) return it->second;
    if (auto it = roots.find(EntityName::looseKey(name)); it != roots.end()) return it->second;
    return key;
}

// Takes a finished key, not a printed name. Any key of the group will do, not just its root.
std::optional<std::string> EntityResolver::nameForKey(const std::string& key) const {
    const auto root = roots.find(key);
    const auto it = names.find(root == roots.end() ? key : root->second);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

std::string EntityResolver::nameFor(std::string_view name) const {
    if (auto found = nameForKey(rootOf(name))) return *found;
    return utf8(trimmed(u16(name)));
}

std::vector<std::string> EntityResolver::namesFor(std::string_view name) const {
    const auto it = printed.find(rootOf(name));
    return it == printed.end() ? std::vector<std::string>{} : it->second;
}

std::vector<EntityDecision> storedEntityDecisions(const SQLConnection& c) {
    std::vector<EntityDecision> decisions;
    // rootsOf depends on this newest-first order.
    for (const SQLRow& row : c.query("SELECT first, second, merged FROM entity_decisions ORDER BY seq DESC")) {
        EntityDecision d{row[0].textValue().value_or(""), row[1].textValue().value_or(""), row[2].intValue() == 1};
        // Restores the order EntityDecision requires under TextLess, whichever way round the row
        // holds the pair.
        if (TextLess{}(d.second, d.first)) std::swap(d.first, d.second);
        decisions.push_back(std::move(d));
    }
    return decisions;
}

} // namespace qor
