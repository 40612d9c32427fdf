/*
 * Picks out the pieces of a cited source that an answer's claims share their weightiest terms
 * with. The answer is parsed into claims once, and a citation that has text gets those bearing its
 * number. Claims and source pieces go through the same term splitting, so their figures compare in
 * one form. A winning piece is stripped of Markdown before it is shortened, because shortening
 * splits at plain blanks and measures the text as shown.
 */
#include "answers/CitationQuote.h"

#include "answers/AnswerText.h"
#include "search/LibrarySearch.h"
#include "base/ModelText.h"
#include "base/Regex.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace qor::CitationQuote {

namespace {

constexpr std::size_t mostQuotes = 3;
constexpr std::size_t longestLine = 300;
constexpr std::size_t longestQuote = 200;
constexpr std::size_t wordsBefore = 12;
constexpr std::size_t wordsAfter = 6;
constexpr std::int64_t strong = 8;

std::vector<UText16> lines(const std::string& text) {
    std::vector<UText16> found;
    for (const std::string& line : AnswerText::lines(text)) found.push_back(u16(line));
    return found;
}

// The year test comes before the digit count, or a year's four digits would make it strong: "2024"
// gives 2, "450" and "3.5" give 8, "31" gives 2 and "rent" 1.
std::int64_t weight(const std::string& term) {
    static const Regex year("(19|20)\\d\\d");
    const auto digits = std::ranges::count_if(term, [](char c) { return c >= '0' && c <= '9'; });
    if (digits == 0) return 1;
    if (year.wholeMatch(u16(term))) return 2;
    if (digits >= 3 || term.find('.') != std::string::npos) return strong;
    return 2;
}

std::set<std::string> setOf(const std::vector<std::string>& list) { return {list.begin(), list.end()}; }

bool hasLetterOrDigit(const UText16& text) {
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        if (u_isalpha(text.char32At(i)) || isNumberChar(text.char32At(i))) return true;
    return false;
}

// Runs of blanks yield no empty words. At the last word find returns npos, min turns that into the
// size, and the step past it ends the loop.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) found.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return found;
}

bool endsClause(const std::string& word) {
    return !word.empty() && std::string_view(".!?:;").find(word.back()) != std::string_view::npos;
}

} // namespace

// A comma goes only with a digit before it and three after: "1,250,000" becomes "1250000", while
// "3,14" keeps its comma.
std::vector<std::string> terms(const std::string& text) {
    static const Regex grouping("(?<=\\d),(?=\\d{3})");
    return LibrarySearch::terms(utf8(grouping.replacingAll(u16(text), UText16())));
}

// The list is made a set first, so a repeated term counts once: "rent", "rent", "1250" against a
// piece holding both score 1 + 8 = 9.
std::int64_t score(const std::vector<std::string>& list, const std::set<std::string>& in) {
    std::int64_t total = 0;
    for (const std::string& term : setOf(list))
        if (in.contains(term)) total += weight(term);
    return total;
}

// Adjacent markers form one run and share its words. "Rent is 900 [1][2]. Due in May [3]." gives
// claims 1 and 2 the words "Rent is 900 " and claim 3 ". Due in May ". Text after a line's last
// marker makes no claim.
std::vector<Claim> claims(const std::string& answer) {
    static const Regex run("(?:\\[\\d+\\]\\s*)+");
    static const Regex number("\\[(\\d+)\\]");
    std::vector<Claim> found;
    for (const UText16& line : lines(answer)) {
        int32_t from = 0;
        const std::string whole = utf8(line);
        for (const RegexMatch& match : run.matches(line)) {
            const std::string claimWords = utf8(slice(line, from, match.start()));
            const UText16 markers = match.text(line);
            for (const RegexMatch& marker : number.matches(markers)) {
                const std::string digits = utf8(marker.text(markers, 1));
                // Eighteen digits always fit in 64 bits, while nineteen may not and would make
                // stoll throw.
                found.push_back({digits.size() <= 18 ? std::stoll(digits) : 0, claimWords, whole});
            }
            from = match.end();
        }
    }
    return found;
}

std::vector<std::string> candidates(const std::string& source) {
    // The mark must be followed by a blank and a likely sentence start, so "3.50" and "e.g. five"
    // aren't cut. The lookahead leaves that start to the next piece.
    static const Regex cut("[.!?](?=\\s+[A-Z0-9*(\\[\"])");
    std::vector<std::string> pieces;
    for (const UText16& line : lines(source)) {
        // Counted in code points, not UTF-16 units. A line of up to 300 stays whole, whatever it
        // holds.
        if (static_cast<std::size_t>(line.countChar32()) <= longestLine) {
            pieces.push_back(utf8(line));
            continue;
        }
        int32_t start = 0;
        std::vector<UText16> parts;
        for (const RegexMatch& match : cut.matches(line)) {
            parts.push_back(slice(line, start, match.end()));
            start = match.end();
        }
        parts.push_back(slice(line, start));
        for (const UText16& part : parts)
            if (hasLetterOrDigit(part)) pieces.push_back(utf8(part));
    }
    return pieces;
}

std::string plain(const std::string& piece) {
    // The anchors match only at the start of the text, which is enough for pieces of a single
    // line: "## **Rent**  due" ends up as "Rent due".
    static const Regex marks("\\*\\*|__|^#+\\s|^\\s*[-•]\\s");
    const std::string stripped = utf8(marks.replacingAll(u16(piece), UText16()));
    std::string text;
    for (std::size_t at = 0; at < stripped.size();) {
        const std::size_t start = stripped.find_first_not_of(" \t\n\r\v\f", at);
        if (start == std::string::npos) break;
        const std::size_t end = std::min(stripped.find_first_of(" \t\n\r\v\f", start), stripped.size());
        text += (text.empty() ? "" : " ") + stripped.substr(start, end - start);
        at = end;
    }
    return text;
}

// Keeps the words from the first match to the last, with some context on both sides. The limit of
// 200 decides only whether to cut: matches far apart keep all that lies between them, so the
// result may still be longer.
std::string trim(const std::string& quote, const std::set<std::string>& claimTerms) {
    if (characterCount(quote) <= longestQuote) return quote;
    const std::vector<std::string> list = words(quote);
    std::vector<std::size_t> matching;
    std::vector<std::size_t> strongOnes;
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::vector<std::string> shared;
        for (const std::string& term : terms(list[i]))
            if (claimTerms.contains(term)) shared.push_back(term);
        if (shared.empty()) continue;
        matching.push_back(i);
        if (score(shared, claimTerms) >= strong) strongOnes.push_back(i);
    }
    if (matching.empty()) return quote;
    // Where strong words exist they alone set the window, so a common word far away doesn't
    // stretch it.
    const std::vector<std::size_t>& chosen = strongOnes.empty() ? matching : strongOnes;
    const std::size_t first = chosen.front();
    const std::size_t last = chosen.back();
    std::size_t start = first > wordsBefore ? first - wordsBefore : 0;
    // Looks back up to twelve words for the end of a clause, to start right after it. With the
    // first match at word 20 the window starts at 8, but at 15 if word 14 ends in a full stop. The
    // bound is written as a sum because the unsigned difference could wrap.
    for (std::size_t s = first; s + wordsBefore >= first && s > 0; --s)
        if (endsClause(list[s - 1])) {
            start = s;
            break;
        }
    const std::size_t end = std::min(last + wordsAfter + 1, list.size());
    std::string text;
    for (std::size_t i = start; i < end; ++i) text += (i > start ? " " : "") + list[i];
    return text;
}

std::vector<std::string> quotes(const std::vector<Claim>& claimsOfSource, const std::string& source) {
    std::vector<std::pair<std::string, std::set<std::string>>> pieces;
    // Term sets are built once for all claims, and before the piece is moved from.
    for (std::string& piece : candidates(source)) {
        std::set<std::string> of = setOf(terms(piece));
        pieces.emplace_back(std::move(piece), std::move(of));
    }
    std::vector<std::string> found;
    for (const Claim& claim : claimsOfSource) {
        // The empty check also protects the access to the best piece below.
        if (found.size() == mostQuotes || pieces.empty()) break;
        const std::vector<std::string> claimTerms = terms(claim.words);
        const std::vector<std::string> lineTerms = terms(claim.line);
        std::size_t best = 0;
        std::int64_t bestW = -1;
        std::int64_t bestL = -1;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const std::int64_t w = score(claimTerms, pieces[i].second);
            const std::int64_t l = score(lineTerms, pieces[i].second);
            // The claim's own words decide and its whole line breaks ties; on a full tie the
            // earlier piece stays. Starting from -1 means the first piece is always taken.
            if (w > bestW || (w == bestW && l > bestL)) {
                best = i;
                bestW = w;
                bestL = l;
            }
        }
        const std::set<std::string> own = setOf(claimTerms);
        // A claim worth 1 needs that 1, one worth 10 needs just 3, and one without terms still
        // needs 1. A piece that falls short is kept if it scores above 2 on the whole line.
        const std::int64_t needed = std::clamp<std::int64_t>(score(claimTerms, own), 1, 3);
        if (bestW < needed && bestL <= 2) continue;
        // If the claim's own words matched nothing, the line's terms chose the piece, so they
        // guide the cut too.
        const std::string quote = trim(plain(pieces[best].first), bestW > 0 ? own : setOf(lineTerms));
        if (std::ranges::find(found, quote) == found.end()) found.push_back(quote);
    }
    return found;
}

std::vector<Citation> attach(const std::string& answer, std::vector<Citation> citations) {
    const std::vector<Claim> all = claims(answer);
    for (Citation& citation : citations) {
        if (citation.text.empty()) continue;
        std::vector<Claim> own;
        std::ranges::copy_if(all, std::back_inserter(own),
                             [&](const Claim& claim) { return claim.number == citation.number; });
        std::vector<std::string> found = own.empty() ? std::vector<std::string>{} : quotes(own, citation.text);
        // Text without a match leaves no value rather than an empty list, and replaces quotes the
        // citation came with.
        citation.quotes = found.empty() ? std::nullopt : std::optional(std::move(found));
    }
    return citations;
}

} // namespace qor::CitationQuote
