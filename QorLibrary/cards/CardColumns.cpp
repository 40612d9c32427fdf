/*
 * Moves a card's details between DocumentCard and the library's tables. One fixed list of column
 * names serves both directions: writing pairs each value with the name at the same position, and
 * reading selects those names and then looks the results up by name. Line items and payments have
 * tables of their own, one row each, numbered so that their order survives. Apart from the
 * constant name list no state is kept here, and the database work runs on the connection passed
 * in.
 */
#include "cards/CardColumns.h"

#include "base/DocumentKind.h"

#include <nlohmann/json.hpp>

namespace qor {

namespace {

using Columns = std::map<std::string, SQLValue>;

// A column's value when it holds the kind asked for; any other kind reads as absent.
template <class Read>
auto valueOf(const Columns& columns, const std::string& name, Read read) -> decltype(read(SQLValue{})) {
    auto it = columns.find(name);
    // The reader passed in has to return an optional itself, since a missing column gives
    // std::nullopt in that same type. Callers thus can't tell a missing column from one of another
    // kind, and needn't.
    if (it == columns.end()) return std::nullopt;
    return read(it->second);
}

std::optional<std::string> text(const Columns& c, const std::string& name) {
    return valueOf(c, name, [](const SQLValue& v) { return v.textValue(); });
}
std::optional<Cents> integer(const Columns& c, const std::string& name) {
    return valueOf(c, name, [](const SQLValue& v) { return v.intValue(); });
}
std::optional<double> floating(const Columns& c, const std::string& name) {
    return valueOf(c, name, [](const SQLValue& v) { return v.doubleValue(); });
}

// The tags go into one text column as a compact JSON array: the tags tax and 2025 become
// ["tax","2025"], and a card without tags gives [] and not null.
std::string tagsText(const std::vector<std::string>& tags) {
    try {
        // Bytes that are not valid UTF-8 become the replacement character. The strict default
        // would throw on them, and the catch below would then lose the whole list for one bad tag.
        return nlohmann::json(tags).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const nlohmann::json::exception&) {
        return "[]";
    }
}

std::vector<std::string> tagsFrom(const std::string& text) {
    // With exceptions switched off, broken JSON gives a discarded value, which is no array and so
    // ends as an empty list at the next check.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_array()) return {};
    std::vector<std::string> tags;
    for (const auto& tag : json) {
        // The list is read whole or not at all: ["a", 3] gives no tags, not just "a".
        if (!tag.is_string()) return {};
        tags.push_back(tag.get<std::string>());
    }
    return tags;
}

} // namespace

const std::vector<std::string>& cardDetailColumns() {
    // Positions matter: cardColumnValues lists its values in exactly this order, and
    // readCardColumns matches result columns to names by index. A new column needs its name here,
    // its value at the same place there, and a line in the reader. The list is built on the first
    // call and lives until the program ends, so the returned reference stays valid.
    static const std::vector<std::string> columns{"time",
                                                  "location",
                                                  "reference",
                                                  "author",
                                                  "recipient",
                                                  "category",
                                                  "tags",
                                                  "expires_at",
                                                  "expires_kind",
                                                  "starts_at",
                                                  "currency",
                                                  "subtotal_cents",
                                                  "tax_cents",
                                                  "tip_cents",
                                                  "account_number",
                                                  "account_holder",
                                                  "institution",
                                                  "account_type",
                                                  "period_start",
                                                  "period_end",
                                                  "rewards_earned",
                                                  "rewards_redeemed",
                                                  "rewards_balance",
                                                  "opening_cents",
                                                  "closing_cents",
                                                  "deposits_cents",
                                                  "withdrawals_cents",
                                                  "fees_cents",
                                                  "interest_cents",
                                                  "minimum_payment_cents",
                                                  "credit_limit_cents",
                                                  "available_credit_cents",
                                                  "purchase_apr",
                                                  "cash_apr"};
    return columns;
}

std::vector<std::pair<std::string, SQLValue>> cardColumnValues(const DocumentCard& c) {
    // A card without a statement borrows a default one, so the row still gets a value for each
    // statement column. readCardColumns turns such a row back into no statement.
    const CardStatement s = c.statement.value_or(CardStatement{});
    // Only the position ties a value to its column. Many neighbours have the same type, so two
    // swapped lines would compile and store each amount under the other's name.
    const std::vector<SQLValue> values{c.time,
                                       c.location,
                                       c.reference,
                                       c.author,
                                       c.recipient,
                                       c.category,
                                       tagsText(c.tags),
                                       textOf(c.expiresAt),
                                       c.expiresKind,
                                       textOf(c.startsAt),
                                       c.currency,
                                       c.subtotalCents,
                                       c.taxCents,
                                       c.tipCents,
                                       s.accountNumber,
                                       s.accountHolder,
                                       s.institution,
                                       s.accountType,
                                       textOf(s.periodStart),
                                       textOf(s.periodEnd),
                                       s.rewardsEarned,
                                       s.rewardsRedeemed,
                                       s.rewardsBalance,
                                       s.openingCents,
                                       s.closingCents,
                                       s.depositsCents,
                                       s.withdrawalsCents,
                                       s.feesCents,
                                       s.interestCents,
                                       s.minimumPaymentCents,
                                       s.creditLimitCents,
                                       s.availableCreditCents,
                                       s.purchaseAPR,
                                       s.cashAPR};
    std::vector<std::pair<std::string, SQLValue>> out;
    // The loop runs over the values and indexes the names, so the value list must never be the
    // longer of the two.
    for (std::size_t i = 0; i < values.size(); ++i) out.emplace_back(cardDetailColumns()[i], values[i]);
    return out;
}

CardStatement cardStatement(const Columns& m) {
    // These arguments fill CardStatement by position, so they follow its member order and not the
    // column list's: the rewards come last here but stand before the amounts there. An absent day
    // stays absent, while a text that names no day is kept by CardDay.
    return CardStatement{text(m, "account_number"),
                         text(m, "account_holder"),
                         text(m, "institution"),
                         text(m, "account_type"),
                         CardDay::fromText(text(m, "period_start")),
                         CardDay::fromText(text(m, "period_end")),
                         integer(m, "opening_cents"),
                         integer(m, "closing_cents"),
                         integer(m, "deposits_cents"),
                         integer(m, "withdrawals_cents"),
                         integer(m, "fees_cents"),
                         integer(m, "interest_cents"),
                         integer(m, "minimum_payment_cents"),
                         integer(m, "credit_limit_cents"),
                         integer(m, "available_credit_cents"),
                         floating(m, "purchase_apr"),
                         floating(m, "cash_apr"),
                         text(m, "rewards_earned"),
                         text(m, "rewards_redeemed"),
                         text(m, "rewards_balance")};
}

void readCardColumns(DocumentCard& card, std::int64_t documentID, const SQLConnection& connection) {
    std::string sql = "SELECT ";
    // The column names come from the fixed list and can be joined into the SQL text; the
    // document's id is bound as ?1 instead. The comma goes before each name but the first, giving
    // "time, location, reference" and so on.
    for (std::size_t i = 0; i < cardDetailColumns().size(); ++i) sql += (i ? ", " : "") + cardDetailColumns()[i];
    sql += " FROM cards WHERE document_id = ?1";
    const SQLRows rows = connection.query(sql, {documentID});
    if (rows.empty()) return;
    Columns m;
    // Result columns carry no names here, so each takes the name at its index in the list that
    // built the SELECT. The smaller of the two sizes keeps both indexes in range.
    for (std::size_t i = 0; i < std::min(rows[0].size(), cardDetailColumns().size()); ++i)
        m[cardDetailColumns()[i]] = rows[0][i];
    card.time = text(m, "time");
    card.location = text(m, "location");
    card.reference = text(m, "reference");
    card.author = text(m, "author");
    card.recipient = text(m, "recipient");
    card.category = text(m, "category");
    card.expiresAt = CardDay::fromText(text(m, "expires_at"));
    card.expiresKind = text(m, "expires_kind");
    card.startsAt = CardDay::fromText(text(m, "starts_at"));
    card.currency = text(m, "currency");
    card.subtotalCents = integer(m, "subtotal_cents");
    card.taxCents = integer(m, "tax_cents");
    card.tipCents = integer(m, "tip_cents");
    // A null tags column is read as "[]", so the card's former tags are replaced by an empty list
    // and not left standing.
    card.tags = tagsFrom(text(m, "tags").value_or("[]"));
    CardStatement statement = cardStatement(m);
    // A statement equal to a default one counts as none. A card saved with an empty statement
    // therefore comes back without one, while a single filled column, such as fees_cents, is
    // enough to keep it.
    card.statement = statement == CardStatement{} ? std::nullopt : std::optional(statement);
}

std::string storedCardType(const std::optional<std::string>& kind, std::string_view type) {
    if (!kind) return std::string(type);
    // With the type investmentStatement, a kind of "other" is too vague to replace it, so the type
    // is returned; a more specific kind still wins. For a card of another type, "other" does
    // replace the type.
    if (type == DocumentKind::investmentStatement &&
        (*kind == DocumentKind::financialReport || *kind == DocumentKind::other))
        return std::string(type);
    return *kind;
}

std::pair<std::vector<CardItem>, std::vector<CardPayment>> cardItemsAndPayments(std::int64_t documentID,
                                                                                const SQLConnection& connection) {
    std::pair<std::vector<CardItem>, std::vector<CardPayment>> lines;
    // The indexes r[0] to r[9] follow the SELECT's column order, so the two change together. A
    // null description reads as empty and null cents as 0, because those members are not optional;
    // the other values stay absent.
    for (const SQLRow& r : connection.query(
             "SELECT description, quantity, cents, unit_cents, department, code, regular_cents, savings_cents, "
             "tax_code, category FROM card_items WHERE document_id = ?1 ORDER BY ord",
             {documentID}))
        lines.first.push_back(CardItem{r[0].textValue().value_or(""), r[1].doubleValue(), r[2].intValue().value_or(0),
                                       r[3].intValue(), r[4].textValue(), r[5].textValue(), r[6].intValue(),
                                       r[7].intValue(), r[8].textValue(), r[9].textValue()});
    for (const SQLRow& r : connection.query(
             "SELECT method, last_four, cents FROM card_payments WHERE document_id = ?1 ORDER BY ord", {documentID}))
        lines.second.push_back(
            CardPayment{r[0].textValue().value_or(""), r[1].textValue(), r[2].intValue().value_or(0), std::nullopt});
    return lines;
}

void replaceCardItemsAndPayments(const DocumentCard& card, std::int64_t documentID, const SQLConnection& connection) {
    // Old rows go first, since a shorter new list would otherwise leave its predecessor's last
    // rows behind. A failure after this point has already removed them, which is why the caller's
    // transaction matters.
    connection.execute("DELETE FROM card_items WHERE document_id = ?1", {documentID});
    connection.execute("DELETE FROM card_payments WHERE document_id = ?1", {documentID});
    // The index is stored as ord, starting at 0, and cardItemsAndPayments sorts by it to restore
    // the card's order.
    for (std::size_t ord = 0; ord < card.items.size(); ++ord) {
        const CardItem& i = card.items[ord];
        connection.execute(
            "INSERT INTO card_items (document_id, ord, description, quantity, cents, unit_cents, department, code, "
            "regular_cents, savings_cents, tax_code, category) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
            "?12)",
            {documentID, static_cast<std::int64_t>(ord), i.description, i.quantity, i.cents, i.unitCents, i.department,
             i.code, i.regularCents, i.savingsCents, i.taxCode, i.category});
    }
    for (std::size_t ord = 0; ord < card.payments.size(); ++ord) {
        const CardPayment& p = card.payments[ord];
        // No columns are named, so the five values must match the table's own column count and
        // order. A payment's date is not among them.
        connection.execute("INSERT INTO card_payments VALUES (?1, ?2, ?3, ?4, ?5)",
                           {documentID, static_cast<std::int64_t>(ord), p.method, p.lastFour, p.cents});
    }
}

} // namespace qor
