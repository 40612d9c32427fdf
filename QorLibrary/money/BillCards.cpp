/*
 * Loads the cards of many documents with two queries, one for the cards and one for their items,
 * and joins them in memory by document id. The ids are bound as one JSON array that json_each
 * unpacks, so the SQL stays the same for any number of them, and an empty list gives no rows.
 */
#include "money/BillCards.h"

#include <nlohmann/json.hpp>

namespace qor {

std::map<std::int64_t, BillCard> billCards(const SQLConnection& c, const std::vector<std::int64_t>& documents) {
    const std::string ids = nlohmann::json(documents).dump();
    std::map<std::int64_t, BillCard> cards;
    for (const SQLRow& r : c.query("SELECT document_id, reference, due_date, tax_cents, category FROM cards\n"
                                   "WHERE document_id IN (SELECT value FROM json_each(?1))",
                                   {ids}))
        cards[r[0].intValue().value_or(0)] = {
            r[1].textValue(), r[2].textValue(), r[3].intValue(), r[4].textValue(), {}};
    for (const SQLRow& r :
         c.query("SELECT document_id, description, quantity, cents, unit_cents, department, code, regular_cents, "
                 "savings_cents, tax_code, category FROM card_items\n"
                 "WHERE document_id IN (SELECT value FROM json_each(?1)) ORDER BY document_id, ord",
                 {ids})) {
        // Items whose document has no card are passed over, so they never create an empty card.
        const auto card = cards.find(r[0].intValue().value_or(0));
        if (card == cards.end()) continue;
        card->second.items.push_back(CardItem{
            r[1].textValue().value_or(""), r[2].doubleValue(), r[3].intValue().value_or(0), r[4].intValue(),
            r[5].textValue(), r[6].textValue(), r[7].intValue(), r[8].intValue(), r[9].textValue(), r[10].textValue()});
    }
    return cards;
}

} // namespace qor
