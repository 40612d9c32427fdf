/*
 * Asks a language model for the people, organizations, places and relations in a document's text
 * and checks its JSON answer against that text. The reply is decoded strictly, and errors of form
 * throw ReplyDecodingError; after that, entries that fail a check of content are silently left
 * out. Names are looked up by key, and each key leads to a position in the result's name list.
 * Relations refer to those positions, so the names have to be settled before the relations are
 * read.
 */
#include "reading/CardPrompt.h"
#include "reading/CardLines.h"
#include "base/ModelText.h"
#include "reading/PageTranscript.h"
#include "reading/PeoplePrompt.h"
#include "reading/PrintedName.h"
#include "base/Regex.h"

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace qor::PeoplePrompt {

namespace {

using json = nlohmann::json;
using CardPrompt::ReplyDecodingError;

// The role is nullopt when the answer leaves it out or gives null.
struct Named {
    std::string name;
    std::optional<std::string> role;
};

// Both ends are names as the model wrote them; people turns them into positions.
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

// The path names the place in the answer, such as people[2].name. This always throws, which lets
// callers use the value right after their test.
[[noreturn]] void unfit(const std::string& path, const char* what) {
    throw ReplyDecodingError("The model's answer doesn't fit the people form: " + path + " " + what + ".");
}

// Null counts as missing. The reference points into object, which has to outlive it.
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

// An empty list passes, but a missing one fails the whole answer.
const json& list(const json& object, const char* key) {
    const json& value = member(object, "", key);
    if (!value.is_array()) unfit(key, "is not a list");
    return value;
}

template <class T, class Read>
std::vector<T> entries(const json& object, const char* key, Read read) {
    std::vector<T> out;
    const json& values = list(object, key);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string path = std::string(key) + "[" + std::to_string(i) + "]";
        // One entry of the wrong form rejects the whole answer instead of being skipped.
        if (!values[i].is_object()) unfit(path, "is not an object");
        out.push_back(read(values[i], path));
    }
    return out;
}

Named named(const json& value, const std::string& path) {
    Named out{text(value, path, "name"), std::nullopt};
    const auto role = value.find("role");
    if (role == value.end() || role->is_null()) return out;
    if (!role->is_string()) unfit(path + ".role", "is not a text");
    out.role = role->get<std::string>();
    return out;
}

Link link(const json& value, const std::string& path) {
    return {text(value, path, "subject"), text(value, path, "predicate"), text(value, path, "object")};
}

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

bool isApostrophe(UChar32 c) {
    const auto& marks = apostrophes();
    return std::find(marks.begin(), marks.end(), static_cast<char32_t>(c)) != marks.end();
}

// Case and diacritics folded without locale rules, then lower-cased.
UText16 folded(const UText16& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // Decomposing parts a letter from its accent so that the loop can drop the accent: "José" ends
    // as "jose". If normalizing fails, the text is folded as it is and composed accents stay.
    UText16 decomposed = U_SUCCESS(status) ? nfd->normalize(text, status) : text;
    if (U_FAILURE(status)) decomposed = text;
    UText16 out;
    for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) out.append(c);
    }
    out.foldCase(U_FOLD_CASE_DEFAULT);
    return out.toLower(icu::Locale::getRoot());
}

// Rejoins the pieces of a word that was split at apostrophes. A single first letter joins the next
// piece, and a last "s" joins the one before: o, brien gives "obrien" and maxine, s gives
// "maxines", while rock, n, roll stay three words.
std::vector<std::string> joinedParts(const std::vector<UText16>& parts) {
    std::vector<std::string> out;
    UText16 accumulator;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool joinsInitial = i == 1 && parts[0].countChar32() == 1;
        const bool possessive = i > 0 && i + 1 == parts.size() && parts[i] == UText16(u"s");
        if (!joinsInitial && !possessive && !accumulator.isEmpty()) {
            out.push_back(utf8(accumulator));
            accumulator.remove();
        }
        accumulator.append(parts[i]);
    }
    if (!accumulator.isEmpty()) out.push_back(utf8(accumulator));
    return out;
}

// A second way of cutting words besides nameWords. documentWords collects the words of both, and
// isPrinted accepts a name under either.
std::vector<std::string> keyWords(std::string_view text) {
    std::vector<std::string> out;
    for (const UText16& word : letterRuns(lowered(u16(text)), true)) out.push_back(utf8(word));
    return out;
}

// An empty list counts as all in, so a name without words would pass; people turns away empty keys
// before it asks.
bool allIn(const std::vector<std::string>& words, const std::set<std::string>& set) {
    return std::all_of(words.begin(), words.end(), [&](const std::string& word) { return set.contains(word); });
}

std::string trimmedText(const std::string& text) { return CardLines::trimmedText(text).value_or(std::string()); }

// The name's comparison words written together, at least 5 characters, run together in the tokens:
// "Maxine" in "M A X I N E".
bool runsTogetherIn(std::string_view name, const std::vector<std::string>& tokens) {
    std::string together;
    for (const auto& word : nameWords(name)) together += word;
    // Stray single letters in a row could spell a shorter name by chance.
    return characterCount(together) >= 5 && runsTogether(together, tokens);
}

} // namespace

// nameWords treats these marks alike, so O'Brien gives the same word with a straight or a curly
// one.
const std::vector<char32_t>& apostrophes() {
    static const std::vector<char32_t> marks{U'\'', U'\u2019', U'\u2018', U'`'};
    return marks;
}

// people compares these with a person's whole key, so a longer name that merely contains one isn't
// caught.
const std::set<std::string>& familyWords() {
    static const std::set<std::string> words{"mom",     "mum",     "mother",      "dad",         "father",
                                             "grandma", "grandpa", "grandmother", "grandfather", "aunt",
                                             "uncle",   "son",     "daughter"};
    return words;
}

// Gives the words in text order, repeats included. Digits count as part of a word and a hyphen
// parts two: "Anna-Maria" gives "anna" and "maria". Apostrophes stay in for the first cut so that
// joinedParts can decide about the pieces.
std::vector<std::string> nameWords(std::string_view text) {
    const UText16 fold = folded(u16(text));
    std::vector<std::string> out;
    for (const UText16& word :
         runsOf(fold, [](UChar32 c) { return isLetterChar(c) || isNumberChar(c) || isApostrophe(c); })) {
        std::vector<UText16> parts;
        for (const UText16& part : runsOf(word, [](UChar32 c) { return !isApostrophe(c); })) parts.push_back(part);
        for (auto& joined : joinedParts(parts)) out.push_back(std::move(joined));
    }
    return out;
}

// Tries each word as a start and joins the words that follow, allowing at most one longer than a
// character. For "maxine", both m, a, x, i, n, e and m, axine match, but max, ine doesn't, as it
// has two longer words. The comparison is exact, so both sides need the folded form that nameWords
// gives.
bool runsTogether(const std::string& text, const std::vector<std::string>& words) {
    if (text.empty() || words.empty()) return false;
    const std::size_t textLength = characterCount(text);
    for (std::size_t start = 0; start < words.size(); ++start) {
        std::string accumulator;
        int longWords = 0;
        for (std::size_t i = start; i < words.size(); ++i) {
            accumulator += words[i];
            if (characterCount(words[i]) > 1 && ++longWords > 1) break;
            if (accumulator == text) return true;
            // Once the joined letters are as long as the text or differ from its beginning,
            // further words can't bring a match.
            if (characterCount(accumulator) >= textLength || !text.starts_with(accumulator)) break;
        }
    }
    return false;
}

// The first two tests ask only that each word occurs somewhere in the text, in whatever order.
// Passing them doesn't show that the name stands there as a whole, which people looks up
// separately. The third catches letters printed apart.
bool isPrinted(std::string_view name, const std::set<std::string>& words, const std::vector<std::string>& tokens) {
    if (allIn(keyWords(name), words)) return true;
    if (allIn(nameWords(name), words)) return true;
    return runsTogetherIn(name, tokens);
}

// tokens keeps order and repeats, which runsTogether needs; words is a set for looking up single
// words.
DocumentWords documentWords(std::string_view text) {
    DocumentWords out{{}, nameWords(text)};
    out.words.insert(out.tokens.begin(), out.tokens.end());
    for (auto& word : keyWords(text)) out.words.insert(std::move(word));
    return out;
}

GenerateRequest request(const std::string& text, const std::string& issuer) {
    // The issuer line comes on top of textLimit, which bounds the document's text alone.
    const std::string issuerLine = issuer.empty() ? std::string() : "Issuer: " + issuer + "\n\n";
    GenerateRequest request;
    request.id = PageTranscript::requestID();
    request.messages = {
        ChatMessage{"system", prompt},
        ChatMessage{"user", issuerLine + std::string(TextCharacters(text).slice(0, CardPrompt::textLimit))}};
    request.maxTokens = 2048;
    request.jsonSchema = schema();
    request.temperature = 0;
    request.repeatPenalty = 1;
    // The system message doesn't depend on the document, so it can serve as the cached prefix; the
    // issuer has to stay in the user message for that.
    request.cachedPrefixMessages = 1;
    request.compactJSON = true;
    request.stopOnRepeat = true;
    return request;
}

// People are added first, then organizations, then places, and the first entry to claim a key
// keeps it. A name filed twice therefore stays with its earlier entry.
DocumentPeople people(std::string_view reply, const std::string& text, const std::string& issuer) {
    const Reply decodedReply = decoded(reply);
    const DocumentWords document = documentWords(text);

    DocumentPeople out;
    std::map<std::string, std::int64_t> indexOfKey;
    // Built from the text on first need and then reused; an answer with places alone never builds
    // it.
    std::optional<PrintedName::Page> lines;
    const auto add = [&](EntityKind kind, const Named& entry) {
        std::string name = trimmedText(entry.name);
        const std::string key = DocumentPeople::plainNameKey(name);
        if (key.empty() || indexOfKey.contains(key) || !isPrinted(name, document.words, document.tokens)) return;
        if (kind == EntityKind::person && familyWords().contains(key)) return;
        // A small model reads a part of a printed name ("Energy" of "Northgrid Energy") and files a
        // company as a person: the page's whole name stands, and words that name no one are dropped.
        std::string wholeKey = key;
        // A label the page prints ("Due Date") or a trade word alone is no place either.
        if (kind == EntityKind::place && PrintedName::namesNoOne(name)) return;
        if (kind != EntityKind::place) {
            if (!lines) lines.emplace(text);
            // The page's fuller name replaces the model's. Where none is found, the name stays
            // only if its letters run together in the tokens.
            if (auto printed = lines->whole(name, kind))
                name = std::move(*printed);
            else if (!runsTogetherIn(name, document.tokens))
                return;
            if (PrintedName::namesNoOne(name)) return;
            if (kind == EntityKind::person && PrintedName::namesOrganization(name)) kind = EntityKind::organization;
            wholeKey = DocumentPeople::plainNameKey(name);
            // The shorter form becomes one more key of the entry already there, so a relation that
            // uses either name finds it.
            if (indexOfKey.contains(wholeKey)) {
                indexOfKey.emplace(key, indexOfKey.at(wholeKey));
                return;
            }
        }
        std::optional<std::string> role = entry.role ? CardLines::trimmedText(*entry.role) : std::nullopt;
        // Both keys get the position the name is about to take, so this must come before
        // push_back. "Energy" and "Northgrid Energy" then lead to one entry; where the two keys
        // are equal, the second emplace does nothing.
        indexOfKey.emplace(key, static_cast<std::int64_t>(out.names.size()));
        indexOfKey.emplace(wholeKey, static_cast<std::int64_t>(out.names.size()));
        out.names.push_back({kind, name, std::move(role)});
    };
    for (const auto& entry : decodedReply.people) add(EntityKind::person, entry);
    for (const auto& entry : decodedReply.organizations) add(EntityKind::organization, entry);
    for (const auto& entry : decodedReply.places) add(EntityKind::place, entry);

    const std::string issuerKey = DocumentPeople::plainNameKey(issuer);
    const auto& keys = predicates();
    std::set<std::tuple<std::int64_t, std::string, std::int64_t>> seen;
    for (const auto& relation : decodedReply.relations) {
        // An unknown predicate drops this relation alone, whereas a missing one has already failed
        // in decoded.
        if (std::find(keys.begin(), keys.end(), relation.predicate) == keys.end()) continue;
        const std::string subjectKey = DocumentPeople::plainNameKey(relation.subject);
        const std::string objectKey = DocumentPeople::plainNameKey(relation.object);
        // A relation may name the issuer though the lists don't. It is then added on first mention
        // as an organization, without the isPrinted test, and stays even if the relation is
        // dropped below. The empty test keeps a blank name from matching a blank issuer.
        for (const auto& key : {subjectKey, objectKey})
            if (!key.empty() && key == issuerKey && !indexOfKey.contains(key)) {
                indexOfKey.emplace(key, static_cast<std::int64_t>(out.names.size()));
                out.names.push_back({EntityKind::organization, issuer, std::nullopt});
            }
        const auto subject = indexOfKey.find(subjectKey);
        const auto object = indexOfKey.find(objectKey);
        // Positions are compared, not names, so a relation between two spellings of one entry is
        // dropped. A name that add turned away has no key, and its relations go with it.
        if (subject == indexOfKey.end() || object == indexOfKey.end() || subject->second == object->second) continue;
        // Also by position, so the same relation told with other spellings is kept once.
        if (!seen.emplace(subject->second, relation.predicate, object->second).second) continue;
        out.relations.push_back({subject->second, relation.predicate, object->second});
    }
    return out;
}

} // namespace qor::PeoplePrompt
