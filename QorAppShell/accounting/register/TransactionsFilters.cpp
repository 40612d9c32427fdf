#include "accounting/register/TransactionsFilters.h"

#include <ledger/TransactionLabels.h>

#include <QLocale>
#include <algorithm>
#include <map>

namespace qor {
namespace {

// Spaces and tabs only: a search of other white space is searched for.
QString trimmedSearch(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t')) ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) --to;
    return text.mid(from, to - from);
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

template <class T>
int compared(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

// Rows are large and lie far apart: each kept row's key is read once into a compact list, and the
// stable sort moves only keys. Equal keys keep the rows' order.
template <class Key, class Compare>
void sortKept(std::vector<int>& kept, const std::vector<TransactionRow>& rows, int direction, Key key,
              Compare compare) {
    using Value = decltype(key(rows.front()));
    std::vector<std::pair<Value, int>> keyed;
    keyed.reserve(kept.size());
    for (int i : kept) keyed.emplace_back(key(rows[static_cast<std::size_t>(i)]), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const auto& a, const auto& b) { return compare(a.first, b.first) == direction; });
    for (std::size_t n = 0; n < keyed.size(); ++n) kept[n] = keyed[n].second;
}

void sortKept(std::vector<int>& kept, const std::vector<TransactionRow>& rows, const LedgerSort& sort) {
    if (kept.empty()) return;
    const int direction = sort.ascending ? -1 : 1;
    if (sort.title == QStringLiteral("Date"))
        return sortKept(
            kept, rows, direction, [](const TransactionRow& row) { return row.txn.date.value_or(std::string()); },
            compared<std::string>);
    const auto collated = [](const QCollatorSortKey* a, const QCollatorSortKey* b) { return sign(a->compare(*b)); };
    if (sort.title == QStringLiteral("Description"))
        return sortKept(
            kept, rows, direction, [](const TransactionRow& row) { return &*row.descriptionKey; }, collated);
    if (sort.title == QStringLiteral("Account"))
        return sortKept(
            kept, rows, direction, [](const TransactionRow& row) { return &*row.accountKey; }, collated);
    sortKept(
        kept, rows, direction, [](const TransactionRow& row) { return row.signedCents; }, compared<std::int64_t>);
}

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
    return from && to && *to < *from;
}

bool TransactionsFilters::onlyStatus() const {
    return trimmedSearch(search).isEmpty() && start.isEmpty() && end.isEmpty() && account.isEmpty() && type.isEmpty() &&
           categoryName.isEmpty();
}

std::vector<int> TransactionsFilters::filtered(const std::vector<TransactionRow>& rows) const {
    const QString needle = trimmedSearch(search).toCaseFolded();
    const std::optional<QString> from = day(start), to = day(end);
    const std::string first = from ? from->toStdString() : std::string();
    const std::string last = to ? to->toStdString() : std::string();
    const std::string accountText = account.toStdString(), typeText = type.toStdString();
    const std::string categoryText = categoryName.toStdString();
    std::vector<int> kept;
    kept.reserve(rows.size());
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const TransactionRow& row = rows[static_cast<std::size_t>(i)];
        if (status == QStringLiteral("Done") && !row.done()) continue;
        if (status != QStringLiteral("All") && status != QStringLiteral("Done") && row.done()) continue;
        if (!accountText.empty() && row.txn.account != accountText) continue;
        if (!typeText.empty() && (!row.txn.type || rawValue(*row.txn.type) != typeText)) continue;
        if (!categoryText.empty() && (!row.txn.category || row.txn.category->name != categoryText)) continue;
        if (!needle.isEmpty() && !row.search.contains(needle)) continue;
        if (from || to) {
            if (!row.txn.date) continue;
            if (from && *row.txn.date < first) continue;
            if (to && *row.txn.date > last) continue;
        }
        kept.push_back(i);
    }
    if (sort) sortKept(kept, rows, *sort);
    return kept;
}

int TransactionsFilters::pageInUse(int page, int count) { return std::max(0, std::min(page, (count - 1) / pageSize)); }

QStringList TransactionsFilters::accounts(const std::vector<TransactionRow>& rows) {
    std::set<QString> names;
    for (const TransactionRow& row : rows)
        if (row.txn.statement) names.insert(QString::fromStdString(row.txn.account));
    return {names.begin(), names.end()};
}

QStringList TransactionsFilters::types(const std::vector<TransactionRow>& rows) {
    std::map<QString, QString> byLabel;
    for (const TransactionRow& row : rows)
        if (row.txn.type) byLabel.emplace(row.type, QString::fromUtf8(rawValue(*row.txn.type)));
    QStringList raw;
    for (const auto& [label, value] : byLabel) raw << value;
    return raw;
}

std::set<QString> duplicateIDs(const std::vector<const TransactionRow*>& page) {
    std::map<QString, std::vector<QString>> groups;
    for (const TransactionRow* row : page) groups[row->duplicateKey()].push_back(row->id);
    std::set<QString> ids;
    for (const auto& [key, members] : groups)
        if (members.size() > 1) ids.insert(members.begin(), members.end());
    return ids;
}

} // namespace qor
