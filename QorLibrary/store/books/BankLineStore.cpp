// Bank lines: listing, importing a parsed file into one account without the lines it already
// holds, and deleting chosen lines, each write with its custody event.

#include "store/books/BankLineStore.h"
#include "store/books/ChartOfAccountsStore.h"
#include "store/money/CoverageStore.h"
#include "books/JournalEntry.h"
#include "bank/BankCSVStatus.h"
#include "base/CalendarDay.h"
#include "base/HomeCurrency.h"
#include "base/LowerHex.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>

namespace qor {

namespace {

double now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

std::string textDigest(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return lowerHex(digest, length);
}

std::vector<BankImport> storedLines(const SQLConnection& c, const std::string& where,
                                    const std::vector<SQLValue>& values, bool newestFirst = true) {
    std::vector<BankImport> lines;
    c.each("SELECT id, account_id, date, description, cents, category_id\nFROM bank_imports " + where +
               (newestFirst ? " ORDER BY date DESC, id" : " ORDER BY id"),
           values, [&](const SQLStep& row) {
               lines.push_back({row.integer(0).value_or(0), row.integer(1).value_or(0), row.textValue(2).value_or(""),
                                row.textValue(3).value_or(""), row.integer(4).value_or(0), row.integer(5)});
           });
    return lines;
}

std::vector<BankImport> storedLines(const SQLConnection& c, std::optional<std::int64_t> accountID,
                                    bool newestFirst = true) {
    if (!accountID) return storedLines(c, "", {}, newestFirst);
    return storedLines(c, "WHERE account_id = ?1", {*accountID}, newestFirst);
}

// The account's lines a file's lines can stand against, in the listing's order: those of the
// file's days and of the days a near match reaches either side. A line of another day is neither
// the same line nor one near it, so an import reads what its file spans rather than the whole
// account. Every line where a file line's day is no day, whose text may match anywhere.
std::vector<BankImport> linesWithinReach(const SQLConnection& c, std::int64_t accountID,
                                         const std::vector<BankLine>& file) {
    std::optional<CalendarDay> first, last;
    for (const BankLine& line : file) {
        const std::optional<CalendarDay> day = CalendarDay::fromIso(line.date);
        if (!day) return storedLines(c, accountID);
        first = first ? std::min(*first, *day) : *day;
        last = last ? std::max(*last, *day) : *day;
    }
    if (!first) return {};
    const auto from = first->plusDays(-BankCSV::nearMatchDays), to = last->plusDays(BankCSV::nearMatchDays);
    if (!from || !to) return storedLines(c, accountID);
    // Days are stored as their ISO text, which orders as the days do.
    return storedLines(c, "WHERE account_id = ?1 AND date BETWEEN ?2 AND ?3", {accountID, from->iso(), to->iso()});
}

// The parsed lines whose status against the account's stored lines is new, in file order.
std::vector<const BankLine*> newLines(const std::vector<BankLine>& parsed, const std::vector<BankImport>& existing) {
    std::vector<BankLine> stored;
    stored.reserve(existing.size());
    for (const BankImport& line : existing) stored.push_back({line.date, line.description, line.cents, std::nullopt});
    const std::vector<BankCSV::Status> statuses = BankCSV::statuses(parsed, stored, true);
    std::vector<const BankLine*> fresh;
    for (std::size_t i = 0; i < parsed.size(); ++i)
        if (statuses[i] == BankCSV::Status::new_) fresh.push_back(&parsed[i]);
    return fresh;
}

// Inserts the lines the account lacks and categorizes those a statement already covers.
Custodied<BankImportResult> insertBankLines(const BankCSVLines& parsed, std::int64_t accountID,
                                            const std::string& digest, const SQLConnection& c) {
    const SQLRows type = c.query("SELECT type FROM accounts WHERE id = ?1", {accountID});
    const auto typeText = type.empty() ? std::nullopt : type[0][0].textValue();
    if (typeText != std::optional<std::string>("asset") && typeText != std::optional<std::string>("liability"))
        throw LedgerError("Import into a bank or card account.");
    BankImportResult result;
    const double at = now();
    // Each new id is above those before it, so the list is ascending as made: a tree of them took
    // a block per id, and at a large import walking it missed the processor's caches at every step.
    std::vector<std::int64_t> ids;
    for (const BankLine* line : newLines(parsed.lines, linesWithinReach(c, accountID, parsed.lines))) {
        // The id is read after the insert rather than with RETURNING, which SQLite runs as a
        // trigger: each insert then copied every page it changed into a statement journal, and in
        // a large account those pages are mostly out of the processor's caches.
        c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
                  "VALUES (?1, ?2, ?3, ?4, (SELECT coalesce(max(occurrence) + 1, 0) FROM bank_imports\n"
                  "    WHERE account_id = ?1 AND date = ?2 AND description = ?3 AND cents = ?4), ?5)",
                  {accountID, line->date, line->description, line->cents, at});
        ids.push_back(c.lastInsertRowID());
    }
    if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
    std::vector<CoveredLine> covered;
    for (CoveredLine& line : CoverageStore::coveredLines(c, accountID))
        if (line.importID && std::binary_search(ids.begin(), ids.end(), *line.importID))
            covered.push_back(std::move(line));
    CoverageStore::categorizeCoveredBankLines(covered, c);
    result.onStatements = static_cast<std::int64_t>(covered.size());
    result.added = static_cast<std::int64_t>(ids.size());
    result.duplicates = static_cast<std::int64_t>(parsed.lines.size()) - result.added;
    result.rejected = parsed.rejected;
    for (const auto& [row, code] : parsed.foreign) result.foreign.push_back(row);
    result.ids = std::move(ids);
    CustodyEvent event{"bank_csv_imported",
                       std::nullopt,
                       {{"sha256", digest},
                        {"account", std::to_string(accountID)},
                        {"added", std::to_string(result.added)},
                        {"duplicates", std::to_string(result.duplicates)},
                        {"rejected", std::to_string(result.rejected.size())},
                        {"foreign", std::to_string(result.foreign.size())}},
                       std::nullopt};
    return Custodied<BankImportResult>{{std::move(event)}, std::move(result)};
}

} // namespace

BankLineStore::BankLineStore(StoreCore& core) : core_(core) {}

std::vector<BankImport> BankLineStore::bankImports(std::optional<std::int64_t> accountID) {
    return core_.database().withConnection([&](const SQLConnection& c) { return storedLines(c, accountID); });
}

std::vector<BankImport> BankLineStore::bankImportsAsImported() {
    // In the table's own order, so the store does not sort every line by day first.
    return core_.database().withConnection([&](const SQLConnection& c) { return storedLines(c, std::nullopt, false); });
}

BankImportResult BankLineStore::importBankCSV(const std::string& text, const BankCSVMapping& mapping,
                                              std::int64_t accountID, const std::optional<std::string>& sha256) {
    return importBankLines(BankCSV::parse(text, mapping, HomeCurrency::cachedCode()), accountID,
                           sha256 ? *sha256 : textDigest(text));
}

BankImportResult BankLineStore::importBankLines(const BankCSVLines& parsed, std::int64_t accountID,
                                                const std::string& digest) {
    return core_.custodyTransaction(
        [&](const SQLConnection& c) { return insertBankLines(parsed, accountID, digest, c); });
}

NewAccountImport BankLineStore::importBankLinesIntoNewAccount(const BankCSVLines& parsed, const std::string& name,
                                                              bool card, const std::string& digest) {
    return core_.custodyTransaction([&](const SQLConnection& c) {
        NewAccountImport done;
        done.account = ChartOfAccountsStore::newFundingAccount(name, card, c);
        Custodied<BankImportResult> imported = insertBankLines(parsed, done.account, digest, c);
        done.result = std::move(imported.result);
        return Custodied<NewAccountImport>{std::move(imported.events), std::move(done)};
    });
}

std::int64_t BankLineStore::deleteBankImports(const std::vector<std::int64_t>& ids) {
    return core_.custodyTransaction([&](const SQLConnection& c) {
        std::int64_t deleted = 0;
        for (std::int64_t id : ids) {
            c.execute("DELETE FROM bank_imports WHERE id = ?1", {id});
            deleted += c.changes();
        }
        // The count is of rows that went, not of ids asked for: an id already gone deletes nothing.
        CustodyEvent event{"bank_rows_deleted", std::nullopt, {{"count", std::to_string(deleted)}}, std::nullopt};
        return Custodied<std::int64_t>{{std::move(event)}, deleted};
    });
}

} // namespace qor
