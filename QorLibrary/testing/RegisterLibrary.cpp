/*
 * These helpers fill a library for tests by going through the stores of an ImportStore, with
 * direct SQL for a few rows and statuses. Bank lines enter as CSV text, while documents enter as
 * cards: savedDocument and savedCardStatement each build a card and hand it to savedCard, which
 * takes the document from queued to finished. The lookups by code or name report a test failure
 * and return 0 when nothing matches, so the chart of accounts and the categories must be in the
 * library first.
 */
#include "testing/RegisterLibrary.h"

#include "base/DocumentKind.h"
#include "testing/StorageTestSupport.h"

#include "bank/BankCSV.h"
#include "store/ImportStore.h"
#include "store/money/CategoryStore.h"
#include "store/documents/DocumentStore.h"
#include "store/chunks/ChunkStore.h"
#include "store/books/BankLineStore.h"
#include "store/books/ChartOfAccountsStore.h"
#include "database/LibraryDatabase.h"

#include <gtest/gtest.h>

namespace qor::test {

// The query must give at least one row, because the first cell is read without a check. A cell
// that holds no integer gives -1, which a real count can't be.
std::int64_t count(ImportStore& store, const std::string& sql) {
    return store.database().withConnection(
        [&](const SQLConnection& c) { return c.query(sql)[0][0].intValue().value_or(-1); });
}

std::int64_t accountID(ImportStore& store, const std::string& code) {
    for (const LedgerAccount& account : store.chart().accounts())
        if (account.code == code) return account.id;
    // ADD_FAILURE marks the test as failed but lets it run on, so the caller still gets 0 as an
    // id.
    ADD_FAILURE() << "no account " << code;
    return 0;
}

std::int64_t categoryID(ImportStore& store, const std::string& name) {
    for (const TransactionCategory& category : store.categories().transactionCategories())
        if (category.name == name) return category.id;
    ADD_FAILURE() << "no category " << name;
    return 0;
}

std::vector<std::int64_t> importLines(ImportStore& store, const std::string& lines) {
    // The header is added here, so callers pass data rows only, such as "2024-03-05,Coffee,-4.50".
    // Columns 0, 1 and 2 are the date, description and amount of that header, and the two must
    // change together.
    return store.bankLines()
        .importBankCSV("Date,Description,Amount\n" + lines, BankCSV::columns(0, 1, 2), accountID(store, "1000"))
        .ids;
}

std::int64_t savedDocument(ImportStore& store, const std::string& name, const std::string& type,
                           std::vector<CardTransaction> lines, const std::optional<std::string>& date,
                           const std::string& category) {
    DocumentCard card;
    card.type = DocumentKind::namedOrOther(type);
    card.date = CardDay::fromText(date);
    card.issuer = "Harbour Bank";
    card.transactions = std::move(lines);
    if (!category.empty()) card.category = category;
    // Only the two statement types get a statement part, left empty here; on other types it stays
    // unset.
    if (type == DocumentKind::bankStatement || type == DocumentKind::cardStatement) card.statement = CardStatement{};
    return savedCard(store, name, card);
}

std::int64_t savedCardStatement(ImportStore& store, std::vector<CardTransaction> lines) {
    const std::int64_t checking = accountID(store, "1000");
    // This row ties the card to the checking account, and its ending 1234 matches the account
    // number set on the card below. It is in place before the card is saved. Each call inserts
    // another row.
    store.database().withConnection([&](const SQLConnection& c) {
        c.execute("INSERT INTO funding_accounts (source, issuer, account_id) VALUES ('card', ?1, ?2)",
                  {std::string("chase \u2022\u20221234"), checking});
    });
    DocumentCard card;
    card.type = DocumentKind::cardStatement;
    card.issuer = "Chase";
    card.date = CardDay::fromText("2024-03-31");
    card.statement = CardStatement{};
    card.statement->accountNumber = "4111 1234";
    card.transactions = std::move(lines);
    return savedCard(store, "march statement.pdf", card);
}

std::int64_t savedCard(ImportStore& store, const std::string& name, const DocumentCard& card) {
    EXPECT_TRUE(store.documents().addDocument(sha256Hex(name), name, 1000, "queued", "test", {}));
    // The id is looked up by name and the first row is taken, so each document in a test needs a
    // name of its own. The hash is made from the name too, not from any content.
    const std::int64_t id = store.database().withConnection([&](const SQLConnection& c) {
        return *c.query("SELECT id FROM documents WHERE name = ?1", {name})[0][0].intValue();
    });
    store.documents().savePage(id, 0, "page one", std::nullopt, std::nullopt, "vision", std::nullopt, 0, std::nullopt);
    store.documents().setPageCount(1, id);
    store.chunks().saveIndex(card, {}, {}, std::nullopt, id, 1.0);
    // The status is set by hand, since no reader runs here, and finishDocument comes last, once
    // the page, the page count and the index are stored.
    store.database().withConnection(
        [&](const SQLConnection& c) { c.execute("UPDATE documents SET status = 'reading' WHERE id = ?1", {id}); });
    store.documents().finishDocument(id);
    return id;
}

CardTransaction cardLine(const std::string& merchant, std::int64_t cents, CardTransaction::Kind kind,
                         const std::optional<std::string>& date) {
    CardTransaction t;
    t.merchant = merchant;
    t.cents = cents;
    t.kind = kind;
    t.date = CardDay::fromText(date);
    return t;
}

} // namespace qor::test
