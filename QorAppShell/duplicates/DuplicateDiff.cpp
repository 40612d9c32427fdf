/*
 * Finds the lines of one document that have no counterpart in another. Stored pages become lines,
 * lines become keys that ignore case, spacing and punctuation, and the other document's keys are
 * counted and used up one by one. Comparing a pair takes two passes with the sides swapped, since
 * each pass reports only what its first document has extra.
 */
#include "duplicates/DuplicateDiff.h"

#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>

#include <services/JsonCoding.h>

#include <unordered_map>

namespace qor {

std::vector<PageElement> pageLines(const std::optional<std::string>& elementsJSON, const std::string& text) {
    std::vector<PageElement> elements;
    if (elementsJSON) {
        try {
            elements = fromJson<std::vector<PageElement>>(Json::parse(*elementsJSON));
        } catch (const std::exception&) {
            // Elements that can't be parsed count as none, so the page falls back to its plain
            // text.
            elements.clear();
        }
    }
    // One element that is no picture is enough to return the whole list, pictures included;
    // lineKey leaves those out later.
    for (const PageElement& element : elements)
        if (element.type != PageElement::picture) return elements;
    std::vector<PageElement> lines;
    std::size_t start = 0;
    // For "a\n\nb" the starts are 0, 2, 3 and 5: "a" is taken, the empty line skipped, "b" runs to
    // the end of the text, and 5 is past the size of 4.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) lines.push_back({text.substr(start, end - start), std::nullopt, "text"});
        start = end + 1;
    }
    return lines;
}

DocumentLines documentLines(ImportStore& store, std::int64_t documentID) {
    DocumentLines lines;
    for (const auto& [elements, text] : store.documents().pageElements(documentID))
        lines.push_back(pageLines(elements, text));
    return lines;
}

// "Total: 12.50" and "TOTAL 12,50" both give "total1250" and so match.
std::optional<std::string> lineKey(const PageElement& line) {
    if (line.type == PageElement::picture) return std::nullopt;
    const QString lower = QString::fromStdString(line.text).toLower();
    QString kept;
    kept.reserve(lower.size());
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar unit = lower[i];
        // A character outside the basic plane takes two units and is judged as one code point;
        // tested singly, neither half would count as a letter.
        if (unit.isHighSurrogate() && i + 1 < lower.size() && lower[i + 1].isLowSurrogate()) {
            if (QChar::isLetterOrNumber(QChar::surrogateToUcs4(unit, lower[i + 1])))
                kept.append(unit).append(lower[i + 1]);
            ++i;
        } else if (unit.isLetterOrNumber()) {
            kept.append(unit);
        }
    }
    if (kept.isEmpty()) return std::nullopt;
    return kept.toStdString();
}

LineKeys lineKeys(const DocumentLines& lines) {
    LineKeys keys;
    keys.reserve(lines.size());
    for (const auto& page : lines) {
        auto& pageKeys = keys.emplace_back();
        pageKeys.reserve(page.size());
        for (const PageElement& line : page) pageKeys.push_back(lineKey(line));
    }
    return keys;
}

// Counts matter, not mere presence: if "total" stands twice here and once in the other, the first
// uses up the count and the second is reported. The keys must run parallel to the lines. The
// result has as many pages as the lines, empty ones included, so page indexes stay valid.
DocumentLines differingLines(const DocumentLines& lines, const LineKeys& keys, const LineKeys& otherKeys) {
    std::unordered_map<std::string, std::int64_t> counts;
    for (const auto& page : otherKeys)
        for (const auto& key : page)
            if (key) ++counts[*key];
    DocumentLines result(lines.size());
    for (std::size_t p = 0; p < lines.size() && p < keys.size(); ++p) {
        for (std::size_t i = 0; i < lines[p].size() && i < keys[p].size(); ++i) {
            const auto& key = keys[p][i];
            if (!key) continue;
            auto found = counts.find(*key);
            if (found != counts.end() && found->second > 0) {
                --found->second;
                continue;
            }
            // A line without a box can't be outlined and is dropped, but above it has used up a
            // counterpart like any other.
            if (lines[p][i].box) result[p].push_back(lines[p][i]);
        }
    }
    return result;
}

std::map<std::int64_t, std::vector<PageElement>> firstPageDifferences(ImportStore& store, std::int64_t a,
                                                                      std::int64_t b) {
    try {
        // Whole documents are matched although only first pages are returned, so a line that moved
        // from page 1 to page 3 is no difference.
        const DocumentLines linesA = documentLines(store, a), linesB = documentLines(store, b);
        const LineKeys keysA = lineKeys(linesA), keysB = lineKeys(linesB);
        const DocumentLines onlyA = differingLines(linesA, keysA, keysB);
        const DocumentLines onlyB = differingLines(linesB, keysB, keysA);
        return {{a, onlyA.empty() ? std::vector<PageElement>{} : onlyA.front()},
                {b, onlyB.empty() ? std::vector<PageElement>{} : onlyB.front()}};
    } catch (const std::exception&) {
        return {};
    }
}

QString linesDifferText(qint64 count) {
    return count == 1 ? QStringLiteral("1 line differs") : QStringLiteral("%1 lines differ").arg(count);
}

} // namespace qor
