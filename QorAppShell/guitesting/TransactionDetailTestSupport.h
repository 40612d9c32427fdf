/*
 * Gives tests a fixture that opens a library on the shared AppTasks before each test and closes it
 * after. Tests fill it with saved(), which writes a PDF, takes it in and indexes its card, and
 * with bankLine(), which imports a CSV of one row. execute() and linkRow() go straight to the
 * database. These four work on the store made in SetUp, so a derived fixture has to run this SetUp
 * before it calls them.
 */
#pragma once

// A real library opened on the task layer for the transaction detail tests, with saved documents
// that have real PDF files, bank lines imported from a CSV text and the link rows written.

#include "guitesting/TestSupport.h"

#include "appcore/AppTasks.h"

#include <base/Chunker.h>
#include <base/HomeCurrency.h>
#include <intake/ImportIntake.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/books/BankLineStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/documents/LibraryRowStore.h>
#include <ledger/LedgerTransaction.h>
#include <QorPages/SamplePDF.h>

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace qor::test {

using Link = std::optional<std::string>;

class TransactionLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        // The cached code is static, so it outlives the fixture: it is fixed before the library is
        // made and cleared in TearDown, or it would carry into the next test.
        HomeCurrency::setCachedCode(std::string("USD"));
        store = makeLibraryStore();
        AppTasks::shared().openLibrary(store);
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) w->close();
        HomeCurrency::setCachedCode(std::nullopt);
        // A test may have closed the library itself, and then there is no close to wait for.
        if (!AppTasks::shared().hasLibrary()) return;
        // Closing ends later, from the event loop, so the test waits up to 5 seconds for the
        // signal before the next one opens its library.
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        ASSERT_TRUE(closed.wait(5000));
    }
    // A saved document with a real PDF file and this card.
    std::int64_t saved(const std::string& name, DocumentCard card) {
        const QString path = files.filePath(QString::fromStdString(name));
        SamplePDF::write({card.issuer.empty() ? name : card.issuer, "Total 12.50"}, path.toStdString());
        ImportIntake::intake({path.toStdString()}, *store, "picked");
        std::int64_t id = 0;
        // The id is looked up by file name after the intake. With two rows of one name the last
        // one wins, so each saved document needs a name of its own.
        for (const LibraryRow& row : store->rows().libraryRows())
            if (row.name == name) id = row.id;
        store->documents().savePage(id, 0, "page one", std::nullopt, std::nullopt, "vision", std::nullopt, 0,
                                    std::nullopt);
        store->documents().setPageCount(1, id);
        const auto chunks = Chunker::chunks("", card.title);
        // One empty vector for each chunk keeps the two lists the same length.
        store->chunks().saveIndex(card, chunks, std::vector<std::vector<float>>(chunks.size()), std::nullopt, id, 1);
        execute("UPDATE documents SET status = 'reading' WHERE id = ?1", {id});
        store->documents().finishDocument(id);
        return id;
    }
    static DocumentCard card(const std::string& type, const std::string& issuer, std::optional<std::string> date,
                             std::optional<Cents> total) {
        DocumentCard c;
        c.type = DocumentKind::namedOrOther(type);
        c.issuer = issuer;
        c.date = CardDay::fromText(std::move(date));
        c.totalCents = total;
        return c;
    }
    void execute(const std::string& sql, const std::vector<SQLValue>& arguments = {}) {
        store->database().withConnection([&](const SQLConnection& c) { c.execute(sql, arguments); });
    }
    // The kind of the link row for the key and document, none without one.
    Link linkRow(const std::string& key, std::int64_t document) {
        return store->database().withConnection([&](const SQLConnection& c) -> Link {
            const auto found =
                c.query("SELECT kind FROM transaction_links WHERE key = ?1 AND document_id = ?2", {key, document});
            if (found.empty()) return std::nullopt;
            return found[0][0].textValue();
        });
    }
    LedgerTransaction bankLine(const std::string& description, const std::string& date, const std::string& amount) {
        const std::int64_t account = store->chart().accounts().front().id;
        // The description goes in unquoted, so a comma in it would shift the amount into another
        // column.
        store->bankLines().importBankCSV("Date,Description,Amount\n" + date + "," + description + "," + amount + "\n",
                                         BankCSV::columns(0, 1, 2), account);
        for (const LedgerTransaction& t : loadLedgerTransactions(*store, true))
            if (t.bankImport && t.merchant == description) return t;
        // Marks the test as failed without ending it, so an empty transaction still has to be
        // returned.
        ADD_FAILURE() << "no bank line " << description;
        return {};
    }
    std::shared_ptr<ImportStore> store;
    QTemporaryDir files;
};

} // namespace qor::test
