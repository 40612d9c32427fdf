#pragma once

// A real library whose names the scripted inference service read from the documents' pages:
// Robert, Bob and Rob Moss, who may all be one person; Northwind Traders and Northwind Trading,
// which may be one organisation; and Zoë Quist, alone. The library is open on the task layer and
// its window has an undo stack.

// Before any Qt header: these hold a field named "slots".
#include <pipeline/Importer.h>
#include <reading/LibraryModels.h>
#include <testing/ReadingTestSupport.h>

#include "guitesting/OpenedLibraryTest.h"
#include "pipeline/LibraryStages.h"

#include <store/ImportStore.h>
#include <store/cards/CardStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/documents/DocumentStore.h>

#include <QorPages/Gate.h>
#include <QorPages/PagesClient.h>

#include <QLocale>
#include <QMainWindow>
#include <QUndoStack>
#include <gtest/gtest.h>

namespace qor::test {

using PeopleJson = nlohmann::json;

struct Document {
    std::string issuer;
    std::string page;
    PeopleJson people; // the reply of the people read
};

inline PeopleJson names(std::vector<std::string> people, std::vector<std::string> organizations) {
    PeopleJson reply{{"people", PeopleJson::array()},
                     {"organizations", PeopleJson::array()},
                     {"places", PeopleJson::array()},
                     {"relations", PeopleJson::array()}};
    for (const auto& n : people) reply["people"].push_back({{"name", n}, {"role", nullptr}});
    for (const auto& n : organizations) reply["organizations"].push_back({{"name", n}, {"role", nullptr}});
    return reply;
}

inline const std::vector<Document> documents{
    {"Northwind Traders", "Northwind Traders\nInvoice for Robert Moss\nTotal 120.00",
     names({"Robert Moss"}, {"Northwind Traders"})},
    {"Northwind Trading", "Northwind Trading\nReceipt for Bob Moss\nPaid 45.50",
     names({"Bob Moss"}, {"Northwind Trading"})},
    {"Harborlight Bank", "Harborlight Bank\nStatement for Rob Moss and Zoë Quist\nBalance 900.00",
     names({"Rob Moss", "Zoë Quist"}, {})},
};

class PeopleLibraryTest : public OpenedLibraryTest {
protected:
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        std::int64_t n = 0;
        for (const Document& d : documents) ids.push_back(save("document" + std::to_string(++n) + ".pdf", d));
        readPeople(ids);
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QWidget);
        undoStack = new QUndoStack(window.get());
    }

    // The people pass of the application over these documents, answered by the scripted service.
    void readPeople(const std::vector<std::int64_t>& read) {
        PeopleJson script = PeopleJson::array();
        for (const std::int64_t id : read)
            script.push_back({{"text", documents[std::size_t(id - ids.front())].people.dump()}, {"stop", "endOfText"}});
        testing::ScriptedService service(script);
        PagesClient pages;
        auto models = std::make_shared<LibraryModels>(
            ModelSession::make(service.client, ModelCatalog::row(MemoryTier::lite), {}, testing::noFiles),
            service.client, pages);
        const Importer::Stages stages = LibraryStages::make(models);
        Gate gate(1);
        for (const std::int64_t id : read) stages.people(LanedStore(*store), id, gate, {});
        ASSERT_EQ(service.calls("generate").size(), read.size());
        pages.quit();
    }

    std::int64_t save(const std::string& name, const Document& d, DocumentCard card = DocumentCard::blank()) {
        EXPECT_TRUE(store->documents().addDocument(name, name, 1000, "queued", "test", {}));
        const std::int64_t id = store->database().withConnection([&](const SQLConnection& c) {
            return c.query("SELECT id FROM documents WHERE name = ?1", {name})[0][0].intValue().value_or(0);
        });
        store->documents().savePage(id, 0, d.page, std::nullopt, std::nullopt, "vision", std::nullopt, 0, std::nullopt);
        store->documents().setPageCount(1, id);
        card.issuer = d.issuer;
        store->chunks().saveIndex(card, {}, {}, std::nullopt, id, 1.5);
        store->database().withConnection(
            [&](const SQLConnection& c) { c.execute("UPDATE documents SET status = 'reading' WHERE id = ?1", {id}); });
        store->documents().finishDocument(id);
        return id;
    }

    // An invoice that is due, a quote and an account statement from Northwind Traders; their ids.
    std::vector<std::int64_t> addNorthwindPapers() {
        std::vector<std::int64_t> papers;
        const Document northwind{"Northwind Traders", "Northwind Traders", {}};
        DocumentCard invoice = DocumentCard::blank();
        invoice.type = DocumentKind::invoice;
        invoice.title = "Invoice 1042";
        invoice.date = CardDay::fromText("2025-03-04");
        invoice.dueDate = CardDay::fromText("2025-04-03");
        invoice.totalCents = 12000;
        invoice.reference = "1042";
        papers.push_back(save("invoice.pdf", northwind, invoice));
        DocumentCard quote = DocumentCard::blank();
        quote.type = DocumentKind::quote;
        quote.title = "Quote for shelving";
        quote.date = CardDay::fromText("2025-02-10");
        quote.totalCents = 990000;
        papers.push_back(save("quote.pdf", northwind, quote));
        DocumentCard statement = DocumentCard::blank();
        statement.type = DocumentKind::accountStatement;
        statement.title = "Account statement";
        statement.date = CardDay::fromText("2025-03-31");
        statement.totalCents = 55500;
        statement.statement = CardStatement{};
        statement.statement->accountNumber = "NW-556677";
        papers.push_back(save("statement.pdf", northwind, statement));
        return papers;
    }

    // Waits for the page to settle after a store write: the reload and the match that follows.
    bool settles(const std::function<bool()>& condition) { return waitFor(condition, 10000); }

    std::vector<std::string> storedDecisions() {
        std::vector<std::string> rows;
        store->database().withConnection([&](const SQLConnection& c) {
            for (const auto& row : c.query("SELECT first || '|' || second || '|' || merged FROM entity_decisions "
                                           "ORDER BY seq",
                                           {}))
                rows.push_back(row[0].textValue().value_or(""));
        });
        return rows;
    }

    void TearDown() override {
        window.reset();
        OpenedLibraryTest::TearDown();
    }

    std::unique_ptr<QMainWindow> window;
    QUndoStack* undoStack = nullptr;
    std::vector<std::int64_t> opened;
    std::vector<std::int64_t> ids; // of the documents, in order
};

} // namespace qor::test
