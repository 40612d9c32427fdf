/*
 * Turns the model's JSON answer into a DocumentPeople, keeping a name only when checks against the
 * document's text and card let it through. The answer is first decoded strictly into plain
 * structs; then people, organizations and places are added in that order, and relations are
 * resolved last. A map from name keys to positions in the result ties the two stages together, so
 * names must be in place before relations are read. An answer that was cut off is first completed
 * with empty lists and then takes the same path.
 */
#include "reading/PeopleReply.h"

#include "reading/CardLines.h"
#include "reading/CardPrompt.h"
#include "reading/CardReply.h"
#include "base/ModelText.h"
#include "reading/JsonCutPoints.h"
#include "reading/NameWords.h"
#include "reading/PeoplePrompt.h"
#include "reading/PrintedName.h"
#include "base/Regex.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <tuple>

namespace qor::PeopleReply {

using NameWords::DocumentWords;
using NameWords::documentWords;
using NameWords::isPrinted;
using NameWords::runsTogetherIn;
using PeoplePrompt::predicates;

namespace {

using json = nlohmann::json;
using CardPrompt::ReplyDecodingError;

struct Named {
    std::string name;
    std::optional<std::string> role;
};

struct Link {
    std::string subject;
    std::string predicate;
    std::string object;
};

struct Reply {
    std::vector<Named> people;
    std::vector<Named> organizations;
    std::vector<Named> places;
    std::vector<Link> relations;
};

// Being noreturn lets callers test a value and then use it on the next line without an else. The
// path tells where the answer failed, as in "people[2].name is missing".
[[noreturn]] void unfit(const std::string& path, const char* what) {
    throw ReplyDecodingError("The model's answer doesn't fit the people form: " + path + " " + what + ".");
}

// A null counts as missing. The reference points into the parsed answer, so it must not outlive
// that value.
const json& member(const json& object, const std::string& path, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) unfit(path + "." + key, "is missing");
    return *found;
}

std::string text(const json& object, const std::string& path, const char* key) {
    const json& value = member(object, path, key);
    if (!value.is_string()) unfit(path + "." + key, "is not a text");
    return value.get<std::string>();
}

const json& list(const json& object, const char* key) {
    const json& value = member(object, "", key);
    if (!value.is_array()) unfit(key, "is not a list");
    return value;
}

// One entry that doesn't fit makes the whole answer fail; none is skipped. T has to be named by
// the caller, since it can't be deduced from the arguments.
template <class T, class Read>
std::vector<T> entries(const json& object, const char* key, Read read) {
    std::vector<T> out;
    const json& values = list(object, key);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string path = std::string(key) + "[" + std::to_string(i) + "]";
        if (!values[i].is_object()) unfit(path, "is not an object");
        out.push_back(read(values[i], path));
    }
    return out;
}

// Looser than the schema about the role: a missing one is read like null. A role of another type,
// such as a number, still throws.
Named named(const json& value, const std::string& path) {
    Named out{text(value, path, "name"), std::nullopt};
    const auto role = value.find("role");
    if (role == value.end() || role->is_null()) return out;
    if (!role->is_string()) unfit(path + ".role", "is not a text");
    out.role = role->get<std::string>();
    return out;
}

// The predicate is taken as it stands; people() later passes over a relation whose predicate it
// doesn't know.
Link link(const json& value, const std::string& path) {
    return {text(value, path, "subject"), text(value, path, "predicate"), text(value, path, "object")};
}

// Parse errors are rethrown as ReplyDecodingError, so bad syntax and a wrong form reach the caller
// as the same type. All four lists must be present, even if empty.
Reply decoded(std::string_view reply) {
    json value;
    try {
        value = json::parse(reply);
    } catch (const json::exception&) {
        throw ReplyDecodingError("The model's answer is not valid JSON.");
    }
    if (!value.is_object()) unfit("the answer", "is not an object");
    return {entries<Named>(value, "people", named), entries<Named>(value, "organizations", named),
            entries<Named>(value, "places", named), entries<Link>(value, "relations", link)};
}

std::string trimmedText(const std::string& text) { return CardLines::trimmedText(text).value_or(std::string()); }

} // namespace

// Compared with a name's whole key, so "Grandpa" alone is refused while a longer name containing
// the word is not. New words must be written as plainNameKey writes them.
const std::set<std::string>& familyWords() {
    static const std::set<std::string> words{"mom",     "mum",     "mother",      "dad",         "father",
                                             "grandma", "grandpa", "grandmother", "grandfather", "aunt",
                                             "uncle",   "son",     "daughter"};
    return words;
}

DocumentPeople people(std::string_view reply, const std::string& text, const std::string& issuer,
                      const std::optional<DocumentCard>& card) {
    const Reply decodedReply = decoded(reply);
    const DocumentWords document = documentWords(text);
    // Built when the first name reaches the goods check, then reused for the rest.
    std::optional<PrintedName::TableLines> table;
    // A statement's lines name who was paid and who paid: companies, and people only as those. A
    // document whose kind is not known may be one.
    const bool moneyLines = !card || CardPrompt::statementTypes().contains(card->type);
    // Without a card this is false for every name, and the account holder counts only when the
    // card has a statement.
    const auto reader = [&](const std::string& name) {
        const std::string key = DocumentPeople::plainNameKey(name);
        const auto is = [&](const std::optional<std::string>& named) {
            return named && DocumentPeople::plainNameKey(*named) == key;
        };
        return card && (is(card->recipient) || (card->statement && is(card->statement->accountHolder)));
    };
    const auto addressed = [&](const std::string& name) {
        static const std::set<std::string> titles{
            "mr",       "mrs",   "ms",     "miss", "mx",     "dr",       "dear", "frau", "herr", "geehrte",
            "geehrter", "liebe", "lieber", "mme",  "madame", "monsieur", "mlle", "cher", "chere"};
        const std::vector<std::string> words = NameWords::nameWords(name);
        // An empty word list would match at every position below, and so count as addressed
        // wherever a title stands.
        if (words.empty()) return false;
        // "Frau Aydin", "Mme Inès Dubois": the name itself begins with the title.
        if (PrintedName::titled(name)) return true;
        // Looks at every occurrence, since a name may stand without a title in one place and with
        // one in another. For "Aydin" in "Sehr geehrte Frau Aydin" the word just before is "frau",
        // so it matches.
        for (auto at = document.tokens.begin();
             (at = std::search(at, document.tokens.end(), words.begin(), words.end())) != document.tokens.end(); ++at)
            if (at != document.tokens.begin() && titles.contains(*(at - 1))) return true;
        return false;
    };
    // A card item is goods whatever its kind. Otherwise the name must stand only on priced lines
    // and make up at least half of their words. In "Transfer to Ana Cruz 40.00" the name is two of
    // four words, which would make it goods, but on money lines the "to" before it keeps the
    // person.
    const auto goods = [&](EntityKind kind, const std::string& name) {
        if (!table) table.emplace(text, card ? card->items : std::vector<CardItem>());
        if (table->isItem(name)) return true;
        if (kind == EntityKind::organization && moneyLines) return false;
        return kind == EntityKind::person && moneyLines ? table->onlyPricedUnpaid(name) : table->onlyPriced(name, true);
    };

    const std::string issuerKey = DocumentPeople::plainNameKey(issuer);
    DocumentPeople out;
    // Several keys may lead to one entry: the name as the model wrote it and the fuller name the
    // page prints. The positions stay right because names are only ever appended.
    std::map<std::string, std::int64_t> indexOfKey;
    std::optional<PrintedName::Page> lines;
    // The kind is taken by value because the checks below may change it.
    const auto add = [&](EntityKind kind, const Named& entry) {
        std::string name = trimmedText(entry.name);
        const std::string key = DocumentPeople::plainNameKey(name);
        // The first listing of a name wins. A name refused further down leaves no key behind, so a
        // later list may still offer it under another kind.
        if (key.empty() || indexOfKey.contains(key) || !isPrinted(name, document.words, document.tokens)) return;
        if (kind == EntityKind::person && familyWords().contains(key)) return;
        if (goods(kind, name) || PrintedName::onlyALabel(name, text)) return;
        // A small model reads a part of a printed name ("Energy" of "Northgrid Energy") and files a
        // company as a person: the page's whole name stands, and words that name no one are dropped.
        std::string wholeKey = key;
        // A label the page prints ("Due Date") or a trade word alone is no place either.
        if (kind == EntityKind::place && PrintedName::namesNoOne(name)) return;
        // The issuer, or a name with a company's words that is no address ("Stadtwerke Talheim"),
        // is an organisation and no place.
        if (kind == EntityKind::place &&
            (key == issuerKey || (PrintedName::namesOrganization(name) && !PrintedName::isAddress(name))))
            return;
        // Places skip this step and keep the model's wording.
        if (kind != EntityKind::place) {
            if (!lines) lines.emplace(text);
            if (auto printed = lines->whole(name, kind))
                name = std::move(*printed);
            else if (!runsTogetherIn(name, document.tokens))
                return;
            // These checks must follow the widening. "Energy" alone is a bare trade word and would
            // be dropped, but as "Northgrid Energy" it has a word of its own and stays.
            if (PrintedName::namesNoOne(name) || PrintedName::isAddress(name) ||
                PrintedName::printedAsTitle(name, text))
                return;
            // The change back to person below requires that the name has no company's words, so it
            // can't undo this one.
            if (kind == EntityKind::person && PrintedName::namesOrganization(name)) kind = EntityKind::organization;
            // The one the card is for, one the pages address as Ms, Herr or Madame, or one they
            // print where a reader stands, named as a company without a company's words, is a person.
            if (kind == EntityKind::organization && !PrintedName::namesOrganization(name) &&
                (reader(name) || addressed(name) ||
                 (PrintedName::personal(name) && DocumentPeople::plainNameKey(name) != issuerKey &&
                  PrintedName::readerOnPage(name, text))))
                kind = EntityKind::person;
            // The name may have been widened, so its key is taken again. If the fuller name is
            // already listed, the short key becomes an alias: a relation that says "Energy" then
            // finds "Northgrid Energy", and no second entry appears.
            wholeKey = DocumentPeople::plainNameKey(name);
            if (indexOfKey.contains(wholeKey)) {
                indexOfKey.emplace(key, indexOfKey.at(wholeKey));
                return;
            }
        }
        std::optional<std::string> role = entry.role ? CardLines::trimmedText(*entry.role) : std::nullopt;
        // The current size is the position the new entry will get, so both keys go in before
        // push_back. When the two keys are equal the second emplace does nothing.
        indexOfKey.emplace(key, static_cast<std::int64_t>(out.names.size()));
        indexOfKey.emplace(wholeKey, static_cast<std::int64_t>(out.names.size()));
        out.names.push_back({kind, name, std::move(role)});
    };
    for (const auto& entry : decodedReply.people) add(EntityKind::person, entry);
    for (const auto& entry : decodedReply.organizations) add(EntityKind::organization, entry);
    for (const auto& entry : decodedReply.places) add(EntityKind::place, entry);

    const auto& keys = predicates();
    // Holds positions rather than names, so two spellings of one entry count as the same relation.
    // Direction matters: A to B and B to A are both kept.
    std::set<std::tuple<std::int64_t, std::string, std::int64_t>> seen;
    for (const auto& relation : decodedReply.relations) {
        // An unknown predicate costs just this relation, not the whole answer.
        if (std::find(keys.begin(), keys.end(), relation.predicate) == keys.end()) continue;
        const std::string subjectKey = DocumentPeople::plainNameKey(relation.subject);
        const std::string objectKey = DocumentPeople::plainNameKey(relation.object);
        // The prompt keeps the issuer out of the organizations list, yet relations may name it, so
        // it is added on first mention, in the caller's spelling and without a role. This happens
        // before the ends are checked, so the issuer stays listed even if the relation is then
        // dropped. The empty test keeps a blank end from matching a blank issuer.
        for (const auto& key : {subjectKey, objectKey})
            if (!key.empty() && key == issuerKey && !indexOfKey.contains(key)) {
                indexOfKey.emplace(key, static_cast<std::int64_t>(out.names.size()));
                out.names.push_back({EntityKind::organization, issuer, std::nullopt});
            }
        const auto subject = indexOfKey.find(subjectKey);
        const auto object = indexOfKey.find(objectKey);
        // Two spellings that lead to one entry would relate it to itself, so such a relation is
        // dropped, as is one with an end that was not kept.
        if (subject == indexOfKey.end() || object == indexOfKey.end() || subject->second == object->second) continue;
        if (!seen.emplace(subject->second, relation.predicate, object->second).second) continue;
        out.relations.push_back({subject->second, relation.predicate, object->second});
    }
    return out;
}

DocumentPeople peopleFromCutReply(std::string_view reply, const std::string& text, const std::string& issuer,
                                  const std::optional<DocumentCard>& card) {
    const auto read = [&](std::string_view closed) {
        // Parsing without exceptions gives a discarded value on bad input. That is no object, so
        // it gets no lists, and people() then rejects it with the ReplyDecodingError that
        // longestReadable is given.
        json value = json::parse(closed, nullptr, false);
        if (value.is_object())
            for (const char* key : {"people", "organizations", "places", "relations"})
                if (!value.contains(key)) value[key] = json::array();
        // Written back to text so that a shortened answer passes the same decoding and name checks
        // as a complete one.
        return people(value.dump(), text, issuer, card);
    };
    return longestReadable<ReplyDecodingError>(reply, read).value_or(DocumentPeople{});
}

} // namespace qor::PeopleReply
