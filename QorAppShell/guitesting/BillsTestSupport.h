#pragma once

// Bills on a real library: utility bills and invoices saved with their cards, the stored state
// of a bill's event and its custody events.

#include "accounting/payables/PayablesBill.h"
#include "appcore/AppTasks.h"
#include "appcore/LibraryChanges.h"
#include "guitesting/ReconcileTestSupport.h"
#include <testing/RegisterLibrary.h>

#include <store/ImportStore.h>
#include <database/LibraryDatabase.h>

#include <string>
#include <vector>

namespace qor::test {

// A card in US dollars as a bill's reading would leave it.
inline DocumentCard billCard(const std::string& type, std::optional<std::int64_t> total, const std::string& date,
                             const std::string& issuer, std::optional<std::string> due = std::nullopt) {
    DocumentCard card;
    card.type = DocumentKind::namedOrOther(type);
    card.totalCents = total;
    card.date = CardDay::fromText(date);
    card.issuer = issuer;
    card.dueDate = CardDay::fromText(std::move(due));
    card.currency = "USD";
    return card;
}

class BillsTest : public ReconcileTest {
protected:
    // The pages hear the library's commits, as they do in the application.
    void SetUp() override {
        ReconcileTest::SetUp();
        LibraryChanges::shared().follow(*store);
    }
    void TearDown() override {
        LibraryChanges::shared().stopFollowing(*store);
        ReconcileTest::TearDown();
    }
    std::int64_t addBill(const std::string& name, const std::string& type, std::optional<std::int64_t> total,
                         const std::string& date, const std::string& issuer,
                         std::optional<std::string> due = std::nullopt) {
        return savedCard(*store, name, billCard(type, total, date, issuer, std::move(due)));
    }
    // The commits the test made before a page opens are heard first, so that the reload they bring
    // is over before the page's own load, not still on its way while the test works the page.
    static void hearEarlierCommits() {
        QCoreApplication::processEvents(); // the change feed's wake-up asks for a library lane turn
        QObject owner;
        bool turned = false;
        AppTasks::shared().library(
            &owner, [](ImportStore&) {}, [&turned](const Outcome<Done>&) { turned = true; });
        waitFor([&turned] { return turned; }, 5000);
    }
    PayablesBill bill(std::int64_t id) {
        for (PayablesBill& b : loadPayablesBills(*store))
            if (b.id == id) return b;
        ADD_FAILURE() << "no bill " << id;
        return {};
    }
    // status, paid_by, paid_on, paid_cents of the bill's event.
    SQLRow eventRow(std::int64_t id, const std::string& day) {
        const SQLRows rows = store->database().withConnection([&](const SQLConnection& c) {
            return c.query("SELECT status, paid_by, paid_on, paid_cents FROM event_states WHERE document_id = ?1 "
                           "AND due_date = ?2",
                           {id, day});
        });
        return rows.empty() ? SQLRow{} : rows[0];
    }
    std::vector<std::string> custody(std::int64_t id) {
        std::vector<std::string> types;
        store->database().withConnection([&](const SQLConnection& c) {
            for (const SQLRow& row : c.query(
                     "SELECT type FROM custody_events WHERE document_id = ?1 AND type LIKE 'bill_%' ORDER BY sequence",
                     {id}))
                types.push_back(row[0].textValue().value_or(""));
        });
        return types;
    }
};

} // namespace qor::test
