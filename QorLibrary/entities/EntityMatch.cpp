/*
 * Finds pairs of names that may mean the same person, organization or place, and returns them best
 * first. Each key of an item becomes a Words value with two readings, the plain words and the
 * words with abbreviations or nicknames written out, and similarity scores two such values by
 * shared words, common beginning, spelling and acronyms. The work is dealt out over threads that
 * share one Pairs object: they first fill in the readings, each in its own slots, wait for one
 * another, and then only read it. The results are joined in item order before sorting, so the
 * number of threads doesn't change the list.
 */
#include "entities/EntityMatch.h"

#include "base/Regex.h"
#include "entities/EntityClues.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <barrier>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <sched.h>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace qor {

namespace {

using Table = std::vector<std::pair<std::string, std::string>>;

bool isLetterOrNumber(UChar32 c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // The numeric type also lets in characters such as fractions and Roman numeral signs, which
    // aren't letters by category.
    return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0 || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isSpace(UChar32 c) { return c < 0x80 ? c == ' ' || (c >= 0x09 && c <= 0x0D) : u_isUWhiteSpace(c); }

UText16 loweredComposed(const std::string& text) {
    UText16 lower = lowered(u16(text));
    // ASCII text is already in composed form, so normalizing is skipped. For other text it makes
    // an e followed by a combining accent equal to the single accented letter; without it the same
    // word could compare as two.
    if (isASCII(text)) return lower;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return lower;
    UText16 normal = nfc->normalize(lower, status);
    return U_SUCCESS(status) ? normal : lower;
}

// Calls each(start, end) for every user-perceived character of the text.
template <typename Each>
void forEachCharacter(const UText16& text, Each each) {
    // Pure ASCII needs no break iterator, which is much slower; the only ASCII sequence that forms
    // one character is the line ending handled below.
    bool ascii = true;
    for (int32_t i = 0; i < text.length() && ascii; ++i) ascii = text.charAt(i) < 0x80;
    if (ascii) {
        for (int32_t i = 0; i < text.length(); ++i) {
            // A carriage return and line feed are one character.
            const int32_t end =
                text.charAt(i) == u'\r' && i + 1 < text.length() && text.charAt(i + 1) == u'\n' ? i + 2 : i + 1;
            each(i, end);
            // The loop's own increment then lands on end, past both halves of a line ending.
            i = end - 1;
        }
        return;
    }
    // A break iterator holds its text and position, so threads can't share one. Each thread makes
    // its own once and reuses it for every later text.
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    // If ICU can't supply an iterator, whole code points are used instead, so a surrogate pair is
    // still never split.
    if (!breaks) {
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) each(i, text.moveIndex32(i, 1));
        return;
    }
    breaks->setText(text);
    for (int32_t start = breaks->first(), end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next())
        each(start, end);
}

// Pieces split at white space (and full stops when asked), each keeping only its letters and numbers.
std::vector<std::string> piecesOf(const UText16& text, bool fullStops) {
    std::vector<std::string> pieces;
    UText16 piece;
    const auto close = [&] {
        // Runs of spaces, or a piece with nothing but punctuation, leave no empty entry.
        if (!piece.isEmpty()) pieces.push_back(utf8(piece));
        piece.remove();
    };
    forEachCharacter(text, [&](int32_t start, int32_t end) {
        const UChar32 first = text.char32At(start);
        if (isSpace(first) || (fullStops && first == u'.')) return close();
        // Only the first code point is tested, but the whole character is kept, so combining marks
        // stay with their letter.
        if (isLetterOrNumber(first)) piece.append(text, start, end - start);
    });
    close();
    return pieces;
}

// Characters made of more than one code point get numbers above Unicode's range.
char32_t characterID(const UText16& text, int32_t start, int32_t end) {
    // A lone code point is its own number, so plain text never takes the lock.
    if (text.moveIndex32(start, 1) == end) return static_cast<char32_t>(text.char32At(start));
    static std::mutex lock;
    static std::unordered_map<std::string, char32_t> clusters;
    const std::string cluster = utf8(slice(text, start, end));
    const std::lock_guard<std::mutex> hold(lock);
    // The number depends on the order in which clusters are first met, so it holds for this
    // process only and mustn't be stored. A cluster already known keeps its first number, because
    // emplace doesn't replace an entry.
    return clusters.emplace(cluster, static_cast<char32_t>(0x110000 + clusters.size())).first->second;
}

std::vector<std::string> sortedUnique(std::vector<std::string> words) {
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

bool contains(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

const std::string* lookUp(const std::unordered_map<std::string, std::string>& map, const std::string& key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

// The table function is the key and is called while the lock is held, so it must not call mapOf
// itself. The map is never changed once made, so callers may keep using the returned reference
// without the lock.
const std::unordered_map<std::string, std::string>& mapOf(const Table& (*table)()) {
    // One map per table, made once.
    static std::mutex lock;
    static std::map<const Table& (*)(), std::unique_ptr<std::unordered_map<std::string, std::string>>> maps;
    const std::lock_guard<std::mutex> hold(lock);
    auto& made = maps[table];
    if (!made) made = std::make_unique<std::unordered_map<std::string, std::string>>(table().begin(), table().end());
    return *made;
}

// Copied into one table so that an organization's words need a single lookup. The keys of the two
// parts mustn't clash: "co" is already taken by county.
const Table& organizationExpansions() {
    static const Table table = [] {
        Table rows = EntityMatch::organizationAbbreviations();
        const Table& states = EntityMatch::stateNames();
        rows.insert(rows.end(), states.begin(), states.end());
        return rows;
    }();
    return table;
}

// An expansion may be several words: "new york" has to become two, or it would never match a name
// that spells them out.
void appendWords(std::vector<std::string>& words, const std::string& spaced) {
    std::size_t at = 0;
    while (at <= spaced.size()) {
        // At the last word find gives npos, which min turns into the text's length; at then passes
        // the size and the loop ends.
        const std::size_t end = std::min(spaced.find(' ', at), spaced.size());
        if (end > at) words.push_back(spaced.substr(at, end - at));
        at = end + 1;
    }
}

std::size_t characterCount(const std::string& word) { return EntityMatch::letters(word).size(); }

// Reduces a person's name to the parts that identify it: "Dr. Bill J. Smith Jr." becomes william,
// smith. Titles and suffixes are dropped wherever they stand, and the suffixes are compared
// separately by similarity.
std::vector<std::string> personWords(const std::vector<std::string>& tokens) {
    std::vector<std::string> kept;
    for (const std::string& token : tokens)
        if (!contains(EntityMatch::titles(), token) && !contains(EntityMatch::personSuffixes(), token))
            kept.push_back(token);
    // A name made only of titles and suffixes leaves no words, and front() below needs at least
    // one.
    if (kept.empty()) return kept;
    // Only the first remaining word is taken for a given name, so a surname such as Drew or Dick
    // stays as it is.
    if (const std::string* given = lookUp(mapOf(&EntityMatch::nicknames), kept.front())) kept.front() = *given;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (i == 0 || i + 1 == kept.size() || characterCount(kept[i]) != 1) words.push_back(kept[i]);
    return words;
}

std::vector<std::string> organizationWords(const std::string& name) {
    static const Regex possessive("['\\x{2019}]s(?![\\p{L}\\p{N}])");
    // The ending must go before the text is split, because the apostrophe is lost there and
    // "macy's" would become "macys" rather than "macy". The text is already in lower case, so the
    // pattern needs only a small s.
    const std::vector<std::string> pieces = piecesOf(possessive.replacingAll(loweredComposed(name), u""), true);
    const auto& expansions = mapOf(&organizationExpansions);
    std::vector<std::string> words;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Only at the start is "st" read as saint; further on an organization's "st" is left
        // alone, as it has no entry in the expansions.
        if (i == 0 && pieces[i] == "st") {
            words.push_back("saint");
            continue;
        }
        if (const std::string* expanded = lookUp(expansions, pieces[i]))
            appendWords(words, *expanded);
        else
            words.push_back(pieces[i]);
    }
    return words;
}

std::vector<std::string> placeWords(const std::vector<std::string>& tokens) {
    const auto& abbreviations = mapOf(&EntityMatch::placeAbbreviations);
    std::vector<std::string> words;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // A leading "st" is saint and a later one street, so "St. Paul St" becomes saint, paul,
        // street. The test must come before the lookup, which would make both street.
        if (i == 0 && tokens[i] == "st")
            words.push_back("saint");
        else if (const std::string* word = lookUp(abbreviations, tokens[i]))
            words.push_back(*word);
        else
            words.push_back(tokens[i]);
    }
    return words;
}

double spelledScore(const EntityMatch::Spelled& x, const EntityMatch::Spelled& y) {
    if (x.words.empty() || y.words.empty()) return 0;
    // The best of the three measures counts, not their sum, so the score stays between 0 and 1.
    return std::max({EntityMatch::overlap(x.meaning, y.meaning), EntityMatch::prefixScore(x, y),
                     EntityMatch::spellingScore(x.letters, y.letters)});
}

// Runs of words, as [first, last], whose initials (all, or all but the stop words') spell w.
std::vector<std::pair<std::size_t, std::size_t>> acronymRuns(const EntityMatch::Letters& w,
                                                             const EntityMatch::Spelled& in) {
    // For "fbi" and "federal bureau of investigation" all grows to f, b, o, i while content
    // reaches f, b, i at the last word, which gives the run [0, 3].
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t start = 0; start < in.words.size(); ++start) {
        EntityMatch::Letters all, content;
        for (std::size_t at = start; at < in.words.size(); ++at) {
            if (in.spelling[at].empty()) continue;
            all.push_back(in.spelling[at].front());
            if (!EntityMatch::isStopWord(in.words[at])) content.push_back(in.spelling[at].front());
            // A run needs at least two words, so a single word is never taken as an acronym's
            // expansion.
            if (at > start && (all == w || content == w)) runs.emplace_back(start, at);
            // The content initials only grow, and all holds at least as many, so no longer run
            // from this start can match.
            if (content.size() > w.size()) break;
        }
    }
    return runs;
}

} // namespace

namespace EntityMatch {

const std::vector<std::string>& stopWords() {
    static const std::vector<std::string> words{"the", "of", "and"};
    return words;
}

// Repeats the words of stopWords() to spare a list search in the matching loops; the two must stay
// the same.
bool isStopWord(const std::string& word) { return word == "the" || word == "of" || word == "and"; }

const std::vector<std::string>& titles() {
    static const std::vector<std::string> words{"dr", "mr", "mrs", "ms", "miss", "mx", "prof", "rev"};
    return words;
}

const std::vector<std::string>& personSuffixes() {
    // These are both dropped from a person's words and kept aside as the suffixes that must agree,
    // so a new entry changes both.
    static const std::vector<std::string> words{"jr", "sr", "ii", "iii", "iv"};
    return words;
}

const Table& organizationAbbreviations() {
    // Keys are single words in lower case without full stops, because they are looked up against
    // pieces that have already been split and lowered.
    static const Table table{{"dept", "department"}, {"co", "county"},     {"ctr", "center"},
                             {"govt", "government"}, {"natl", "national"}, {"assn", "association"},
                             {"univ", "university"}, {"hosp", "hospital"}};
    return table;
}

const Table& placeAbbreviations() {
    // Apt, apartment, ste and suite all become unit, so the same address written in different ways
    // gives the same words.
    static const Table table{{"st", "street"},      {"ave", "avenue"},     {"av", "avenue"},    {"rd", "road"},
                             {"blvd", "boulevard"}, {"dr", "drive"},       {"ln", "lane"},      {"ct", "court"},
                             {"pl", "place"},       {"pkwy", "parkway"},   {"hwy", "highway"},  {"cir", "circle"},
                             {"ter", "terrace"},    {"sq", "square"},      {"mt", "mount"},     {"ft", "fort"},
                             {"apt", "unit"},       {"apartment", "unit"}, {"ste", "unit"},     {"suite", "unit"},
                             {"n", "north"},        {"s", "south"},        {"e", "east"},       {"w", "west"},
                             {"ne", "northeast"},   {"nw", "northwest"},   {"se", "southeast"}, {"sw", "southwest"}};
    return table;
}

const Table& stateNames() {
    // A code is replaced wherever it stands in an organization's name. One that is also a common
    // word, such as "in" or "or", would turn ordinary names into names of states.
    static const Table table{{"ak", "alaska"},
                             {"ar", "arkansas"},
                             {"az", "arizona"},
                             {"ca", "california"},
                             {"dc", "district of columbia"},
                             {"fl", "florida"},
                             {"ga", "georgia"},
                             {"ia", "iowa"},
                             {"il", "illinois"},
                             {"ks", "kansas"},
                             {"ky", "kentucky"},
                             {"mi", "michigan"},
                             {"mn", "minnesota"},
                             {"nc", "north carolina"},
                             {"nd", "north dakota"},
                             {"nh", "new hampshire"},
                             {"nj", "new jersey"},
                             {"nm", "new mexico"},
                             {"nv", "nevada"},
                             {"ny", "new york"},
                             {"ri", "rhode island"},
                             {"sc", "south carolina"},
                             {"sd", "south dakota"},
                             {"tn", "tennessee"},
                             {"tx", "texas"},
                             {"va", "virginia"},
                             {"vt", "vermont"},
                             {"wa", "washington"},
                             {"wi", "wisconsin"},
                             {"wv", "west virginia"},
                             {"wy", "wyoming"}};
    return table;
}

const Table& nicknames() {
    static const Table table = [] {
        // Every form on the right is read as the name on its left, so "steve" and "stephen" meet
        // at steven. A form may stand under one name only, since the lookup holds a single name
        // for each.
        const std::vector<std::pair<std::string, std::vector<std::string>>> given{
            {"william", {"bill", "billy", "will", "willie"}},
            {"robert", {"bob", "bobby", "rob", "robbie"}},
            {"james", {"jim", "jimmy"}},
            {"michael", {"mike", "mikey"}},
            {"david", {"dave"}},
            {"daniel", {"dan", "danny"}},
            {"thomas", {"tom", "tommy"}},
            {"joseph", {"joe", "joey"}},
            {"christopher", {"chris"}},
            {"matthew", {"matt"}},
            {"steven", {"steve", "stephen"}},
            {"anthony", {"tony"}},
            {"richard", {"rick", "rich", "dick"}},
            {"edward", {"ed", "eddie", "ted"}},
            {"andrew", {"andy", "drew"}},
            {"gregory", {"greg"}},
            {"jeffrey", {"jeff"}},
            {"jonathan", {"jon"}},
            {"kenneth", {"ken"}},
            {"lawrence", {"larry"}},
            {"nicholas", {"nick"}},
            {"peter", {"pete"}},
            {"ronald", {"ron"}},
            {"timothy", {"tim"}},
            {"benjamin", {"ben"}},
            {"charles", {"charlie", "chuck"}},
            {"zachary", {"zach"}},
            {"nathan", {"nate", "nathaniel"}},
            {"elizabeth", {"liz", "beth", "betty"}},
            {"katherine", {"kate", "katie", "kathy"}},
            {"susan", {"sue"}},
            {"jennifer", {"jen", "jenny"}},
            {"margaret", {"peggy", "maggie", "meg"}},
            {"abigail", {"abby"}},
            {"rebecca", {"becky"}},
            {"deborah", {"debbie"}},
            {"jessica", {"jess"}},
            {"amanda", {"mandy"}},
            {"victoria", {"vicky"}}};
        Table rows;
        for (const auto& [name, nicks] : given)
            for (const std::string& nick : nicks) rows.emplace_back(nick, name);
        return rows;
    }();
    return table;
}

std::vector<std::string> tokens(const std::string& text) { return piecesOf(loweredComposed(text), false); }

Letters letters(const std::string& word) {
    Letters out;
    // In ASCII each byte is already the number of its character.
    if (isASCII(word)) return Letters(word.begin(), word.end());
    const UText16 text = u16(word);
    forEachCharacter(text, [&](int32_t start, int32_t end) { out.push_back(characterID(text, start, end)); });
    return out;
}

Spelled::Spelled(std::vector<std::string> list) : words(std::move(list)) {
    for (const std::string& word : words) {
        if (!isStopWord(word)) meaning.push_back(word);
        // Qualified because the member letters hides the function of that name here. One entry is
        // added for every word, even an empty one, so that spelling and words share their indices.
        spelling.push_back(EntityMatch::letters(word));
        // The words run together without spaces, so "face book" and "facebook" have the same
        // letters.
        letters += spelling.back();
        if (!spelling.back().empty()) initials.push_back(spelling.back().front());
    }
    // overlap walks two sorted lists without duplicates, and acronymScore searches initials by
    // halves; both give wrong answers on unsorted data. The list words keeps its order and its
    // duplicates.
    meaning = sortedUnique(std::move(meaning));
    std::sort(initials.begin(), initials.end());
    initials.erase(std::unique(initials.begin(), initials.end()), initials.end());
}

Words::Words(const std::string& name, EntityKind kind_) : kind(kind_) {
    const std::vector<std::string> plainTokens = tokens(name);
    // The plain reading is kept beside the expanded one, so that a wrong guess at an abbreviation
    // can't hide two names that agree as written.
    plain = Spelled(plainTokens);
    if (kind == EntityKind::person) {
        for (const std::string& token : plainTokens)
            if (contains(personSuffixes(), token)) suffixes.push_back(token);
        // Sorted and without duplicates, so that comparing two lists ignores order and repeats.
        suffixes = sortedUnique(std::move(suffixes));
        read = Spelled(personWords(plainTokens));
    } else if (kind == EntityKind::organization) {
        read = Spelled(organizationWords(name));
    } else {
        read = Spelled(placeWords(plainTokens));
    }
}

Words Words::ofKey(const std::string& key) {
    for (EntityKind kind : {EntityKind::person, EntityKind::organization, EntityKind::place}) {
        const std::string prefix = std::string(rawValue(kind)) + ":";
        if (key.rfind(prefix, 0) != 0) continue;
        if (kind == EntityKind::organization) return Words(key, kind);
        return Words(key.substr(prefix.size()), kind);
    }
    // A key that starts with none of the kinds is read as an organization's.
    return Words(key, EntityKind::organization);
}

// Shared words divided by all different words; both lists must be sorted and free of duplicates.
// For bank, first against bank, first, national that is 2 / (2 + 3 - 2), about 0.67.
double overlap(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty() || b.empty()) return 0;
    std::size_t both = 0;
    for (auto i = a.begin(), j = b.begin(); i != a.end() && j != b.end();) {
        if (*i < *j)
            ++i;
        else if (*j < *i)
            ++j;
        else
            ++both, ++i, ++j;
    }
    return static_cast<double>(both) / static_cast<double>(a.size() + b.size() - both);
}

double prefixScore(const Spelled& x, const Spelled& y) {
    const Spelled& shorter = x.words.size() <= y.words.size() ? x : y;
    const Spelled& longer = &shorter == &x ? y : x;
    // A beginning of fewer than four letters says too little; this also keeps the division below
    // away from zero.
    if (shorter.letters.size() < 4) return 0;
    // Only whole words count as a beginning. Picking the shorter list by its word count keeps the
    // comparison from running past the end of the other.
    if (!std::equal(shorter.words.begin(), shorter.words.end(), longer.words.begin())) return 0;
    // "acme" against "acme tools" has 4 of 9 letters, so 0.5 + 0.5 * 4 / 9, about 0.72; equal
    // names give 1.
    return 0.5 + 0.5 * static_cast<double>(shorter.letters.size()) / static_cast<double>(longer.letters.size());
}

// Only the cells within limit of the diagonal can stay within the limit, so only they are worked out;
// every other cell counts as just above it.
std::size_t editDistance(const Letters& a, const Letters& b, std::size_t limit) {
    const std::size_t above = limit + 1;
    const std::size_t apart = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    // The lengths alone need that many insertions. Any result above limit means only that the
    // distance is too large, not what it is.
    if (apart > limit) return apart;
    // Kept per thread so that comparing many pairs doesn't allocate each time. The two spare cells
    // make room for column 0 and for the guard cell past the band.
    thread_local std::vector<std::size_t> previous, row;
    previous.assign(b.size() + 2, above);
    row.assign(b.size() + 2, above);
    for (std::size_t j = 0; j <= std::min(b.size(), limit); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        const std::size_t lo = i > limit ? i - limit : 1, hi = std::min(b.size(), i + limit);
        // The cell left of the band: in column 0 it is the cost of deleting i characters,
        // elsewhere it is out of reach.
        row[lo - 1] = lo == 1 ? std::min(i, above) : above;
        std::size_t smallest = row[lo - 1];
        for (std::size_t j = lo; j <= hi; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost, above});
            smallest = std::min(smallest, row[j]);
        }
        // The band moves one column to the right in the next row, which then reads this cell;
        // without the guard it would find a value left over from an earlier row.
        row[hi + 1] = above;
        // Values never fall below the smallest of the row before, so once a whole row is above the
        // limit the answer is too.
        if (smallest > limit) return smallest;
        std::swap(previous, row);
    }
    // The swap has put the last finished row into previous.
    return previous[b.size()];
}

double spellingScore(const Letters& a, const Letters& b) {
    const std::size_t longest = std::max(a.size(), b.size());
    // In words of up to four letters one changed letter is more than a fifth, so they can't reach
    // 0.8 unless they are equal, and overlap finds those.
    if (longest < 5) return 0;
    const std::size_t difference = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (5 * difference > longest) return 0;
    // "jonson" and "johnson" have a longest length of 7, so the limit is 1; their distance is 1
    // and the score 6 / 7, about 0.86. A distance of 2 would give 0.71 and so 0.
    const std::size_t distance = editDistance(a, b, longest / 5);
    const double score = 1 - static_cast<double>(distance) / static_cast<double>(longest);
    return score >= 0.8 ? score : 0;
}

// Replaces one word of a by the run of words in b whose initials it spells, then compares the
// result with b. "fbi academy" against "federal bureau of investigation" shares three words out of
// four and scores 0.75.
double acronymScore(const Spelled& a, const Spelled& b) {
    double best = 0;
    for (std::size_t at = 0; at < a.words.size(); ++at) {
        const Letters& w = a.spelling[at];
        if (w.size() < 2 || w.size() > 6 || isStopWord(a.words[at])) continue;
        // A cheap test before the search for runs: a letter that starts no word of b rules the
        // acronym out.
        if (!std::all_of(w.begin(), w.end(),
                         [&](char32_t c) { return std::binary_search(b.initials.begin(), b.initials.end(), c); }))
            continue;
        for (const auto& [first, last] : acronymRuns(w, b)) {
            // The words around the acronym are kept, so anything a says beyond b still lowers the
            // score.
            std::vector<std::string> expanded(a.words.begin(), a.words.begin() + static_cast<std::ptrdiff_t>(at));
            expanded.insert(expanded.end(), b.words.begin() + static_cast<std::ptrdiff_t>(first),
                            b.words.begin() + static_cast<std::ptrdiff_t>(last) + 1);
            expanded.insert(expanded.end(), a.words.begin() + static_cast<std::ptrdiff_t>(at) + 1, a.words.end());
            std::vector<std::string> meaning;
            for (std::string& word : expanded)
                if (!isStopWord(word)) meaning.push_back(std::move(word));
            best = std::max(best, overlap(sortedUnique(std::move(meaning)), b.meaning));
        }
    }
    return best;
}

// A suffix on one side only is enough to give 0, so "John Smith" and "John Smith Jr" are never
// suggested as one person.
double similarity(const Words& x, const Words& y) {
    if (x.suffixes != y.suffixes) return 0;
    const double read = spelledScore(x.read, y.read);
    // The acronym may stand in either name, so both directions are tried.
    const double acronym = x.kind == EntityKind::organization && y.kind == EntityKind::organization
                               ? std::max(acronymScore(x.read, y.read), acronymScore(y.read, x.read))
                               : 0;
    // What rests on an expansion is held to 0.9, and only names alike as written can score higher.
    // "Bill Smith" and "William Smith" share one plain word of three, but their expanded readings
    // are equal, so the result is 0.9.
    return std::max(spelledScore(x.plain, y.plain), std::min(0.9, std::max(read, acronym)));
}

std::size_t activeProcessorCount() {
    // The affinity mask counts the processors this process may run on, which can be fewer than the
    // machine has. hardware_concurrency may return 0, hence the floor of one.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// Holds references to the caller's items and graph, which must outlive it. Despite its name,
// organizations holds items of every kind.
struct Pairs {
    const std::vector<EntityItem>& organizations;
    const EntityGraph* graph;
    std::set<std::pair<std::string, std::string>> decided;
    std::unordered_set<std::string> decidedKeys;
    std::vector<std::vector<Words>> words;
    std::vector<std::string> ids;
    std::optional<EntityClues> clues;

    Pairs(const std::vector<EntityItem>& items, const std::vector<EntityDecision>& decisions, const EntityGraph* g)
        : organizations(items), graph(g) {
        for (const EntityDecision& decision : decisions) {
            // Pairs are kept as given, while isDecided looks them up with the lesser key by
            // TextLess first, so decisions must come in that order.
            decided.emplace(decision.first, decision.second);
            decidedKeys.insert(decision.first);
            decidedKeys.insert(decision.second);
        }
        // Sized before any thread starts: each thread then fills only its own entries, and the
        // outer vector never moves.
        words.resize(items.size());
        for (const EntityItem& item : items) ids.push_back(item.id());
        if (graph) clues.emplace(*graph);
    }

    // Each item's readings, made once; items are dealt out like the matching itself.
    void read(std::size_t index) {
        for (const std::string& key : organizations[index].keys) words[index].push_back(Words::ofKey(key));
    }

    bool isDecided(const EntityItem& a, const EntityItem& b) const {
        // Most items are in no decision, so this spares the search over all pairs of keys. The
        // caller has already made the same test for a.
        if (std::none_of(b.keys.begin(), b.keys.end(), [&](const std::string& k) { return decidedKeys.count(k); }))
            return false;
        for (const std::string& x : a.keys)
            for (const std::string& y : b.keys)
                if (decided.count(TextLess{}(y, x) ? std::make_pair(y, x) : std::make_pair(x, y))) return true;
        return false;
    }

    std::vector<EntitySuggestion> suggestionsFor(std::size_t a) const {
        std::vector<EntitySuggestion> found;
        const EntityItem& one = organizations[a];
        const bool oneDecided =
            std::any_of(one.keys.begin(), one.keys.end(), [&](const std::string& k) { return decidedKeys.count(k); });
        // Starts after a, so each pair is compared once and no item with itself.
        for (std::size_t b = a + 1; b < organizations.size(); ++b) {
            const EntityItem& other = organizations[b];
            if (other.kind != one.kind || (one.statementOnly && other.statementOnly)) continue;
            if (oneDecided && isDecided(one, other)) continue;
            // Two people whom the graph lists together are taken to be two people, however alike
            // their names are.
            if (one.kind == EntityKind::person && graph && graph->together.count(EntityGraph::Pair::of(ids[a], ids[b])))
                continue;
            double score = 0;
            // An item can have several keys, and its best matching pair of readings decides.
            for (const Words& x : words[a])
                for (const Words& y : words[b]) score = std::max(score, similarity(x, y));
            // One shared word out of two gives 0.5 and is left out; two out of three give 0.67 and
            // stay. The clue is looked up only for pairs that pass and doesn't help them over this
            // bar.
            if (score < 0.55) continue;
            std::optional<std::string> clue = clues ? clues->clue(ids[a], ids[b]) : std::nullopt;
            found.push_back({one, other, score, std::move(clue)});
        }
        return found;
    }
};

} // namespace

std::vector<EntitySuggestion> suggestions(const std::vector<EntityItem>& organizations,
                                          const std::vector<EntityDecision>& decisions, const EntityGraph* graph,
                                          std::size_t threads, std::stop_token stop) {
    Pairs pairs(organizations, decisions, graph);
    // Zero threads asks for one per usable processor; there is always at least one.
    const std::size_t n = std::max<std::size_t>(1, threads ? threads : activeProcessorCount());
    std::vector<std::map<std::size_t, std::vector<EntitySuggestion>>> byChild(n);
    {
        // Every reading is made before any child compares, and is only read after that.
        std::barrier read(static_cast<std::ptrdiff_t>(n));
        // Declared after the barrier, so the threads are joined at the end of this block before
        // the barrier is destroyed and before byChild is read.
        std::vector<std::jthread> children;
        for (std::size_t t = 0; t < n; ++t)
            children.emplace_back([&, t] {
                // Items are dealt out in turn because early ones have more later items to compare
                // with; equal blocks would leave the first thread with the most work.
                for (std::size_t index = t; index < organizations.size(); index += n) pairs.read(index);
                // Every thread has to arrive, even one without items or after a stop, or the
                // others would wait forever.
                read.arrive_and_wait();
                for (std::size_t index = t; index < organizations.size(); index += n) {
                    // A stop skips the items that are left, so the list then holds only what was
                    // found before it.
                    if (stop.stop_requested()) continue;
                    // Each thread writes only to its own map, so no lock is needed.
                    if (auto found = pairs.suggestionsFor(index); !found.empty()) byChild[t][index] = std::move(found);
                }
            });
    }
    std::vector<EntitySuggestion> joined;
    std::vector<std::size_t> oneAt; // the organization each suggestion's `one` is
    for (std::size_t index = 0; index < organizations.size(); ++index) {
        // The same remainder that dealt the item out tells which thread's map holds its results.
        auto& map = byChild[index % n];
        if (auto found = map.find(index); found != map.end())
            for (EntitySuggestion& suggestion : found->second) {
                joined.push_back(std::move(suggestion));
                oneAt.push_back(index);
            }
    }
    // The order of `EntitySuggestion::inOrder`, with each name placed in the locale's order once
    // rather than compared again for every pair of suggestions, and indices moved, not suggestions.
    std::vector<std::size_t> byName(organizations.size());
    std::iota(byName.begin(), byName.end(), std::size_t{0});
    const auto nameOf = [&](std::size_t i) -> const std::string& { return organizations[i].name; };
    std::stable_sort(byName.begin(), byName.end(),
                     [&](std::size_t a, std::size_t b) { return localizedStandardCompare(nameOf(a), nameOf(b)) < 0; });
    std::vector<std::size_t> nameRank(organizations.size());
    for (std::size_t k = 0, rank = 0; k < byName.size(); ++k) {
        // Names that compare as equal share a rank, so they tie here just as they do in inOrder.
        if (k > 0 && localizedStandardCompare(nameOf(byName[k - 1]), nameOf(byName[k])) != 0) ++rank;
        nameRank[byName[k]] = rank;
    }
    // The same bonus as in inOrder; the two must change together. With a clue 0.85 counts as 0.95
    // and comes before a plain 0.9.
    const auto ranked = [](const EntitySuggestion& s) { return s.score + (s.clue ? 0.1 : 0); };
    std::vector<std::size_t> order(joined.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so suggestions with equal score and name stay in item order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double ra = ranked(joined[a]), rb = ranked(joined[b]);
        if (ra != rb) return ra > rb;
        return nameRank[oneAt[a]] < nameRank[oneAt[b]];
    });
    std::vector<EntitySuggestion> sorted;
    sorted.reserve(joined.size());
    for (std::size_t i : order) sorted.push_back(std::move(joined[i]));
    return sorted;
}

} // namespace EntityMatch

// The order of the two names is part of the id: the same pair the other way round has a different
// one.
std::string EntitySuggestion::id() const { return one.id() + "\n" + other.id(); }

// Only the first name breaks a tie, so two suggestions for the same name with equal scores count
// as equal.
bool EntitySuggestion::inOrder(const EntitySuggestion& a, const EntitySuggestion& b) {
    const double ra = a.score + (a.clue ? 0.1 : 0), rb = b.score + (b.clue ? 0.1 : 0);
    if (ra != rb) return ra > rb;
    return localizedStandardCompare(a.one.name, b.one.name) < 0;
}

} // namespace qor
