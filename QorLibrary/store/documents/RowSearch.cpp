/*
 * Tests library rows against a typed query and puts the matches in order. A search is built from
 * the query, each word's full-text hits and the document scores, with lower-cased needles made
 * ready for the row tests. test() looks for each word in the row's own fields and among the hits;
 * keep() runs it over a list, filters, and sorts by rank. retested() builds a new search in which
 * some documents get fresh hits and scores. Words, needles and hits share one index, and hits and
 * scores stay sorted by document, which the binary searches and merges rely on.
 */
#include "store/documents/RowSearch.h"

#include "base/Regex.h"
#include "base/SearchTerms.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

namespace qor {
namespace {

UText16 folded(const std::string& text) { return lowered(u16(text)); }

bool onlyASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The folded text in ASCII, when it is all ASCII.
std::optional<std::string> asciiOf(const UText16& text) {
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(text.length()));
    // One unit at or above 0x80 rules out the whole needle, so a half-converted text is never
    // returned.
    for (int32_t i = 0; i < text.length(); ++i) {
        if (text[i] >= 0x80) return std::nullopt;
        ascii.push_back(static_cast<char>(text[i]));
    }
    return ascii;
}

// An ASCII field holds the needle as its lower case would: a field of a list of thousands is tested
// without a copy of it. A needle that is not all ASCII is in no ASCII field, whose lower case is ASCII.
bool asciiFieldContains(std::string_view field, const std::optional<std::string>& needle) {
    if (!needle) return false;
    // Lowers the field's letter alone; the needle was lowered when the search was built.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    return std::search(field.begin(), field.end(), needle->begin(), needle->end(),
                       [&](char a, char b) { return lower(a) == b; }) != field.end();
}

bool fieldContains(const LibraryRow& row, const UText16& needle, const std::optional<std::string>& ascii) {
    // A missing title or issuer becomes a null pointer, which the test below skips.
    for (const std::string* field : {&row.name, row.title ? &*row.title : nullptr, row.issuer ? &*row.issuer : nullptr})
        if (field && (onlyASCII(*field) ? asciiFieldContains(*field, ascii) : folded(*field).indexOf(needle) >= 0))
            return true;
    return false;
}

} // namespace

// The count of field matches outweighs the score: a row with 2 matches and score -1 goes before
// one with 1 match and score -9. Rows equal in both come out as neither before the other, which
// leaves them to the stable sort in keep().
bool ranksBefore(const RowRank& a, const RowRank& b) {
    if (a.fieldMatches != b.fieldMatches) return a.fieldMatches > b.fieldMatches;
    return a.score < b.score;
}

bool listedBefore(const LibraryRow& a, const LibraryRow& b) {
    // A row without a date gets an empty view, which is less than any other text, so the
    // descending comparison puts it after the dated rows.
    const std::string_view dayA = a.date ? std::string_view(*a.date) : std::string_view();
    const std::string_view dayB = b.date ? std::string_view(*b.date) : std::string_view();
    if (dayA != dayB) return dayA > dayB;
    return a.addedAt > b.addedAt;
}

RowSearch::RowSearch(std::string query, std::vector<std::set<std::int64_t>> hits, std::map<std::int64_t, double> scores,
                     std::uint64_t fullTextCommits, ChunkIndexTotals totals)
    : query_(std::move(query)), words_(searchTerms(query_)), scores_(scores.begin(), scores.end()),
      fullTextCommits_(fullTextCommits), scoredAt_(fullTextCommits), totals_(std::move(totals)),
      whole_(folded(query_)) {
    for (std::set<std::int64_t>& word : hits) hits_.emplace_back(word.begin(), word.end());
    // Gives every word an array even where hits came for fewer words, so that hits_[w] is valid in
    // test(). retested() passes no hits and fills these empty arrays itself.
    hits_.resize(words_.size());
    for (const std::string& word : words_) needles_.push_back(folded(word));
    for (const UText16& needle : needles_) asciiNeedles_.push_back(asciiOf(needle));
    asciiWhole_ = asciiOf(whole_);
    // When the query is its single word, looking for the whole text would repeat the word's own
    // field test, so test() leaves it out.
    wholeIsAWord_ = needles_.size() == 1 && needles_.front() == whole_;
}

std::string RowSearch::trimmed(const std::string& text) {
    const UText16 wide = u16(text);
    auto blank = [](UChar32 c) {
        return isWhite(c) && c != '\n' && c != '\r' && c != 0x0B && c != 0x0C && c != 0x85 && c != 0x2028 &&
               c != 0x2029;
    };
    // Both ends move by code point, not by 16-bit unit, so a surrogate pair is not split. A line
    // break stops the trimming: two spaces, a, space, line break, space becomes a, space, line
    // break.
    int32_t start = 0, end = wide.length();
    while (start < end && blank(wide.char32At(start))) start = wide.moveIndex32(start, 1);
    while (end > start && blank(wide.char32At(wide.moveIndex32(end, -1)))) end = wide.moveIndex32(end, -1);
    return utf8(slice(wide, start, end));
}

std::vector<std::string> RowSearch::phrases(const std::vector<std::string>& words) {
    std::vector<std::string> phrases;
    for (const std::string& word : words) phrases.push_back(ftsQuery({word}));
    // back() needs at least one phrase, so an empty word list returns an empty list.
    if (!phrases.empty()) phrases.back() += "*";
    return phrases;
}

RowSearch::Test RowSearch::test(const LibraryRow& row) const {
    // An empty query gives every row the same default rank, so keep() leaves the list as it came.
    if (everything()) return {true, true, {}};
    Test test;
    std::size_t matched = 0;
    for (std::size_t w = 0; w < words_.size(); ++w) {
        const bool inFields = fieldContains(row, needles_[w], asciiNeedles_[w]);
        test.rank.fieldMatches += inFields ? 1 : 0;
        // A word counts once, whether a field, a hit or both have it. With two words, one in the
        // name and the other only a hit, fieldMatches is 1 and matched is 2, which makes the row
        // strict.
        matched += inFields || std::binary_search(hits_[w].begin(), hits_[w].end(), row.id) ? 1 : 0;
    }
    // A text of one word holds it whole where the fields hold the word.
    test.strict =
        (!words_.empty() && matched == words_.size()) || (!wholeIsAWord_ && fieldContains(row, whole_, asciiWhole_));
    test.loose = matched > 0;
    test.rank.score = score(row.id);
    return test;
}

double RowSearch::score(std::int64_t document) const {
    const auto found = std::lower_bound(scores_.begin(), scores_.end(), document,
                                        [](const auto& score, std::int64_t id) { return score.first < id; });
    return found == scores_.end() || found->first != document ? 0.0 : found->second;
}

RowSearch::Kept RowSearch::keep(const std::vector<const LibraryRow*>& rows) const {
    // Each row is tested once, and both passes and the sort read the stored results by position.
    std::vector<Test> tests;
    tests.reserve(rows.size());
    for (const LibraryRow* row : rows) tests.push_back(test(*row));
    Kept kept;
    const auto pass = [&](bool strict) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (strict ? tests[i].strict : tests[i].loose) kept.positions.push_back(i);
    };
    pass(true);
    if (kept.positions.empty()) {
        kept.strict = false;
        pass(false);
    }
    // Positions were added in list order, and the stable sort keeps that order among rows of equal
    // rank.
    std::stable_sort(kept.positions.begin(), kept.positions.end(),
                     [&](std::size_t a, std::size_t b) { return ranksBefore(tests[a].rank, tests[b].rank); });
    kept.ranks.reserve(kept.positions.size());
    for (std::size_t at : kept.positions) kept.ranks.push_back(tests[at].rank);
    return kept;
}

std::set<std::int64_t> RowSearch::hitsChangedSince(const RowSearch& other) const {
    std::set<std::int64_t> changed;
    // Compares the words by position, which is why both searches must have the same query. A
    // document changed for several words enters the set once, and one whose score alone changed
    // does not enter.
    for (std::size_t w = 0; w < hits_.size() && w < other.hits_.size(); ++w)
        std::set_symmetric_difference(hits_[w].begin(), hits_[w].end(), other.hits_[w].begin(), other.hits_[w].end(),
                                      std::inserter(changed, changed.end()));
    return changed;
}

RowSearch RowSearch::retested(const std::set<std::int64_t>& documents, std::vector<std::set<std::int64_t>> hits,
                              std::map<std::int64_t, double> scores, std::uint64_t fullTextCommits) const {
    // Built without hits or scores, but with an empty array for each word, ready to be filled
    // below.
    RowSearch search(query_, {}, {}, fullTextCommits, totals_);
    // Both sides are sorted by document: the documents tested again are stepped over in one walk
    // beside each array, not looked up for each of a hundred thousand hits.
    const auto without = [&documents](const auto& from, auto& into, auto idOf) {
        // With hits 1, 3, 5, 8 and documents 3 and 8 tested again, 1 and 5 are kept. If 3 is a hit
        // anew, it is appended and merged to give 1, 3, 5.
        auto next = documents.begin();
        for (const auto& item : from) {
            const std::int64_t id = idOf(item);
            while (next != documents.end() && *next < id) ++next;
            if (next == documents.end() || *next != id) into.push_back(item);
        }
    };
    for (std::size_t w = 0; w < hits_.size(); ++w) {
        std::vector<std::int64_t>& merged = search.hits_[w];
        merged.reserve(hits_[w].size() + (w < hits.size() ? hits[w].size() : 0));
        without(hits_[w], merged, [](std::int64_t id) { return id; });
        // An offset marks where the new hits start, since an iterator would not survive a
        // reallocation by the insert. The merge needs both halves sorted, and the new hits must
        // belong to the documents tested again, or an id would stand twice.
        const auto kept = static_cast<std::ptrdiff_t>(merged.size());
        if (w < hits.size()) merged.insert(merged.end(), hits[w].begin(), hits[w].end());
        std::inplace_merge(merged.begin(), merged.begin() + kept, merged.end());
    }
    std::vector<std::pair<std::int64_t, double>>& merged = search.scores_;
    merged.reserve(scores_.size() + scores.size());
    without(scores_, merged, [](const auto& score) { return score.first; });
    const auto kept = static_cast<std::ptrdiff_t>(merged.size());
    merged.insert(merged.end(), scores.begin(), scores.end());
    std::inplace_merge(merged.begin(), merged.begin() + kept, merged.end());
    // The constructor set this to the new count, but the remaining scores still come from the
    // earlier reading of the whole index.
    search.scoredAt_ = scoredAt_;
    search.retested_ = documents;
    return search;
}

} // namespace qor
