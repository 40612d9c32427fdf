/*
 * Decides which packed rows the register shows and in what order, working on indices so that no
 * row is copied. A filtering pass turns the typed texts into comparable values once, tests each
 * row against them and then sorts the indices that are left. The search object lives for one pass
 * and remembers its answers per category and per amount, so it must not be kept for other rows or
 * another search text. Finding duplicates is separate and looks at one page of rows.
 */
#include "accounting/register/TransactionsFilters.h"

#include "appcore/LedgerText.h"

#include <base/HomeCurrency.h>
#include <ledger/TransactionLabels.h>

#include <QLocale>
#include <algorithm>
#include <map>
#include <unordered_map>

namespace qor {
namespace {

// Spaces and tabs only: a search of other white space is searched for.
QString trimmedSearch(const QString& text) {
    // The range runs from from up to but not including to. A space, a tab, "coffee" and a space
    // make 9 characters: from stops at 2, to at 8, and 6 characters are taken. A text of blanks
    // alone ends with both equal and gives an empty string.
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t')) ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) --to;
    return text.mid(from, to - from);
}

// Rows' keys are read once into a compact list and the stable sort moves only keys. Equal keys
// keep the rows' order.
template <class Key>
void sortKept(std::vector<int>& kept, bool ascending, Key key) {
    using Value = decltype(key(0));
    std::vector<std::pair<Value, int>> keyed;
    keyed.reserve(kept.size());
    for (int i : kept) keyed.emplace_back(key(static_cast<std::size_t>(i)), i);
    // Descending swaps the comparison instead of reversing the result, so equal keys keep their
    // order both ways. Amounts 5, 7, 5 in rows 0, 1, 2 come out descending as rows 1, 0, 2; a
    // reversal would give 1, 2, 0.
    if (ascending)
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    else
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
    for (std::size_t n = 0; n < keyed.size(); ++n) kept[n] = keyed[n].second;
}

void sortKept(std::vector<int>& kept, const PackedTransactions& rows, const LedgerSort& sort) {
    if (kept.empty()) return;
    if (sort.title == QStringLiteral("Date"))
        return sortKept(kept, sort.ascending, [&](std::size_t i) { return rows.date(i); });
    // Descriptions and accounts are compared by ranks the packed rows already hold, not by their
    // text.
    if (sort.title == QStringLiteral("Description"))
        return sortKept(kept, sort.ascending, [&](std::size_t i) { return rows.entry(i).descriptionRank; });
    if (sort.title == QStringLiteral("Account"))
        return sortKept(kept, sort.ascending, [&](std::size_t i) { return rows.accountRank(i); });
    // A title matched by none of the above sorts by the signed amount.
    sortKept(kept, sort.ascending, [&](std::size_t i) { return rows.entry(i).signedCents; });
}

bool isAscii(std::string_view text) {
    // Without the cast, a platform with signed char would see bytes from 0x80 up as negative and
    // pass them as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds the text but not the needle, which must arrive in lower case. For "Blue Cafe" and "cafe"
// the match is found at 5.
bool containsAsciiFolded(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
        std::size_t n = 0;
        while (n < needle.size() && asciiLower(text[at + n]) == needle[n]) ++n;
        if (n == needle.size()) return true;
    }
    return false;
}

// A search over the rows' descriptions, categories and amounts (as the table shows them and as a
// bank writes them), ignoring case. Amounts are written out only when the search could be in one,
// and once for each amount.
class Search {
public:
    // The needle must already be case-folded. The ascii flag is computed from utf8, so utf8 has to
    // stay declared before it.
    Search(const QString& folded, const PackedTransactions& rows)
        : needle(folded), utf8(folded.toStdString()), ascii(isAscii(utf8)), currency(HomeCurrency::cachedCode()) {
        for (const TransactionCategory& category : rows.categories())
            categoryHits.push_back(QString::fromStdString(category.name).toCaseFolded().contains(needle));
        // Every character an amount can be written with; a search with another is in no amount.
        const QString sample = amountTexts(-123456789);
        // The sample number has no 0 in it, so digits are let through by a test of their own.
        amounts = std::all_of(needle.begin(), needle.end(), [&](QChar c) { return sample.contains(c) || c.isDigit(); });
    }

    bool matches(const PackedTransactions& rows, std::size_t i) {
        const PackedTransactions::Entry& entry = rows.entry(i);
        // A negative category means the row has none; otherwise it indexes the list the hits were
        // built from.
        if (entry.category >= 0 && categoryHits[static_cast<std::size_t>(entry.category)]) return true;
        const std::string_view merchant = rows.merchant(i);
        // The byte comparison folds A to Z only, so it is used when both sides are ASCII. Any
        // other pair goes through Qt's Unicode folding, which costs a string for each row.
        if (ascii && isAscii(merchant) ? containsAsciiFolded(merchant, utf8)
                                       : QString::fromUtf8(merchant.data(), static_cast<qsizetype>(merchant.size()))
                                             .toCaseFolded()
                                             .contains(needle))
            return true;
        if (!amounts) return false;
        // A row that is not a credit has its sign turned before the amount is written out:
        // signedCents of -1250 is searched as 1250.
        const std::int64_t cents = entry.has(PackedTransactions::credit) ? entry.signedCents : -entry.signedCents;
        // The false is a placeholder, replaced on the next line when the amount is new. Forty rows
        // of one amount format it once.
        const auto [found, added] = amountHits.try_emplace(cents, false);
        if (added) found->second = amountTexts(cents).contains(needle);
        return found->second;
    }

private:
    // The separator keeps a search from matching across two spellings: "12.50" followed directly
    // by "12.50" would otherwise contain "5012".
    QString amountTexts(std::int64_t cents) const {
        return (ledgerMoneyText(cents, false) + QChar(0x1F) +
                QString::fromStdString(HomeCurrency::currencyText(cents, currency)) + QChar(0x1F) +
                QString::fromStdString(HomeCurrency::plainAmountText(cents, currency)))
            .toCaseFolded();
    }

    QString needle;
    std::string utf8;
    bool ascii;
    std::string currency;
    bool amounts = true;
    std::vector<bool> categoryHits;
    std::unordered_map<std::int64_t, bool> amountHits;
};

} // namespace

QStringList TransactionsFilters::statuses() {
    return {QStringLiteral("All"), QStringLiteral("Needs Review"), QStringLiteral("Done")};
}

std::optional<QString> TransactionsFilters::day(const QString& typed) {
    if (typed.trimmed().isEmpty()) return std::nullopt;
    const std::optional<std::string> day = normalizedFilterDay(typed.toStdString(), QLocale().name().toStdString());
    if (!day) return std::nullopt;
    return QString::fromStdString(*day);
}

bool TransactionsFilters::reversed() const {
    const auto from = day(start), to = day(end);
    // Days written yyyy-MM-dd sort as text in calendar order, so "2024-09-30" comes before
    // "2024-10-01". With either end missing the range is not reversed.
    return from && to && *to < *from;
}

bool TransactionsFilters::onlyStatus() const {
    // An end counts as soon as it has text, whether or not it gives a day. The sort is left out,
    // since it drops no rows.
    return trimmedSearch(search).isEmpty() && start.isEmpty() && end.isEmpty() && account.isEmpty() && type.isEmpty() &&
           categoryName.isEmpty();
}

std::vector<int> TransactionsFilters::filtered(const PackedTransactions& rows) const {
    using Entry = PackedTransactions::Entry;
    const QString needle = trimmedSearch(search).toCaseFolded();
    const std::optional<QString> from = day(start), to = day(end);
    const std::string first = from ? from->toStdString() : std::string();
    const std::string last = to ? to->toStdString() : std::string();
    const std::string accountText = account.toStdString(), typeText = type.toStdString();
    const std::string categoryText = categoryName.toStdString();
    std::vector<bool> inCategory;
    // Matching is by name, so categories sharing the name all pass. A name that no category has
    // leaves every flag false, and no row is kept.
    for (const TransactionCategory& category : rows.categories()) inCategory.push_back(category.name == categoryText);
    std::optional<Search> searching;
    if (!needle.isEmpty()) searching.emplace(needle, rows);
    std::vector<int> kept;
    kept.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Entry& entry = rows.entry(i);
        const bool done = entry.has(PackedTransactions::done);
        if (status == QStringLiteral("Done") && !done) continue;
        // Any status other than "All" and "Done" keeps the rows that are not done.
        if (status != QStringLiteral("All") && status != QStringLiteral("Done") && done) continue;
        if (!accountText.empty() && rows.account(i) != accountText) continue;
        // The entry stores the bank type plus one, leaving 0 for none: a stored 3 is type 2. A row
        // without a type fails any type filter.
        if (!typeText.empty() &&
            (!entry.type || rawValue(static_cast<CardTransaction::BankType>(entry.type - 1)) != typeText))
            continue;
        if (!categoryText.empty() && (entry.category < 0 || !inCategory[static_cast<std::size_t>(entry.category)]))
            continue;
        if (searching && !searching->matches(rows, i)) continue;
        // Both ends are inclusive. An undated row passes while no end is set and drops out as soon
        // as one is.
        if (from || to) {
            if (!entry.has(PackedTransactions::dated)) continue;
            const std::string_view date = rows.date(i);
            if (from && date < first) continue;
            if (to && date > last) continue;
        }
        // Indices are added in load order, which is the order the stable sort keeps among equal
        // keys.
        kept.push_back(static_cast<int>(i));
    }
    if (sort) sortKept(kept, rows, *sort);
    return kept;
}

// With 120 rows the last page is 119 / 50 = 2, so page 5 becomes 2. With none, -1 / 50 rounds
// toward zero and gives page 0; a negative page also becomes 0.
int TransactionsFilters::pageInUse(int page, int count) { return std::max(0, std::min(page, (count - 1) / pageSize)); }

std::set<QString> duplicateIDs(const std::vector<const TransactionRow*>& page) {
    std::map<QString, std::vector<QString>> groups;
    for (const TransactionRow* row : page) groups[row->duplicateKey()].push_back(row->id);
    std::set<QString> ids;
    // Every member of a group is reported, the first one included; a key held by one row adds
    // nothing.
    for (const auto& [key, members] : groups)
        if (members.size() > 1) ids.insert(members.begin(), members.end());
    return ids;
}

} // namespace qor
