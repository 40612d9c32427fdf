/*
 * Answers spending and counting questions from the stored cards, transactions and bank lines. A
 * count goes straight to documentIDs. For the other aggregates, answer resolves the plan's
 * merchants to stored spellings, loads transactions and bank lines as candidates, filters them by
 * category, sorts them, drops double counts, and then renames the merchants and computes the
 * amount. Renaming comes last because the earlier steps work on the stored merchant texts. leftOut
 * loads from the same two sources to tell what wasn't counted and why, and refinedPlan turns
 * category words of a question into a category filter.
 */
#include "search/SpendingAnswer.h"

#include "store/ImportStore.h"
#include "store/cards/EntityNameStore.h"
#include "store/money/CategoryStore.h"
#include "store/money/CoverageStore.h"
#include "search/LibrarySearch.h"
#include "search/PlanFilter.h"
#include "search/QuestionRouter.h"
#include "base/Money.h"
#include "base/Regex.h"
#include "cards/Spending.h"
#include "bank/StatementMatch.h"

#include <algorithm>

namespace qor {

// Returns the first item at the answer's amount: for items of 500, 900 and 900 and a maximum of
// 900 that is the second, the earliest by date in a list built by answer. None when the answer has
// no amount or no item equals it, as is common for an average.
std::optional<SpendingItem> SpendingAnswer::itemMatchingAmount() const {
    if (!cents) return std::nullopt;
    for (const SpendingItem& item : items)
        if (item.cents == *cents) return item;
    return std::nullopt;
}

SpendingAnswer SpendingAnswer::latestDocumentOnly() const {
    // Bank lines carry documentID 0, so they are passed over. The items must be in date order, as
    // answer leaves them, for the last one with a document to be the latest. When no item has a
    // document, the answer comes back unchanged.
    const auto latest = std::find_if(items.rbegin(), items.rend(), [](const SpendingItem& i) { return i.documentID; });
    if (latest == items.rend()) return *this;
    SpendingAnswer narrowed{aggregate, 0, 0, {}};
    for (const SpendingItem& item : items) {
        if (item.documentID != latest->documentID || item.name != latest->name) continue;
        narrowed.items.push_back(item);
        narrowed.cents = Money::add(*narrowed.cents, item.cents);
    }
    narrowed.count = static_cast<std::int64_t>(narrowed.items.size());
    return narrowed;
}

nlohmann::ordered_json toJson(const SpendingItem& item) {
    nlohmann::ordered_json json{{"documentID", item.documentID}, {"name", item.name}};
    if (item.date) json["date"] = *item.date;
    json["merchant"] = item.merchant;
    json["cents"] = item.cents;
    json["kind"] = std::string(rawValue(item.kind));
    return json;
}

// A missing "cents" key means there is no amount, which differs from an amount of 0: a count has
// none, and neither has an average, minimum or maximum over no items.
nlohmann::ordered_json toJson(const SpendingAnswer& answer) {
    nlohmann::ordered_json json{{"aggregate", rawValue(answer.aggregate)}};
    if (answer.cents) json["cents"] = *answer.cents;
    json["count"] = answer.count;
    json["items"] = nlohmann::ordered_json::array();
    for (const SpendingItem& item : answer.items) json["items"].push_back(toJson(item));
    return json;
}

namespace Spending {

namespace {

// Wide enough that an average of 64-bit amounts is exact.
__extension__ typedef __int128 Wide;

// A possible item of an answer. The statement flag is set for bank lines and for transactions read
// from a bank or card statement; withoutDoubleCounts hands it to the matching, and
// filterByCategories uses it to rule out the card's own category.
struct Candidate {
    SpendingItem item;
    bool statement = false;
};

// The column expressions planFilterSQL filters on. A transaction without a date falls back to its
// card's date, just as in the SELECT, so the filter and the shown date agree. Money going out is
// negative in bank_imports, so the sign is turned and an amount limit means the same for both
// sources.
const FilterColumns transactionColumns{"coalesce(t.date, c.date)", "t.cents", "t.merchant", false, false};
const FilterColumns bankLineColumns{"b.date", "-b.cents", "b.description", false, false};

// An empty list would leave a bare WHERE behind; each caller starts with at least one fixed
// condition.
std::string joined(const std::vector<std::string>& conditions) {
    std::string sql;
    for (const std::string& condition : conditions) sql += (sql.empty() ? "" : " AND ") + condition;
    return sql;
}

SQLRows query(ImportStore& store, const std::string& sql, const std::vector<SQLValue>& values) {
    return store.database().withConnection([&](const SQLConnection& c) { return c.query(sql, values); });
}

std::string textOr(const SQLValue& value) { return value.textValue().value_or(""); }

// The stored lines hold only the kinds' own texts; anything else reads as a purchase, as a card's lines do.
CardTransaction::Kind kindOf(const SQLValue& value) {
    return fromRawValue<CardTransaction::Kind>(textOr(value)).value_or(CardTransaction::Kind::purchase);
}

// With spending set, loads purchases, bills and fees; without it, the other kinds, which leftOut
// explains. Documents not yet saved and duplicates of another document are excluded either way, so
// a file imported twice counts once.
std::vector<Candidate> transactionItems(const QuestionPlan& plan, bool spending, const std::vector<std::string>& names,
                                        ImportStore& store) {
    std::vector<std::string> conditions{"d.status = 'saved'", "d.duplicate_of IS NULL",
                                        std::string("t.kind ") + (spending ? "IN" : "NOT IN") +
                                            " ('purchase', 'bill', 'fee')"};
    std::vector<SQLValue> values;
    // Conditions and their bound values grow side by side; keep the order of these calls, or a
    // value may end up with the wrong condition.
    conditions.push_back(homeCurrencyCondition(values));
    planFilterSQL(conditions, values, plan, transactionColumns, names);
    const SQLRows rows = query(store,
                               "SELECT t.document_id, d.name, coalesce(t.date, c.date), t.merchant, t.cents,\n"
                               "       t.kind, c.type\n"
                               "FROM transactions t JOIN cards c ON c.document_id = t.document_id\n"
                               "JOIN documents d ON d.id = t.document_id\nWHERE " +
                                   joined(conditions) + " ORDER BY 3, 1",
                               values);
    std::vector<Candidate> items;
    for (const SQLRow& row : rows)
        items.push_back({{row[0].intValue().value_or(0), textOr(row[1]), row[2].textValue(), textOr(row[3]),
                          row[4].intValue().value_or(0), kindOf(row[5])},
                         statementTypes().contains(textOr(row[6]))});
    return items;
}

std::vector<Candidate> bankLineItems(const QuestionPlan& plan, const std::vector<std::string>& names,
                                     ImportStore& store) {
    // These filters concern documents, and a bank line has none, so a plan that uses one gets no
    // bank lines at all instead of lines that ignore the filter.
    if (!plan.types.empty() || !plan.keywords.empty() || plan.documents || plan.added || plan.addedSince) return {};
    std::vector<std::string> conditions{"b.cents < 0"};
    std::vector<SQLValue> values;
    planFilterSQL(conditions, values, plan, bankLineColumns, names);
    // Bank lines that the coverage store reports as covered are left out below, so that they don't
    // count beside what covers them.
    std::set<std::int64_t> covered;
    for (const CoveredLine& line : store.coverage().coveredLines())
        if (line.importID) covered.insert(*line.importID);
    const SQLRows rows = query(store,
                               "SELECT b.id, a.name, b.date, b.description, -b.cents FROM bank_imports b\n"
                               "JOIN accounts a ON a.id = b.account_id\nWHERE " +
                                   joined(conditions) + " ORDER BY b.date, b.id",
                               values);
    std::vector<Candidate> items;
    for (const SQLRow& row : rows) {
        const auto id = row[0].intValue();
        // Paying off a card or moving money between accounts isn't spending; such lines are
        // recognised by their description.
        if (!id || covered.count(*id) || isPaymentOrTransferText(textOr(row[3]))) continue;
        // documentID 0 marks the item as a bank line, and the account's name stands where a
        // document's name would.
        items.push_back({{0, textOr(row[1]), row[2].textValue(), textOr(row[3]), row[4].intValue().value_or(0),
                          CardTransaction::Kind::purchase},
                         true});
    }
    return items;
}

// The first source that knows an item's category decides: the category set on the transaction
// itself, then a merchant rule, then the category of its card. An item set to one category is
// dropped from a question about another, even if a rule for its merchant would match that one.
std::vector<Candidate> filterByCategories(const std::vector<Candidate>& items, const std::vector<std::string>& names,
                                          ImportStore& store) {
    std::set<std::int64_t> wanted;
    for (const TransactionCategory& category : store.categories().transactionCategories())
        if (std::count(names.begin(), names.end(), category.name)) wanted.insert(category.id);
    const auto keys = store.categories().categorizedTransactions();
    const MerchantRules rules = store.categories().merchantRules();
    std::map<std::int64_t, std::string> cardCategories;
    for (const SQLRow& row : query(store, "SELECT document_id, category FROM cards WHERE category != ''", {}))
        if (auto id = row[0].intValue()) cardCategories[*id] = textOr(row[1]);
    // The keys are built as bankLineItems builds its items, with documentID 0 and the amount's
    // sign turned; otherwise the lookup below would miss them. Bank lines equal in date,
    // description and amount share one key.
    std::map<TransactionKey, std::int64_t> bankKeys;
    for (const SQLRow& row : query(store,
                                   "SELECT date, description, -cents, category_id FROM bank_imports\n"
                                   "WHERE category_id IS NOT NULL",
                                   {}))
        bankKeys[{0, textOr(row[0]), textOr(row[1]), row[2].intValue().value_or(0)}] = row[3].intValue().value_or(0);
    std::vector<Candidate> kept;
    for (const Candidate& c : items) {
        const TransactionKey key{c.item.documentID, c.item.date.value_or(""), c.item.merchant, c.item.cents};
        const auto& known = c.item.documentID == 0 ? bankKeys : keys;
        bool keep = false;
        if (auto found = known.find(key); found != known.end()) {
            keep = wanted.count(found->second) > 0;
        } else if (auto rule = ruleCategory(c.item.merchant, rules)) {
            // Transactions and rules refer to a category by id, whereas a card stores its name,
            // hence the two kinds of comparison here.
            keep = wanted.count(*rule) > 0;
        } else if (!c.statement) {
            auto card = cardCategories.find(c.item.documentID);
            keep = card != cardCategories.end() && std::count(names.begin(), names.end(), card->second);
        }
        if (keep) kept.push_back(c);
    }
    return kept;
}

// Dates compare as text, and items without one come first. On the same day bank lines, with id 0,
// precede documents, and the stable sort keeps the loaded order among the lines of one document.
void sortByDate(std::vector<Candidate>& items) {
    std::stable_sort(items.begin(), items.end(), [](const Candidate& a, const Candidate& b) {
        const std::string da = a.item.date.value_or(""), db = b.item.date.value_or("");
        return da != db ? da < db : a.item.documentID < b.item.documentID;
    });
}

// One purchase can appear as a receipt and as a statement line, or as a bill and the receipt for
// paying it. The matched statement line or the paid bill is dropped and its counterpart stays.
// Payments are built one for one from the items, so the indices the matching returns apply to both
// lists; skipping an item in the first loop would break that.
std::vector<Candidate> withoutDoubleCounts(const std::vector<Candidate>& items) {
    std::vector<Payment> payments;
    for (const Candidate& c : items) {
        Payment payment{
            c.item.documentID, c.item.date,     c.item.cents, c.statement, c.item.kind == CardTransaction::Kind::bill,
            std::nullopt,      c.item.merchant, std::nullopt};
        payments.push_back(std::move(payment));
    }
    std::set<std::size_t> dropped;
    for (const auto& [line, paid] : matchStatementLines(payments, false)) dropped.insert(line);
    for (std::size_t bill : billsPaidByReceipts(payments)) dropped.insert(bill);
    std::vector<Candidate> kept;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!dropped.count(i)) kept.push_back(items[i]);
    return kept;
}

std::vector<SpendingItem> namedByResolver(const std::vector<Candidate>& items, ImportStore& store) {
    std::vector<SpendingItem> named;
    // Returns before the resolver is loaded, which would have nothing to name.
    if (items.empty()) return named;
    const EntityResolver resolver = store.entityNames().entityResolver();
    for (const Candidate& c : items) {
        named.push_back(c.item);
        named.back().merchant = resolver.nameFor(c.item.merchant);
    }
    return named;
}

// Picks the words a payee must contain. If the merchant's words stand as a run in some known name,
// all of them are required. Otherwise words of one or two characters, noise words and stop words
// are dropped: "AB Bakery" without such a run is sought by its second word, if that isn't a noise
// or stop word. If nothing would remain, all words are kept.
std::vector<std::string> matchWords(const std::string& merchant, const std::vector<std::vector<std::string>>& names) {
    const std::vector<std::string> words = QuestionRouter::words(merchant);
    for (const auto& name : names)
        if (QuestionRouter::containsRun(words, name)) return words;
    std::vector<std::string> kept;
    for (const std::string& word : words)
        if (u16(word).countChar32() > 2 && !QuestionRouter::nameNoiseWords().count(word) &&
            !LibrarySearch::stopWords().count(word))
            kept.push_back(word);
    return kept.empty() ? words : kept;
}

} // namespace

const DocumentKinds& statementTypes() {
    static constexpr DocumentKinds types{DocumentKind::bankStatement, DocumentKind::cardStatement};
    return types;
}

// Categories refinedPlan doesn't infer from wording, since a word such as "other" in a question
// seldom means the category of that name.
const std::set<std::string>& notInferredCategories() {
    static const std::set<std::string> names{"Income", "Other", "Transfer"};
    return names;
}

std::string leftOutReason(CardTransaction::Kind kind) {
    switch (kind) {
    case CardTransaction::Kind::refund:
        return "a refund";
    case CardTransaction::Kind::payment:
        return "a payment to an account";
    case CardTransaction::Kind::deposit:
        return "money coming in";
    case CardTransaction::Kind::purchase:
    case CardTransaction::Kind::bill:
    case CardTransaction::Kind::fee:
        break;
    }
    // The spending kinds end here too. leftOut can reach this for a stored kind that kindOf
    // doesn't know, which it reads as a purchase.
    return "not spending";
}

// UNION drops repeats across the three tables, so each spelling comes once.
std::vector<std::string> payeeNames(ImportStore& store) {
    std::vector<std::string> names;
    for (const SQLRow& row : query(store,
                                   "SELECT issuer FROM cards WHERE issuer != ''\n"
                                   "UNION SELECT merchant FROM transactions WHERE merchant != ''\n"
                                   "UNION SELECT description FROM bank_imports WHERE description != ''",
                                   {}))
        if (auto text = row[0].textValue()) names.push_back(*text);
    return names;
}

// Works in two steps: find the known names that contain the wanted words in any order, then widen
// to all known names with the same resolver root. If "CORNER BAKERY 0042" matches and "CB Foods"
// shares its root, both are returned. The result is empty both when the plan names no merchant and
// when none is known, so planFilterSQL is given the plan as well.
std::vector<std::string> merchantNames(const QuestionPlan& plan, ImportStore& store) {
    if (plan.merchants.empty()) return {};
    const std::vector<std::string> known = payeeNames(store);
    std::vector<std::vector<std::string>> knownWords;
    for (const std::string& name : known) knownWords.push_back(QuestionRouter::words(name));
    std::set<std::string> matched;
    for (const std::string& merchant : plan.merchants) {
        const std::vector<std::string> wanted = matchWords(merchant, knownWords);
        for (std::size_t i = 0; i < known.size(); ++i)
            if (std::all_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
                    return std::count(knownWords[i].begin(), knownWords[i].end(), w) > 0;
                }))
                matched.insert(known[i]);
    }
    if (matched.empty()) return {};
    const EntityResolver resolver = store.entityNames().entityResolver();
    std::set<std::string> roots;
    for (const std::string& name : matched) roots.insert(resolver.rootOf(name));
    std::vector<std::string> names;
    for (const std::string& name : known)
        if (roots.count(resolver.rootOf(name))) names.push_back(name);
    return names;
}

// Compares by a short stem of the category's first word, so that singular and plural meet:
// "groceries" loses its "s" and is cut to "groce", which "grocery" starts with. "fees" becomes
// "fee" and is used whole. Lengths count code points, so the cut can't split a surrogate pair.
bool mentionsCategory(const std::string& name, const std::vector<std::string>& words) {
    const std::vector<std::string> nameWords = QuestionRouter::words(name);
    if (nameWords.empty()) return false;
    UText16 first = u16(nameWords.front());
    if (first.endsWith(u"s")) first.truncate(first.length() - 1);
    const std::string prefix = utf8(first.countChar32() < 5 ? first : slice(first, 0, first.moveIndex32(0, 5)));
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return w.rfind(prefix, 0) == 0; });
}

// Leaves the plan alone when it has no aggregate, counts, names merchants or asks about documents.
QuestionPlan refinedPlan(const QuestionPlan& plan, const std::string& question, ImportStore& store) {
    if (!plan.aggregate || *plan.aggregate == Aggregate::count || !plan.merchants.empty() || plan.documents)
        return plan;
    std::vector<std::string> words = QuestionRouter::words(question);
    for (const std::string& keyword : plan.keywords)
        for (std::string& word : QuestionRouter::words(keyword)) words.push_back(std::move(word));
    std::vector<std::string> mentioned;
    for (const TransactionCategory& category : store.categories().transactionCategories())
        if (!notInferredCategories().count(category.name) && mentionsCategory(category.name, words))
            mentioned.push_back(category.name);
    if (mentioned.empty()) return plan;
    QuestionPlan refined = plan;
    refined.categories = mentioned;
    // Keywords must go once categories replace them: bankLineItems returns nothing for a plan with
    // keywords, so bank spending in the category would be missing.
    refined.keywords.clear();
    return refined;
}

// The LEFT JOIN keeps saved documents that have no card, so they can be counted when no condition
// needs a card's value.
std::vector<std::int64_t> documentIDs(const QuestionPlan& plan, bool lenient, ImportStore& store) {
    std::vector<std::string> conditions{"d.status = 'saved'", "d.duplicate_of IS NULL"};
    std::vector<SQLValue> values;
    planFilterSQL(conditions, values, plan, {"c.date", "c.total_cents", std::nullopt, lenient, lenient},
                  merchantNames(plan, store));
    std::vector<std::int64_t> ids;
    for (const SQLRow& row : query(store,
                                   "SELECT d.id FROM documents d LEFT JOIN cards c ON c.document_id = d.id\nWHERE " +
                                       joined(conditions) + " ORDER BY c.date, d.id",
                                   values))
        if (auto id = row[0].intValue()) ids.push_back(*id);
    return ids;
}

SpendingAnswer answer(const QuestionPlan& plan, ImportStore& store) {
    if (plan.aggregate == Aggregate::count) {
        const auto count = static_cast<std::int64_t>(documentIDs(plan, false, store).size());
        return {Aggregate::count, std::nullopt, count, {}};
    }
    const std::vector<std::string> names = merchantNames(plan, store);
    std::vector<Candidate> items = transactionItems(plan, true, names, store);
    for (Candidate& c : bankLineItems(plan, names, store)) items.push_back(std::move(c));
    if (!plan.categories.empty()) items = filterByCategories(items, plan.categories, store);
    sortByDate(items);
    SpendingAnswer result{plan.aggregate.value_or(Aggregate::sum), std::nullopt, 0,
                          namedByResolver(withoutDoubleCounts(items), store)};
    result.count = static_cast<std::int64_t>(result.items.size());
    if (result.aggregate == Aggregate::sum) result.cents = Money::sum(result.items, &SpendingItem::cents);
    // A sum is already set at this point; the other aggregates stay without an amount. Returning
    // here also keeps low and high below from pointing past an empty list.
    if (result.items.empty()) return result;
    const auto [low, high] =
        std::minmax_element(result.items.begin(), result.items.end(),
                            [](const SpendingItem& a, const SpendingItem& b) { return a.cents < b.cents; });
    if (result.aggregate == Aggregate::average) {
        Wide total = 0;
        // The division drops fractions of a cent: 1000 and 1001 average 1000.
        for (const SpendingItem& item : result.items) total += item.cents;
        // The mean lies between the least and the greatest amount, so it fits.
        result.cents = static_cast<std::int64_t>(total / result.count);
    }
    if (result.aggregate == Aggregate::minimum) result.cents = low->cents;
    if (result.aggregate == Aggregate::maximum) result.cents = high->cents;
    return result;
}

std::vector<std::pair<SpendingItem, std::string>> leftOut(const QuestionPlan& plan, ImportStore& store) {
    const std::vector<std::string> names = merchantNames(plan, store);
    std::vector<Candidate> candidates = transactionItems(plan, true, names, store);
    for (Candidate& c : bankLineItems(plan, names, store)) candidates.push_back(std::move(c));
    const std::vector<Candidate> kept = withoutDoubleCounts(candidates);
    // Each kept item may account for one candidate. With two equal candidates of which one was
    // kept, the first uses it up and the second is reported as a double count; without the flags
    // both would seem counted. The comparison needs items as loaded, so merchants aren't renamed
    // here.
    std::vector<bool> used(kept.size(), false);
    std::vector<std::pair<SpendingItem, std::string>> left;
    for (const Candidate& c : candidates) {
        bool counted = false;
        for (std::size_t k = 0; k < kept.size() && !counted; ++k)
            if (!used[k] && kept[k].item == c.item) used[k] = counted = true;
        if (!counted) left.emplace_back(c.item, doubleCountReason);
    }
    for (const Candidate& c : transactionItems(plan, false, names, store))
        left.emplace_back(c.item, leftOutReason(c.item.kind));
    return left;
}

} // namespace Spending

} // namespace qor
