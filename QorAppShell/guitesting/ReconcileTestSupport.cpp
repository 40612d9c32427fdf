/*
 * Fills the test library with statements that count as read, without an import, and clears a
 * page's window away after each test. A statement goes in as a document, one page and a card, in
 * that order, all tied by the row id that addStatement returns.
 */
#include "guitesting/ReconcileTestSupport.h"

#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QApplication>
#include <QCryptographicHash>

namespace qor::test {

void ReconcileTest::TearDown() {
    window.reset();
    settle();
    BooksPageTest::TearDown();
}

// Each name serves once per library: the hash is of the name, not of any content, and the row is
// found again by name, the last match winning.
std::int64_t ReconcileTest::addStatement(const std::string& name, const std::string& type,
                                         std::optional<std::string> start, std::optional<std::string> end,
                                         std::optional<std::int64_t> opening, std::optional<std::int64_t> closing,
                                         const std::string& institution) {
    const std::string sha =
        QCryptographicHash::hash(QByteArray::fromStdString(name), QCryptographicHash::Sha256).toHex().toStdString();
    EXPECT_TRUE(store->documents().addDocument(sha, name, 1000, "reading", "test", {}));
    std::int64_t id = 0;
    for (const LibraryRow& row : store->rows().libraryRows())
        if (row.name == name) id = row.id;
    store->documents().savePage(id, 0, name, std::nullopt, std::nullopt, "vision", std::nullopt, 0, std::nullopt);
    store->documents().setPageCount(1, id);
    DocumentCard card;
    card.type = DocumentKind::namedOrOther(type);
    card.title = name;
    card.issuer = institution;
    card.currency = "USD";
    card.statement = CardStatement{};
    card.statement->institution = institution;
    card.statement->accountNumber = "0000 1234";
    card.statement->periodStart = CardDay::fromText(std::move(start));
    card.statement->periodEnd = CardDay::fromText(std::move(end));
    card.statement->openingCents = opening;
    card.statement->closingCents = closing;
    // Taken after the period is parsed; a statement without an end has no date either.
    card.date = card.statement->periodEnd;
    store->chunks().saveIndex(card, {}, {}, std::nullopt, id, 1.0);
    store->documents().finishDocument(id);
    return id;
}

// processEvents leaves deferred deletes alone, so they are sent by hand. Several rounds let what
// one round queues be handled in the next.
void ReconcileTest::settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace qor::test
