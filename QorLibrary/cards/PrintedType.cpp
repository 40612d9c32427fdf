#include "cards/PrintedType.h"

#include "base/DocumentKind.h"
#include "base/Regex.h"

#include <array>
#include <memory>
#include <vector>

namespace qor::PrintedType {

namespace {

const char* const fieldLabel = R"((?:\s+(?:number|no\b|date|total|amount|details|to\b|from\b)|:))";

struct KindRow {
    DocumentKind kind;
    const char* heading;
};

const std::array<KindRow, 5> kindTable{{
    {DocumentKind::receipt, R"((?:(?:sales|payment|purchase|order|cash)\s+)?receipt(?:\s*#?\s*[\w-]*\d[\w-]*)?)"},
    {DocumentKind::invoice, R"((?:(?:tax|sales|commercial)\s+)?invoice(?:\s*#?\s*[\w-]*\d[\w-]*)?)"},
    {DocumentKind::quote, R"((?:estimate|quote|quotation)(?:\s*#?\s*[\w-]*\d[\w-]*)?)"},
    {DocumentKind::accountStatement, R"(statement of account(?:\s*#?\s*[\w-]*\d[\w-]*)?)"},
    {DocumentKind::other, R"(credit (?:note|memo)(?:\s*#?\s*[\w-]*\d[\w-]*)?)"},
}};

// Per kind: the heading form after "#" marks, and the whole-line form.
struct KindPatterns {
    std::unique_ptr<Regex> marked;
    std::unique_ptr<Regex> whole;
};

const std::vector<KindPatterns>& kindPatterns() {
    static const std::vector<KindPatterns> patterns = [] {
        std::vector<KindPatterns> built;
        for (const KindRow& row : kindTable) {
            const std::string marked = std::string("^(?:") + row.heading + ")(?!\\w)(?!" + fieldLabel + ")";
            const std::string whole = std::string("^(?:") + row.heading + ")$";
            built.push_back({std::make_unique<Regex>(marked.c_str()), std::make_unique<Regex>(whole.c_str())});
        }
        return built;
    }();
    return patterns;
}

bool isLineBreak(UChar32 c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isHorizontalSpace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

UText16 trimmedHorizontally(const UText16& line) {
    int32_t start = 0, end = line.length();
    while (start < end && isHorizontalSpace(line.char32At(start))) start = line.moveIndex32(start, 1);
    while (end > start && isHorizontalSpace(line.char32At(line.moveIndex32(end, -1)))) end = line.moveIndex32(end, -1);
    return slice(line, start, end);
}

std::vector<UText16> lines(std::string_view text) {
    std::vector<UText16> out;
    for (const UText16& piece : runsOf(lowered(u16(text)), [](UChar32 c) { return !isLineBreak(c); })) {
        UText16 line = trimmedHorizontally(piece);
        if (!line.isEmpty()) out.push_back(line);
    }
    return out;
}

bool lineNamesKind(const UText16& line, const KindPatterns& patterns) {
    if (!line.startsWith(u"#")) return patterns.whole->contains(line);
    int32_t marks = 0;
    while (marks < line.length() && line.charAt(marks) == u'#') ++marks;
    return patterns.marked->contains(trimmedHorizontally(slice(line, marks)));
}

bool saysPaid(const std::vector<UText16>& all, const UText16& joined) {
    static const Regex paidFacts(R"(amount paid|paid on (?:[a-z]+ )?\d|payment received|paid in full)");
    static const Regex paidWith(R"(\bpaid (?:by |in |with )?(?:cash|check|cheque|card|visa|amex))");
    for (const UText16& line : all)
        if (line == u"paid" || line == u"# paid") return true;
    return paidFacts.contains(joined) || paidWith.contains(joined);
}

bool showsAmountDue(const UText16& joined) {
    static const Regex amountDue(R"((?:amount|balance|total)\s+due\b[^0-9\n]*([0-9][0-9,.]*))");
    for (const RegexMatch& match : amountDue.matches(joined)) {
        const UText16 amount = match.text(joined, 1);
        for (int32_t i = 0; i < amount.length(); ++i)
            if (amount.charAt(i) >= u'1' && amount.charAt(i) <= u'9') return true;
    }
    return false;
}

} // namespace

std::optional<DocumentKind> printedKind(std::string_view text) {
    const std::vector<UText16> all = lines(text);
    std::optional<DocumentKind> kind;
    for (std::size_t i = 0; i < all.size() && i < 8 && !kind; ++i)
        for (std::size_t row = 0; row < kindTable.size() && !kind; ++row)
            if (lineNamesKind(all[i], kindPatterns()[row])) kind = kindTable[row].kind;
    if (!kind || *kind != DocumentKind::invoice) return kind;
    UText16 joined;
    for (std::size_t i = 0; i < all.size(); ++i) joined.append(i ? u"\n" : u"").append(all[i]);
    if (showsAmountDue(joined)) return kind;
    return saysPaid(all, joined) ? DocumentKind::receipt : DocumentKind::invoice;
}

std::optional<std::string> resolvedKind(const std::optional<std::string>& modelKind, std::string_view text) {
    static constexpr DocumentKinds overridable{DocumentKind::receipt, DocumentKind::invoice, DocumentKind::quote,
                                               DocumentKind::other};
    const auto printed = printedKind(text);
    if (printed && (!modelKind || overridable.contains(*modelKind))) return std::string(printed->text());
    return modelKind;
}

} // namespace qor::PrintedType
