// The fixed-asset register and its journal entries: the purchase, monthly depreciation and the disposal.
// Each entry an asset posts is kept in ledger_sources under a key of its own ("asset:" id "|" kind) for as
// long as it stands, so the asset finds exactly its own entries again whatever their memos say.

#include "store/books/FixedAssetStore.h"

#include "books/JournalEntry.h"
#include "books/LedgerAccount.h"

#include <algorithm>

namespace qor {

namespace {

// Keeps an asset's journal entries in step with its register row. Saving writes the row, reads it
// back, then brings the purchase entry and the disposal entry up to date in that order, since a
// disposal is drafted only while a purchase entry stands. The helpers below run on the caller's
// connection and return custody events, which the store's methods collect and hand to the custody
// transaction together with their result. The row's months_posted counter and the source keys
// carry the state between calls: the counter says where depreciation goes on, the keys say which
// entries still stand.
constexpr std::int64_t largestCost = 999'999'999'999'999;
constexpr const char* assetSignature = "asset";

// The closing bar ends the id, so the keys of asset 7 ("asset:7|...") are never mistaken for those
// of asset 70 ("asset:70|...").
std::string sourcePrefix(std::int64_t assetID) { return "asset:" + std::to_string(assetID) + "|"; }
std::string boughtSource(std::int64_t assetID) { return sourcePrefix(assetID) + "bought"; }
std::string disposedSource(std::int64_t assetID) { return sourcePrefix(assetID) + "disposed"; }
// Months are counted from zero in the code but from one in the key: month 0 of asset 7 is kept
// under "asset:7|month 1", matching the number shown in the entry's memo.
std::string monthSource(std::int64_t assetID, std::int64_t month) {
    return sourcePrefix(assetID) + "month " + std::to_string(month + 1);
}

// Cuts "2024-03-15" to "2024-03", so two days can be compared by calendar month as plain text. A
// shorter text comes back whole.
std::string yearMonth(const std::string& day) { return day.substr(0, std::min<std::size_t>(day.size(), 7)); }

// The trimmed name, once every field is one the register can hold.
std::string checkedName(const FixedAsset& asset) {
    std::string name = trimmedOfWhite(asset.name);
    if (name.empty()) throw LedgerError("An asset needs a name.");
    // The salvage value may be zero but not equal to the cost, so at least one cent is left to
    // depreciate.
    if (asset.costCents < 1 || asset.costCents > largestCost || asset.salvageCents < 0 ||
        asset.salvageCents >= asset.costCents)
        throw LedgerError("Enter a cost above zero, with a salvage value below the cost.");
    if (asset.lifeMonths < 1 || asset.lifeMonths > 1200) throw LedgerError("The life is 1 month to 100 years.");
    // A disposal on the placed day itself is allowed and needs no check of its own, because the
    // placed date has already passed isDayText. Any other disposal date must be well formed and
    // not earlier, which is compared as text.
    if (!isDayText(asset.placed) || (asset.disposed && *asset.disposed != asset.placed &&
                                     (!isDayText(*asset.disposed) || *asset.disposed < asset.placed)))
        throw LedgerError("The disposal date can't be before the In Service date.");
    return name;
}

// Reads the columns by position, so the order here must follow the SELECT in readAssets. A life
// that is null becomes 1 rather than 0; the disposal date and the source stay absent when null.
FixedAsset fixedAsset(const SQLRow& row) {
    return {row[0].intValue().value_or(0),   row[1].textValue().value_or(""),
            row[2].intValue().value_or(0),   row[3].intValue().value_or(0),
            row[4].textValue().value_or(""), row[5].intValue().value_or(1),
            row[6].intValue().value_or(0),   row[7].textValue(),
            row[8].intValue().value_or(0),   row[9].textValue()};
}

std::vector<FixedAsset> readAssets(const SQLConnection& c) {
    std::vector<FixedAsset> assets;
    for (const SQLRow& row : c.query("SELECT id, name, cost_cents, salvage_cents, placed_date, life_months,\n"
                                     "    account_id, disposed_date, months_posted, source\n"
                                     "FROM fixed_assets ORDER BY placed_date, id"))
        assets.push_back(fixedAsset(row));
    return assets;
}

// Reads the whole register and picks the id from it, so the column list and its mapping are kept
// in one place; an unknown id gives none.
std::optional<FixedAsset> readAsset(std::int64_t id, const SQLConnection& c) {
    for (FixedAsset& asset : readAssets(c))
        if (asset.id == id) return std::move(asset);
    return std::nullopt;
}

// The standing entries the asset posted, by their source keys.
std::map<std::string, JournalEntry> assetEntries(std::int64_t assetID, const SQLConnection& c) {
    const std::string prefix = sourcePrefix(assetID);
    std::map<std::string, JournalEntry> entries;
    // The range picks up every key that starts with the prefix: "}" is the character right after
    // "|", so for asset 7 it runs from "asset:7|" to "asset:7}". Asset 70 falls outside, because
    // "0" sorts before "|".
    for (const SQLRow& row : c.query("SELECT source, entry_id FROM ledger_sources WHERE source > ?1 AND source < ?2",
                                     {prefix, prefix.substr(0, prefix.size() - 1) + "}"})) {
        const auto found = readJournalEntries("e.id = ?1", {row[1]}, c);
        // A key whose entry can't be read is passed over, and callers then treat it as not
        // standing.
        if (!found.empty()) entries.emplace(row[0].textValue().value_or(""), found[0]);
    }
    return entries;
}

// The entry goes in first because its key row needs the new id. The digest is left NULL, as no
// statement line stands behind the entry, and the "asset:" key is what makes
// JournalStore::reverseEntry refuse to reverse it by hand. The explicit move is needed because a
// structured binding isn't moved on return by itself.
CustodyEvent postSourced(const EntryDraft& draft, const std::string& source, const SQLConnection& c) {
    auto [id, event] = insertEntry(draft, c);
    c.execute("INSERT INTO ledger_sources (source, sha256, entry_id, signature) VALUES (?1, NULL, ?2, ?3)",
              {source, id, assetSignature});
    return std::move(event);
}

// Drops the key before posting the reversal, so assetEntries no longer finds the entry and the
// same key can be given to a replacement.
CustodyEvent reverseSourced(const std::string& source, const JournalEntry& entry, const SQLConnection& c) {
    c.execute("DELETE FROM ledger_sources WHERE source = ?1", {source});
    return insertReversal(entry.id, std::nullopt, c).second;
}

// Finds the account whether or not it is active, unlike the lookup in postDepreciationMonths,
// which takes active accounts only.
std::int64_t accountByCode(const std::string& code, const SQLConnection& c) {
    const SQLRows rows = c.query("SELECT id FROM accounts WHERE code = ?1", {code});
    if (rows.empty() || !rows[0][0].intValue())
        throw LedgerError("Account " + code + " is missing from the Chart of Accounts.");
    return *rows[0][0].intValue();
}

// Each pair is a zero-based month and the day its entry is dated. The list should carry on from
// the asset's monthsPosted, since the counter is moved on by the length of the list. The asset is
// changed in memory as well as in the table, so a caller can go on working with it.
std::vector<CustodyEvent> postDepreciationMonths(FixedAsset& asset,
                                                 const std::vector<std::pair<std::int64_t, std::string>>& months,
                                                 const SQLConnection& c) {
    // Leaves before the account check, so an asset with nothing due can be saved even when 6040 or
    // 1600 is inactive.
    if (months.empty()) return {};
    std::map<std::string, std::int64_t> accounts;
    for (const SQLRow& row : c.query("SELECT code, id FROM accounts WHERE active = 1 AND code IN ('6040', '1600')"))
        accounts[row[0].textValue().value_or("")] = row[1].intValue().value_or(0);
    if (accounts.size() != 2)
        throw LedgerError("Depreciation posts to accounts 6040 and 1600: make them active in the Chart of Accounts.");
    const std::int64_t step = depreciationRoundingStep();
    std::vector<CustodyEvent> events;
    for (const auto& [month, date] : months) {
        const std::int64_t amount = asset.monthlyCents(month, step);
        // A month that rounds to nothing posts no entry, but it still counts as posted below.
        if (amount <= 0) continue;
        const std::string memo = "Depreciation: " + asset.name + " (month " + std::to_string(month + 1) + " of " +
                                 std::to_string(asset.lifeMonths) + ")";
        // Debits the expense account 6040 and credits 1600 with the same amount, so each month
        // balances on its own.
        events.push_back(postSourced(
            {date, memo, std::nullopt, std::nullopt, {{accounts["6040"], amount, 0}, {accounts["1600"], 0, amount}}},
            monthSource(asset.id, month), c));
    }
    // Counts the months handled, not the entries made: three months of which one came to zero give
    // two events but move the counter by three, so the empty month isn't taken up again.
    const auto count = static_cast<std::int64_t>(months.size());
    c.execute("UPDATE fixed_assets SET months_posted = months_posted + ?2 WHERE id = ?1", {asset.id, count});
    asset.monthsPosted += count;
    return events;
}

// Reverses the standing entry when the new one differs, then posts the new one; none posts nothing.
std::vector<CustodyEvent> replaceEntry(const std::string& source, const std::map<std::string, JournalEntry>& standing,
                                       const std::optional<EntryDraft>& draft, const SQLConnection& c) {
    const auto existing = standing.find(source);
    const bool exists = existing != standing.end();
    // Only the date and the lines are compared. Renaming an asset changes the memo alone, so the
    // standing entry is kept with its earlier wording instead of being reversed and posted again.
    if (exists && draft && existing->second.date == draft->date && existing->second.lines == draft->lines) return {};
    std::vector<CustodyEvent> events;
    // The reversal has to come first: it deletes the row by its key, so after a new posting it
    // would remove the link of the new entry as well.
    if (exists) events.push_back(reverseSourced(source, existing->second, c));
    // With a standing entry and no draft the entry is reversed and nothing takes its place, which
    // is how clearing a disposal date undoes the disposal.
    if (draft) events.push_back(postSourced(*draft, source, c));
    return events;
}

// Drafts the purchase from the stored asset: the asset's account is debited and the payer credited
// with the full cost. Without a given payer, the account of the first credit line in the standing
// purchase entry is used again, so an edited cost or date keeps its payer.
std::vector<CustodyEvent> keepPurchase(const FixedAsset& asset, std::optional<std::int64_t> payFrom,
                                       const SQLConnection& c) {
    const auto standing = assetEntries(asset.id, c);
    const auto existing = standing.find(boughtSource(asset.id));
    if (!payFrom && existing != standing.end())
        for (const JournalLine& line : existing->second.lines)
            if (line.credit > 0) {
                payFrom = line.accountID;
                break;
            }
    // No payer and no earlier entry means the asset is held in the register only, so no purchase
    // is posted, and disposalDraft will post no disposal either.
    if (!payFrom) return {};
    const EntryDraft draft{asset.placed,
                           "Fixed asset #" + std::to_string(asset.id) + " bought: " + asset.name,
                           std::nullopt,
                           std::nullopt,
                           {{asset.accountID, asset.costCents, 0}, {*payFrom, 0, asset.costCents}}};
    return replaceEntry(boughtSource(asset.id), standing, draft, c);
}

// Withdraws the months posted after the disposal month.
std::vector<CustodyEvent> withdrawLateMonths(FixedAsset& asset, const SQLConnection& c) {
    // Looks for the first posted month that ends in a later calendar month than the disposal. With
    // a disposal on 2024-03-10, a month ending 2024-03-31 stays and one ending 2024-04-30 is
    // withdrawn with all that follow. The asset must have a disposal date here.
    std::optional<std::int64_t> first;
    for (std::int64_t month = 0; month < std::min(asset.lifeMonths, asset.monthsPosted) && !first; ++month)
        if (const auto end = asset.monthEndDate(month); end && yearMonth(*end) > yearMonth(*asset.disposed))
            first = month;
    if (!first) return {};
    const auto standing = assetEntries(asset.id, c);
    std::vector<CustodyEvent> events;
    // Months that came to zero have no entry and are passed over, yet they are taken off the
    // counter below like the others.
    for (std::int64_t month = *first; month < std::min(asset.lifeMonths, asset.monthsPosted); ++month)
        if (const auto entry = standing.find(monthSource(asset.id, month)); entry != standing.end())
            events.push_back(reverseSourced(entry->first, entry->second, c));
    // The zero-based index of the first withdrawn month equals the number of months kept: if month
    // 5 is the first to go, months 0 to 4 remain and the counter becomes 5.
    c.execute("UPDATE fixed_assets SET months_posted = ?2 WHERE id = ?1", {asset.id, *first});
    asset.monthsPosted = *first;
    return events;
}

// Besides building the draft, this posts the depreciation still open up to the disposal month and
// adds those events to the caller's list. An asset without a standing purchase entry gets no
// draft, as crediting its account would take out a cost that was never put in.
std::optional<EntryDraft> disposalDraft(FixedAsset& asset, std::vector<CustodyEvent>& events, const SQLConnection& c) {
    if (!asset.disposed || !assetEntries(asset.id, c).count(boughtSource(asset.id))) return std::nullopt;
    std::vector<std::pair<std::int64_t, std::string>> open;
    for (std::int64_t month = asset.monthsPosted; month < asset.lifeMonths; ++month) {
        const auto end = asset.monthEndDate(month);
        if (!end) continue;
        if (yearMonth(*end) > yearMonth(*asset.disposed)) break;
        // The disposal month counts in full but is dated no later than the disposal: a month
        // ending 2024-03-31 with a disposal on 2024-03-10 is posted on 2024-03-10.
        open.emplace_back(month, std::min(*end, *asset.disposed));
    }
    // Runs before the accumulated total is taken, because it moves the asset's month count on and
    // the total must include these last months.
    for (CustodyEvent& event : postDepreciationMonths(asset, open, c)) events.push_back(std::move(event));
    const std::int64_t accumulated = asset.accumulatedCents();
    // What hasn't been depreciated, salvage value included, is the loss. A cost of 120000 cents
    // with 90000 accumulated gives debits of 90000 to 1600 and 30000 to 6910 against a credit of
    // 120000 to the asset's account. A part of zero gets no line.
    const std::int64_t book = asset.costCents - accumulated;
    EntryDraft draft{*asset.disposed,
                     "Fixed asset #" + std::to_string(asset.id) + " disposed of: " + asset.name,
                     std::nullopt,
                     std::nullopt,
                     {}};
    if (accumulated >= 1) draft.lines.push_back({accountByCode("1600", c), accumulated, 0});
    if (book >= 1) {
        // The loss account is created the first time a disposal needs it.
        const SQLRows loss = c.query("SELECT id FROM accounts WHERE code = '6910'");
        const std::int64_t lossAccount =
            loss.empty() ? insertAccount("6910", "Loss on Disposal of Assets", AccountType::expense, c)
                         : loss[0][0].intValue().value_or(0);
        draft.lines.push_back({lossAccount, book, 0});
    }
    draft.lines.push_back({asset.accountID, 0, asset.costCents});
    return draft;
}

// The order matters: late months are withdrawn first, then disposalDraft fills in the open ones,
// and only then is the disposal entry compared and replaced, so its amounts rest on the final
// month count. Without a disposal date just the last step has an effect, reversing a disposal that
// still stands.
std::vector<CustodyEvent> keepDisposal(FixedAsset& asset, const SQLConnection& c) {
    std::vector<CustodyEvent> events;
    if (asset.disposed) events = withdrawLateMonths(asset, c);
    const std::optional<EntryDraft> draft = disposalDraft(asset, events, c);
    for (CustodyEvent& event : replaceEntry(disposedSource(asset.id), assetEntries(asset.id, c), draft, c))
        events.push_back(std::move(event));
    return events;
}

} // namespace

FixedAssetStore::FixedAssetStore(StoreCore& core) : core_(core) {}

std::vector<FixedAsset> FixedAssetStore::fixedAssets() {
    return core_.database().withConnection([](const SQLConnection& c) { return readAssets(c); });
}

std::int64_t FixedAssetStore::saveFixedAsset(const FixedAsset& asset, std::optional<std::int64_t> payFrom) {
    const std::string name = checkedName(asset);
    return core_.custodyTransaction([&](const SQLConnection& c) {
        const auto stored = asset.id == 0 ? std::nullopt : readAsset(asset.id, c);
        // Once a month has posted, the update below leaves the account unchanged, so an account
        // made inactive since then doesn't stop a rename or a disposal.
        if (!stored || stored->monthsPosted == 0) {
            std::vector<std::int64_t> accounts{asset.accountID};
            if (payFrom) accounts.push_back(*payFrom);
            requireActiveAccounts(accounts, c);
        }
        std::int64_t id = asset.id;
        if (id == 0) {
            c.execute("INSERT INTO fixed_assets (name, cost_cents, salvage_cents, placed_date, life_months,\n"
                      "    account_id, disposed_date, source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                      {name, asset.costCents, asset.salvageCents, asset.placed, asset.lifeMonths, asset.accountID,
                       SQLValue(asset.disposed), SQLValue(asset.source)});
            // Must be read before anything else is inserted on this connection, since the journal
            // rows that follow would change the last row id.
            id = c.query("SELECT last_insert_rowid()")[0][0].intValue().value_or(0);
        } else {
            payFrom.reset();
            // Cost, salvage value, placed date, life and account are fixed from the first posted
            // month, because the entries already made were worked out from them. From then on new
            // values for these are passed over without an error, while the name and the disposal
            // date can still change.
            c.execute("UPDATE fixed_assets SET name = ?2, disposed_date = ?3,\n"
                      "    cost_cents = CASE months_posted WHEN 0 THEN ?4 ELSE cost_cents END,\n"
                      "    salvage_cents = CASE months_posted WHEN 0 THEN ?5 ELSE salvage_cents END,\n"
                      "    placed_date = CASE months_posted WHEN 0 THEN ?6 ELSE placed_date END,\n"
                      "    life_months = CASE months_posted WHEN 0 THEN ?7 ELSE life_months END,\n"
                      "    account_id = CASE months_posted WHEN 0 THEN ?8 ELSE account_id END\n"
                      "WHERE id = ?1",
                      {id, name, SQLValue(asset.disposed), asset.costCents, asset.salvageCents, asset.placed,
                       asset.lifeMonths, asset.accountID});
        }
        // Reads the row back so the entries are drawn from what was stored, not from submitted
        // values the update may have passed over. An id that isn't in the register updates no row
        // and ends here.
        std::optional<FixedAsset> saved = readAsset(id, c);
        if (!saved) throw LedgerError("That asset is no longer in the books.");
        std::vector<CustodyEvent> events = keepPurchase(*saved, payFrom, c);
        for (CustodyEvent& event : keepDisposal(*saved, c)) events.push_back(std::move(event));
        return Custodied<std::int64_t>{std::move(events), id};
    });
}

// The decision rests on the stored month count, not on the caller's copy, which may be out of
// date. An asset already gone is no error and yields no events. Otherwise each standing entry is
// reversed through its key before the row is deleted.
void FixedAssetStore::deleteFixedAsset(const FixedAsset& asset) {
    core_.custodyTransaction([&](const SQLConnection& c) {
        const auto stored = readAsset(asset.id, c);
        if (!stored) return std::vector<CustodyEvent>{};
        if (stored->monthsPosted > 0)
            throw LedgerError("Depreciation has posted for this asset, so it stays in the books. Mark it disposed "
                              "of instead.");
        std::vector<CustodyEvent> events;
        for (const auto& [source, entry] : assetEntries(asset.id, c))
            events.push_back(reverseSourced(source, entry, c));
        c.execute("DELETE FROM fixed_assets WHERE id = ?1", {asset.id});
        return events;
    });
}

// Goes through the register in placed-date order, and each asset's dueMonths decides which months
// are open.
std::int64_t FixedAssetStore::postDepreciation(const std::string& through) {
    return core_.custodyTransaction([&](const SQLConnection& c) {
        std::vector<CustodyEvent> events;
        for (FixedAsset& asset : readAssets(c))
            for (CustodyEvent& event : postDepreciationMonths(asset, asset.dueMonths(through), c))
                events.push_back(std::move(event));
        // Taken before the events are moved away. Months that came to zero aren't in the count, so
        // the result can be lower than the number of months handled.
        const auto count = static_cast<std::int64_t>(events.size());
        return Custodied<std::int64_t>{std::move(events), count};
    });
}

} // namespace qor
