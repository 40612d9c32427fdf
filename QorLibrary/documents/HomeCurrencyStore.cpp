/*
 * Keeps the home currency as events in the library's custody log, so a change adds an event and
 * the newest one is the setting in force. Reading falls back to nothing when no usable code is
 * recorded; recording and changing both start from that reading.
 */
#include "documents/HomeCurrencyStore.h"

#include "base/HomeCurrency.h"
#include "store/ImportStore.h"

namespace qor::HomeCurrencyStore {

std::optional<std::string> recordedHomeCurrency(ImportStore& store) {
    const SQLRows rows = store.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT json_extract(payload, '$.code') FROM custody_events\nWHERE type = ?1 ORDER BY sequence "
                       "DESC LIMIT 1",
                       {std::string(HomeCurrency::custodyEventType)});
    });
    if (rows.empty() || rows[0].empty()) return std::nullopt;
    return HomeCurrency::normalizedCode(rows[0][0].textValue());
}

bool libraryHasData(ImportStore& store) {
    const SQLRows rows = store.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT EXISTS (SELECT 1 FROM documents) OR EXISTS (SELECT 1 FROM journal_lines)\n"
                       "    OR EXISTS (SELECT 1 FROM bank_imports) OR EXISTS (SELECT 1 FROM manual_events)");
    });
    return !rows.empty() && !rows[0].empty() && rows[0][0].intValue() == 1;
}

std::string ensureHomeCurrencyRecorded(ImportStore& store) {
    // A newest event whose code isn't known counts as none, so the default is then recorded after
    // it.
    if (auto recorded = recordedHomeCurrency(store)) return *recorded;
    std::string code = HomeCurrency::code();
    store.appendCustody(
        {CustodyEvent{std::string(HomeCurrency::custodyEventType), std::nullopt, {{"code", code}}, std::nullopt}});
    return code;
}

void changeHomeCurrency(ImportStore& store, const std::string& text) {
    auto code = HomeCurrency::normalizedCode(text);
    // Text that is no known code is ignored without an error.
    if (!code) return;
    std::string old = recordedHomeCurrency(store).value_or(HomeCurrency::code());
    if (*code == old) return;
    // Stored amounts count minor units, so going from 100 a unit to 1 would turn 12.50, held as
    // 1250, into 1250 units. An empty library has nothing to misread.
    if (HomeCurrency::minorUnitsPerUnit(*code) != HomeCurrency::minorUnitsPerUnit(old) && libraryHasData(store))
        throw HomeCurrencyChangeError(*code + " has a different number of decimals than " + old +
                                      ", and amounts aren't converted. Choose it in a new library.");
    store.appendCustody({CustodyEvent{
        std::string(HomeCurrency::custodyEventType), std::nullopt, {{"code", *code}, {"from", old}}, std::nullopt}});
}

} // namespace qor::HomeCurrencyStore
