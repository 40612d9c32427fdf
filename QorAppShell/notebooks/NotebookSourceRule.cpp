/*
 * Decides which sources fit a find and except rule by comparing whole words. Both sides must reach
 * the comparison in the same form: parse() lower-cases the rule, matches() lower-cases the source
 * text, and both are put in canonical form before they meet in a set. terms() turns the two fields
 * into one marked text so that a single parser handles them, and splitQuery() uses the same parser
 * for a search line. Nothing is kept between calls.
 */
#include "notebooks/NotebookSourceRule.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <set>

namespace qor::NotebookSourceRule {

namespace {

// Makes "é" typed as one code point equal to "e" followed by a combining accent. If ICU reports a
// failure the text is used as it stands, so the comparison still goes ahead.
icu::UnicodeString canonical(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    icu::UnicodeString normal = nfc->normalize(text, status);
    return U_FAILURE(status) ? text : normal;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string lowered(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    // The root locale keeps the result the same in every user language; under Turkish rules a
    // capital "I" would lower to a dotless letter.
    unicode.toLower(icu::Locale::getRoot());
    return utf8(unicode);
}

bool isWordCharacter(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0; }

bool isBlank(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

// Splits at Unicode white space, dropping empty tokens.
std::vector<std::string> tokens(const std::string& text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    std::vector<std::string> found;
    icu::UnicodeString current;
    for (int32_t i = 0; i < unicode.length();) {
        const UChar32 c = unicode.char32At(i);
        // A code point outside the basic plane takes two units, so the step must follow its
        // length.
        i += U16_LENGTH(c);
        if (!isBlank(c)) {
            current.append(c);
            continue;
        }
        if (!current.isEmpty()) found.push_back(utf8(current));
        current.remove();
    }
    // The last token has no white space after it to trigger the push in the loop.
    if (!current.isEmpty()) found.push_back(utf8(current));
    return found;
}

// Spaces and tabs off both ends; line breaks stay.
QString trimmedOfSpaces(const QString& text) {
    const auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

} // namespace

// Walks the text by grapheme cluster and judges each by its first code point, so a letter keeps
// its combining marks. "Q3-tax" gives "Q3" and "tax". Case is left alone, so callers lower the
// text first. If no iterator can be made, the list is empty.
Words words(const std::string& text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    Words found;
    if (U_FAILURE(status)) return found;
    clusters->setText(unicode);
    icu::UnicodeString current;
    for (int32_t start = clusters->first(), end = clusters->next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters->next()) {
        if (isWordCharacter(unicode.char32At(start))) {
            current.append(unicode, start, end - start);
            continue;
        }
        if (!current.isEmpty()) found.push_back(utf8(canonical(current)));
        current.remove();
    }
    if (!current.isEmpty()) found.push_back(utf8(canonical(current)));
    return found;
}

bool matches(const std::string& text, const Words& anyOf, const Words& noneOf) {
    const Words found = words(lowered(text));
    const std::set<std::string> present(found.begin(), found.end());
    // Entries are normalised here but not lower-cased, so callers must pass lower-case words, as
    // parse() returns them.
    const auto has = [&](const std::string& entry) {
        return present.contains(utf8(canonical(icu::UnicodeString::fromUTF8(entry))));
    };
    // An empty find list lets every text through to the except test. With find "tax" and except
    // "draft", "Tax 2024" passes and "Tax draft" does not.
    if (!anyOf.empty() && std::none_of(anyOf.begin(), anyOf.end(), has)) return false;
    return std::none_of(noneOf.begin(), noneOf.end(), has);
}

std::vector<NotebookSource> matchingSources(const std::vector<NotebookSource>& sources, const Words& anyOf,
                                            const Words& noneOf) {
    std::vector<NotebookSource> kept;
    // The space put between title and summary keeps the last word of one from merging with the
    // first of the other. The order of the sources is kept.
    for (const NotebookSource& source : sources)
        if (matches(source.title + " " + source.summary, anyOf, noneOf)) kept.push_back(source);
    return kept;
}

std::pair<Words, Words> parse(const std::string& text) {
    std::pair<Words, Words> lists;
    for (const std::string& token : tokens(lowered(text))) {
        // The first character alone picks the list, and then all leading marks are stripped: "tax
        // +-Draft" gives "tax" in the first list and "draft" in the second. A token made only of
        // marks is skipped.
        const std::size_t start = token.find_first_not_of("+-");
        if (start == std::string::npos) continue;
        (token.front() == '+' ? lists.second : lists.first).push_back(token.substr(start));
    }
    return lists;
}

Terms terms(const std::string& find, const std::string& except) {
    std::string joined = find;
    // Each except word gets its own plus sign, since parse() marks token by token: "tax" with
    // "draft old" becomes "tax +draft +old". A word already typed with a plus in the find field
    // joins the except list too.
    for (const std::string& token : tokens(except)) joined += " +" + token;
    auto [found, left] = parse(joined);
    return {std::move(found), std::move(left)};
}

QString summary(long long count, const QString& find, const QString& except) {
    if (count < 1) return QStringLiteral("No sources match.");
    // The number is filled in before the typed text is added, so a "%1" in a field is not taken
    // for a placeholder. For 2, "tax" and "draft" the line reads: 2 sources match “tax”, except
    // “draft”.
    QString line = count == 1 ? QStringLiteral("1 source matches") : QStringLiteral("%1 sources match").arg(count);
    const QString findText = trimmedOfSpaces(find);
    const QString exceptText = trimmedOfSpaces(except);
    if (!findText.isEmpty()) line += QStringLiteral(" \u201C") + findText + QStringLiteral("\u201D");
    if (!exceptText.isEmpty()) line += QStringLiteral(", except \u201C") + exceptText + QStringLiteral("\u201D");
    return line + QLatin1Char('.');
}

SplitQuery splitQuery(const std::string& query) {
    SplitQuery split;
    std::string marked;
    for (const std::string& token : tokens(query)) {
        // tokens() returns no empty token, so front() is valid here.
        if (token.front() == '-' || token.front() == '+') {
            marked += (marked.empty() ? "" : " ") + token;
            continue;
        }
        split.plain += (split.plain.empty() ? "" : " ") + token;
    }
    auto [minus, plus] = parse(marked);
    // The plain part keeps its case while the marked words come back lowered: "Rent -Tax +old"
    // gives plain "Rent" with "tax" and "old". Without a minus word the plus words are dropped as
    // well.
    if (!minus.empty()) split.marked = std::make_pair(std::move(minus), std::move(plus));
    return split;
}

} // namespace qor::NotebookSourceRule
