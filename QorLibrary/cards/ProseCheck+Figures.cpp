/*
 * Compares the numbers of a written text with those printed on a document's pages and words the
 * differences as a correction. check() reduces the number runs of both sides to comma-free keys,
 * so that two spellings of one number meet, and fills a Report that correction() turns into
 * sentences. pageFigures() compares amounts in minor units instead, since one run may have two
 * readings there. No result carries over between calls.
 */
#include "cards/ProseCheck.h"

#include "base/DayReading.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"

#include <algorithm>

namespace qor::ProseCheck {

namespace {

// "1,250.00" and "1250" both become "1250", while "1,250.50" keeps its cents as "1250.50". Both
// sides of a comparison must pass through here, or equal numbers miss each other.
std::string key(const UText16& run) {
    std::string out = utf8(run);
    out.erase(std::remove(out.begin(), out.end(), ','), out.end());
    if (out.size() >= 3 && out.compare(out.size() - 3, 3, ".00") == 0) out.resize(out.size() - 3);
    return out;
}

std::string joined(const std::vector<std::string>& texts, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? separator : "") + texts[i];
    return out;
}

void addOnce(std::vector<std::string>& list, std::string text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

UText16 numericPart(const UText16& text) {
    UText16 out;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        if (isNumberChar(text.char32At(i))) out.append(text.char32At(i));
    return out;
}

} // namespace

std::vector<std::int64_t> spellings(const UText16& run) {
    static const Regex decimalComma("\\d+,\\d{1,2}");
    const std::int64_t scale = HomeCurrency::minorUnitsPerUnit();
    std::vector<std::int64_t> out;
    const std::string written = utf8(run);
    std::string plain = written;
    plain.erase(std::remove(plain.begin(), plain.end(), ','), plain.end());
    if (const auto amount = Money::parse(plain, scale)) out.push_back(*amount);
    // With 100 minor units to the unit, "12,50" gives 125000 from the reading without commas and
    // 1250 from this one. "1,250" has three digits after its comma and gets only the first.
    if (decimalComma.wholeMatch(run))
        if (const auto amount = Money::parse(written, scale, {',', std::nullopt, true})) out.push_back(*amount);
    return out;
}

std::vector<std::string> pageFigures(const std::vector<std::string>& candidates,
                                     const std::vector<std::string>& pages) {
    std::set<std::int64_t> pool;
    for (const auto& run : numberRuns(u16(joined(pages, "\n"))))
        for (const auto amount : spellings(run)) pool.insert(amount);
    std::vector<std::string> out;
    for (const auto& candidate : candidates) {
        const UText16 text = u16(candidate);
        if (figureRuns(text).empty()) continue;
        const auto readings = spellings(text);
        // A candidate without any reading is returned as well, as any_of over an empty list is
        // false.
        const bool printed = std::any_of(readings.begin(), readings.end(), [&](auto a) { return pool.count(a) > 0; });
        if (!printed) out.push_back(candidate);
    }
    return out;
}

bool isDigitTail(const UText16& run, const std::set<std::string>& pageKeys) {
    if (run.countChar32() < 4 || numericPart(run) != run) return false;
    return std::any_of(pageKeys.begin(), pageKeys.end(), [&](const std::string& pageKey) {
        // Separators go before the ends are compared, so the tail "1234" is found in
        // "5500-0000-1234".
        const UText16 digits = numericPart(u16(pageKey));
        return digits.length() >= run.length() && digits.endsWith(run);
    });
}

Report check(std::string_view prose, const std::vector<std::string>& pages) {
    const std::string pageText = joined(pages, "\n");
    const UText16 page = u16(pageText);
    std::set<std::string> pageKeys;
    for (const auto& run : numberRuns(page)) pageKeys.insert(key(run));
    std::set<std::string> known = pageKeys;
    known.merge(DayReading::printed(pageText));

    Report report;
    std::set<std::string> proseKeys;
    for (const auto& run : numberRuns(u16(prose))) {
        // Recorded before the test below, because a number the pages bear out must still count as
        // mentioned when the dropped figures are sought.
        proseKeys.insert(key(run));
        if (known.count(key(run)) || isDigitTail(run, pageKeys)) continue;
        addOnce(report.invented, utf8(run));
    }
    for (const auto& figure : figureRuns(page))
        if (!proseKeys.count(key(figure))) addOnce(report.dropped, utf8(figure));
    return report;
}

std::string Report::correction() const {
    std::vector<std::string> lines;
    if (!invented.empty())
        lines.push_back("These numbers are NOT in the document; remove or correct them: " + joined(invented, ", "));
    if (!dropped.empty())
        lines.push_back("These amounts from the document are missing; include each one: " + joined(dropped, ", "));
    return joined(lines, "\n");
}

} // namespace qor::ProseCheck
