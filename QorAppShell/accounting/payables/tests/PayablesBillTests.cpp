// The bill set over a real library: which documents are bills, their payments, receipts and
// copies, and the derived balance, status and order.

#include "guitesting/BillsTestSupport.h"
#include "accounting/payables/PayablesBill.h"
#include <testing/RegisterLibrary.h>
#include "guitesting/TestSupport.h"
#include "theme/Theme.h"

#include <store/ImportStore.h>
#include <store/money/CoverageStore.h>
#include <store/money/DueEventStore.h>
#include <store/books/BookRecordStore.h>
#include <database/LibraryDatabase.h>
#include <base/PlainError.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qor;
using namespace qor::test;

namespace {

// The starting point for the tests without a library: nothing paid, nothing stored, due March 20,
// so the balance equals the total until a test changes a field.
PayablesBill plainBill(std::int64_t total) {
    PayablesBill bill;
    bill.id = 1;
    bill.totalCents = total;
    bill.date = "2026-03-01";
    bill.dueDate = "2026-03-20";
    return bill;
}

// A line that pays toward a bill, with a positive amount: line(2500, ...) takes a balance of 10000
// to 7500. The date may be empty, which the balance tests depend on; the other values are fixed.
StatementMatch line(std::int64_t cents, std::optional<std::string> date) {
    return {7, "Checking March.pdf", 1, std::move(date), "STADTWERKE", cents, std::nullopt};
}

// Sorted, so comparisons don't depend on the order of the load. Expected lists must be ascending
// too; the tests that write them in save order rely on a later save getting a higher id.
std::vector<std::int64_t> ids(const std::vector<PayablesBill>& bills) {
    std::vector<std::int64_t> out;
    for (const PayablesBill& bill : bills) out.push_back(bill.id);
    std::sort(out.begin(), out.end());
    return out;
}

// GoogleTest builds a new fixture for each test, so SetUp gives each one its own library and ids
// or vendors don't carry over.
class BillSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        store = makeLibraryStore();
    }
    std::int64_t save(const std::string& name, const DocumentCard& card) { return savedCard(*store, name, card); }
    // Event types of every kind, oldest first by sequence, so back() is the latest thing that
    // happened to the document.
    std::vector<std::string> custody(std::int64_t id) {
        std::vector<std::string> types;
        store->database().withConnection([&](const SQLConnection& c) {
            for (const SQLRow& row :
                 c.query("SELECT type FROM custody_events WHERE document_id = ?1 ORDER BY sequence", {id}))
                types.push_back(row[0].textValue().value_or(""));
        });
        return types;
    }
    // Each custody event of the document: its type, then the amount, day and due day it records.
    std::vector<std::vector<std::string>> custodyRecords(std::int64_t id) {
        std::vector<std::vector<std::string>> records;
        store->database().withConnection([&](const SQLConnection& c) {
            // A key that is absent from the payload comes back as SQL NULL and is written as "-",
            // so a test can tell "not recorded" from a value. Amounts are compared as text, such
            // as "1000". In LIKE the underscore matches any one character, so the pattern takes
            // every type that starts with "bill" and has at least one more character.
            for (const SQLRow& row :
                 c.query("SELECT type, json_extract(payload, '$.cents'), json_extract(payload, '$.date'),\n"
                         "    json_extract(payload, '$.due_date') FROM custody_events WHERE document_id = ?1\n"
                         "    AND type LIKE 'bill_%' ORDER BY sequence",
                         {id}))
                records.push_back({row[0].textValue().value_or(""), row[1].textValue().value_or("-"),
                                   row[2].textValue().value_or("-"), row[3].textValue().value_or("-")});
        });
        return records;
    }
    std::shared_ptr<ImportStore> store;
};

} // namespace

TEST_F(BillSetTest, OnlyDocumentsToPayAreBills) {
    // The statement makes the account holder's name known to the library. The invoice further down
    // that bears the same name is then taken as one the holder sent, not one to pay.
    DocumentCard holder = billCard("bank_statement", 0, "2026-02-28", "Sparkasse");
    holder.statement = CardStatement{};
    holder.statement->accountHolder = "Jörg Müller GmbH";
    save("Kontoauszug Februar.pdf", holder);
    const std::int64_t utility =
        save("Stadtwerke März.pdf", billCard("utility_bill", 8450, "2026-03-01", "Stadtwerke"));
    const std::int64_t invoice = save("Rechnung 2026-114.pdf", billCard("invoice", 120000, "2026-03-02", "Atelier Sø"));
    const std::int64_t ownInvoice =
        save("Invoice we sent.pdf", billCard("invoice", 50000, "2026-03-03", "Jörg Müller GmbH"));
    // The same name on a utility bill doesn't exclude it: being issued by the holder counts
    // against the invoice but not against this type.
    const std::int64_t ownAsUtility =
        save("Own utility.pdf", billCard("utility_bill", 50000, "2026-03-03", "Jörg Müller GmbH"));
    // A tax document is a bill when it has both a total and a due day. The two after it lack one
    // each, and both stay out.
    const std::int64_t taxDue =
        save("Grundsteuer.pdf", billCard("tax_document", 31000, "2026-01-10", "Finanzamt", "2026-04-15"));
    const std::int64_t taxNoDue =
        save("Steuerbescheid.pdf", billCard("tax_document", 31000, "2026-01-10", "Finanzamt"));
    const std::int64_t taxNoTotal =
        save("Lohnsteuer.pdf", billCard("tax_document", std::nullopt, "2026-01-10", "Finanzamt", "2026-04-15"));
    // A document of type "other" isn't a bill by its amount alone. The same card saved again with
    // a transaction line of kind bill is one, so the line decides.
    DocumentCard untyped = billCard("other", 2500, "2026-03-04", "Hausverwaltung");
    const std::int64_t plain = save("Letter.pdf", untyped);
    untyped.transactions = {cardLine("Hausverwaltung", 2500, CardTransaction::Kind::bill, "2026-03-04")};
    const std::int64_t withBillLine = save("Nebenkosten.pdf", untyped);
    save("Receipt.pdf", billCard("receipt", 1999, "2026-03-05", "Bäckerei"));

    // The row query and the full load must agree on the set, so both are checked against the same
    // expected ids.
    std::vector<std::int64_t> rows;
    for (const LibraryRow& row : billRows(*store)) rows.push_back(row.id);
    std::sort(rows.begin(), rows.end());
    std::vector<std::int64_t> expected = {utility, invoice, ownAsUtility, taxDue, withBillLine};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
    // The comparison above already covers these; the count names the id of a document that wrongly
    // got in.
    for (std::int64_t left : {ownInvoice, taxNoDue, taxNoTotal, plain})
        EXPECT_EQ(std::count(rows.begin(), rows.end(), left), 0) << left;
    EXPECT_EQ(ids(loadPayablesBills(*store)), expected);
}

TEST_F(BillSetTest, CopiesOfOneBillShowOnce) {
    // The same bill read twice, the later copy wins; a third with another account number stays.
    DocumentCard first = billCard("utility_bill", 8450, "2026-03-01", "Stadtwerke München", "2026-03-20");
    first.reference = "KD-4471";
    const std::int64_t older = save("Stadtwerke scan.pdf", first);
    // Only the card's date moves, by one day. Vendor, amount, due day and reference stay the same,
    // so the two saves still count as one bill.
    first.date = CardDay::fromText("2026-03-02");
    const std::int64_t newer = save("Stadtwerke e-mail.pdf", first);
    // The reference alone is enough to keep two bills apart, even with the same vendor, amount and
    // days.
    first.reference = "KD-9999";
    const std::int64_t other = save("Stadtwerke other meter.pdf", first);
    EXPECT_EQ(ids(loadPayablesBills(*store)), (std::vector<std::int64_t>{newer, other}));

    // A stored state keeps its copy, whatever the dates say.
    store->dueEvents().markBillPaid(false, older, "2026-03-20");
    EXPECT_EQ(ids(loadPayablesBills(*store)), (std::vector<std::int64_t>{older, other}));
}

TEST_F(BillSetTest, VendorTermsGiveTheDueDayWhileTheEventKeepsTheDate) {
    // Terms of 30 days for the vendor, found by the name on the invoice. January 15 plus 30 days
    // is February 14: 16 days to the end of January and 14 more.
    store->bookRecords().saveVendor(Vendor{0, "Atelier Sø", std::nullopt, 30, false, true});
    const std::int64_t invoice = save("Rechnung.pdf", billCard("invoice", 120000, "2025-01-15", "Atelier Sø"));
    const auto bills = loadPayablesBills(*store);
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ(bills[0].termsDue, std::optional<std::string>("2025-02-14"));
    // The card has no due day of its own, so the day from the terms stands in for it.
    EXPECT_EQ(bills[0].dueDay(), std::optional<std::string>("2025-02-14"));
    // The event day stays the document's date and doesn't move to the day worked out from the
    // terms, so code that looks up the stored event must use eventDay() and not dueDay().
    EXPECT_EQ(bills[0].eventDay(), std::optional<std::string>("2025-01-15"));
    EXPECT_EQ(bills[0].statusText(QStringLiteral("2025-02-15")), QStringLiteral("Overdue"));
    EXPECT_EQ(bills[0].id, invoice);
}

// Both ends of the window count. March 10 less 3 days is March 7; plus 45 days is April 24, 21
// days to the end of March and 24 in April. The cases take each end and the day just outside it.
TEST_F(BillSetTest, AReceiptSettlesABillWithinItsDays) {
    // Bill of 2026-03-10 without a due day: a receipt from 3 days before to 45 days after counts.
    const struct {
        const char* receiptDay;
        bool settles;
    } cases[] = {{"2026-03-06", false}, {"2026-03-07", true}, {"2026-04-24", true}, {"2026-04-25", false}};
    for (const auto& c : cases) {
        // A new library for each case; otherwise a receipt saved by an earlier case could settle
        // this bill.
        store = makeLibraryStore();
        const std::int64_t bill =
            save("Tischlerei Rechnung.pdf", billCard("invoice", 45900, "2026-03-10", "Tischlerei Ødegaard"));
        save("Beleg.pdf", billCard("receipt", 45900, c.receiptDay, "Tischlerei Ødegaard"));
        const auto bills = loadPayablesBills(*store);
        // One row and not two: the receipt settles the bill but isn't listed as a bill itself.
        ASSERT_EQ(bills.size(), 1u);
        EXPECT_EQ(bills[0].receiptPaid, c.settles) << c.receiptDay;
        // Without a due day the bill can't be late, so an unsettled one reads Unpaid even weeks
        // later.
        EXPECT_EQ(bills[0].statusText(QStringLiteral("2026-05-01")),
                  c.settles ? QStringLiteral("Paid") : QStringLiteral("Unpaid"))
            << c.receiptDay;
        EXPECT_EQ(bills[0].balanceCents(), c.settles ? 0 : 45900) << c.receiptDay;
        EXPECT_EQ(bills[0].id, bill);
    }
}

TEST(PayablesBillTest, StatusAndColour) {
    // One day after the due day of plainBill, so a case that changes nothing is already overdue.
    const QString today = QStringLiteral("2026-03-21");
    struct Case {
        const char* name;
        std::function<void(PayablesBill&)> change;
        const char* text;
        // The theme function that gives the colour, or empty where the status has no tint, as for
        // Paid, Dismissed and Credit.
        std::optional<QColor (*)()> tint;
        std::int64_t balance;
    };
    const std::vector<Case> cases = {
        {"due yesterday", [](PayablesBill&) {}, "Overdue", &Theme::destructive, 10000},
        {"rescheduled", [](PayablesBill& b) { b.rescheduledTo = "2026-03-22"; }, "Unpaid", &Theme::accent, 10000},
        {"no due day",
         [](PayablesBill& b) {
             // Both sources of a due day are cleared, since either one could make the bill late.
             b.dueDate.reset();
             b.termsDue.reset();
         },
         "Unpaid", &Theme::accent, 10000},
        {"partly paid",
         [](PayablesBill& b) {
             // The new due day is needed to see Partly Paid at all: lateness outranks a part
             // payment, as the next case shows.
             b.rescheduledTo = "2026-04-01";
             // A payment recorded by hand lowers the balance just as a matched line does: 10000
             // less 2500 is 7500.
             b.recorded = EventPayment{"", "2026-03-02", 2500};
         },
         "Partly Paid", &Theme::warning, 7500},
        {"partly paid and late", [](PayablesBill& b) { b.payments = {line(2500, "2026-03-02")}; }, "Overdue",
         &Theme::destructive, 7500},
        {"overpaid",
         [](PayablesBill& b) {
             // The lines add up to 12000 against a total of 10000; the balance stops at 0 and
             // doesn't go negative. The undated line counts in full.
             b.payments = {line(6000, "2026-03-02"), line(6000, std::nullopt)};
         },
         "Paid", std::nullopt, 0},
        {"marked paid", [](PayablesBill& b) { b.settled = true; }, "Paid", std::nullopt, 0},
        {"dismissed", [](PayablesBill& b) { b.dismissed = true; }, "Dismissed", std::nullopt, 0},
        {"dismissed after paying in full",
         [](PayablesBill& b) {
             // Full payment outranks dismissal, so the status is Paid although the flag is set.
             b.dismissed = true;
             b.payments = {line(10000, "2026-03-02")};
         },
         "Paid", std::nullopt, 0},
        {"credit",
         [](PayablesBill& b) {
             // A negative total reads Credit whether settled or not. The floor of 0 doesn't apply
             // to it: once settled its balance is 0, while the open credit below keeps -4200.
             b.totalCents = -4200;
             b.settled = true;
         },
         "Credit", std::nullopt, 0},
        {"credit unpaid", [](PayablesBill& b) { b.totalCents = -4200; }, "Credit", std::nullopt, -4200},
    };
    for (const Case& c : cases) {
        PayablesBill bill = plainBill(10000);
        c.change(bill);
        EXPECT_EQ(bill.statusText(today), QString::fromUtf8(c.text)) << c.name;
        const auto tint = bill.statusTint(today);
        EXPECT_EQ(tint.has_value(), c.tint.has_value()) << c.name;
        if (tint && c.tint) {
            // The functions are called and their colours compared, not their addresses. The check
            // above makes sure that neither optional is read while empty.
            EXPECT_EQ((*tint)(), (*c.tint)()) << c.name;
        }
        EXPECT_EQ(bill.balanceCents(), c.balance) << c.name;
    }
    PayablesBill dismissed = plainBill(10000);
    dismissed.dismissed = true;
    // Dismissing brings the balance to 0 but doesn't count as paying, so isUnpaid() must not be
    // read as "money is still owed".
    EXPECT_TRUE(dismissed.isUnpaid());
}

TEST(PayablesBillTest, BalanceAsOfADay) {
    PayablesBill bill = plainBill(10000);
    bill.payments = {line(3000, "2026-03-05"), line(1000, std::nullopt)};
    bill.recorded = EventPayment{"", "2026-03-10", 2000};
    EXPECT_EQ(bill.balanceCents("2026-03-04"), 9000); // the undated line always counts
    // A payment counts from its own day on: 10000 less the undated 1000 and the 3000 of this day
    // is 6000. The 2000 recorded by hand follows on March 10 and leaves 4000.
    EXPECT_EQ(bill.balanceCents("2026-03-05"), 6000);
    EXPECT_EQ(bill.balanceCents("2026-03-10"), 4000);
    EXPECT_EQ(bill.balanceCents("2026-12-31"), bill.balanceCents());
    bill.payments.push_back(line(90000, "2026-03-11"));
    EXPECT_EQ(bill.balanceCents("2026-03-11"), 0);
    // The settled flag has no day, so it gives 0 even for a day before the first payment.
    bill.settled = true;
    EXPECT_EQ(bill.balanceCents("2026-01-01"), 0);
}

TEST(PayablesBillTest, ColumnOrder) {
    PayablesBill a = plainBill(500), b = plainBill(10000);
    a.ref = "Rechnung 9";
    b.ref = "Rechnung 10";
    b.dueDate.reset();
    // Compared as plain text, "10" would come before "9"; by value, 9 comes first.
    EXPECT_EQ(PayablesBill::compare(a, b, 0, "2026-03-01"), -1); // numbers by value
    EXPECT_EQ(PayablesBill::compare(a, b, 3, "2026-03-01"), 1);  // no due day sorts first
    EXPECT_EQ(PayablesBill::compare(a, b, 4, "2026-03-01"), -1);
    EXPECT_EQ(PayablesBill::compare(a, a, 5, "2026-03-01"), 0);
}

TEST(PayablesBillTest, UnitPrice) {
    // Without a unit price the amount is divided by the quantity and rounded, halves away from
    // zero: 1001 / 2 is 501 and -1001 / 2 is -501. A unit price that was read wins over the
    // quotient, 350 and not 333. A quantity that is missing, zero or not a number, or a quotient
    // too large for 64 bits, gives back the whole amount.
    const struct {
        std::int64_t cents;
        std::optional<double> quantity;
        std::optional<std::int64_t> unit;
        std::int64_t expected;
    } cases[] = {
        {1000, 3, std::nullopt, 333},
        {1001, 2, std::nullopt, 501},
        {-1001, 2, std::nullopt, -501},
        {1000, 0, std::nullopt, 1000},
        {1000, std::nullopt, std::nullopt, 1000},
        {1000, 3, 350, 350},
        {9000000000000000000, 1e-300, std::nullopt, 9000000000000000000}, // no 64-bit quotient
        {1000, std::numeric_limits<double>::quiet_NaN(), std::nullopt, 1000},
    };
    for (const auto& c : cases) {
        CardItem item;
        item.cents = c.cents;
        item.quantity = c.quantity;
        item.unitCents = c.unit;
        EXPECT_EQ(unitCents(item), c.expected) << c.cents;
    }
}

TEST_F(BillSetTest, RecordingPayments) {
    const std::int64_t id =
        save("Stadtwerke.pdf", billCard("utility_bill", 10000, "2026-03-01", "Stadtwerke", "2026-03-20"));
    // Loads again on each call, so every step sees what the one before it stored.
    auto bill = [&] { return loadPayablesBills(*store).at(0); };
    // An amount of 0 is turned away without a trace: the custody list below has three entries for
    // the four calls.
    EXPECT_EQ(recordBillPayment(bill(), 0, "2026-03-02", *store), RecordedPayment::nothing);
    EXPECT_EQ(recordBillPayment(bill(), 1000, "2026-03-02", *store), RecordedPayment::partPaid);
    EXPECT_EQ(recordBillPayment(bill(), 500, "2026-03-01", *store), RecordedPayment::partPaid);
    // Part payments are merged into one: 1000 and 500 make 1500, and the later day stays even
    // though the second payment was dated earlier.
    EXPECT_EQ(bill().recorded, (EventPayment{"", "2026-03-02", 1500}));
    EXPECT_EQ(bill().statusText(QStringLiteral("2026-03-05")), QStringLiteral("Partly Paid"));
    // 10000 less 1500 leaves 8500, so this amount clears the balance and closes the bill instead
    // of adding another part payment.
    EXPECT_EQ(recordBillPayment(bill(), 8500, "2026-03-03", *store), RecordedPayment::markedPaid);
    EXPECT_TRUE(bill().settled);
    // Each payment is recorded with its amount and day, and the bill's due day.
    EXPECT_EQ(custodyRecords(id),
              (std::vector<std::vector<std::string>>{{"bill_part_paid", "1000", "2026-03-02", "2026-03-20"},
                                                     {"bill_part_paid", "500", "2026-03-01", "2026-03-20"},
                                                     {"bill_marked_paid", "8500", "2026-03-03", "2026-03-20"}}));
    // A closed event takes no part payment.
    PayablesBill closed = bill();
    // Clearing the flag on the copy makes the bill look open while its stored event is closed. The
    // refusal therefore has to come from the stored state and not from the bill passed in.
    closed.settled = false;
    try {
        recordBillPayment(closed, 100, "2026-03-04", *store);
        ADD_FAILURE() << "a closed bill took a part payment";
    } catch (const PlainError& error) {
        EXPECT_EQ(error.errorDescription,
                  std::optional<std::string>("Use Mark Paid on this bill once it's paid in full."));
    }
}

TEST_F(BillSetTest, ReopeningGivesBackThePaymentRecordedByHand) {
    const std::int64_t id =
        save("Stadtwerke.pdf", billCard("utility_bill", 10000, "2026-03-01", "Stadtwerke", "2026-03-20"));
    recordBillPayment(loadPayablesBills(*store).at(0), 4000, "2026-03-05", *store);
    store->dueEvents().markBillPaid(true, id, "2026-03-20");
    // The load's upkeep of paid states runs again and keeps it paid.
    PayablesBill paid = loadPayablesBills(*store).at(0);
    EXPECT_EQ(paid.statusText(QStringLiteral("2026-03-21")), QStringLiteral("Paid"));
    // While the bill is marked paid, the 4000 recorded by hand isn't shown, but it must be kept
    // for reopening.
    EXPECT_FALSE(paid.recorded);
    reopenBill(*store, id, "2026-03-20");
    const PayablesBill open = loadPayablesBills(*store).at(0);
    EXPECT_EQ(open.recorded, (EventPayment{"", "2026-03-05", 4000}));
    // The recorded 4000 counts again after reopening: 10000 less 4000 leaves 6000.
    EXPECT_EQ(open.balanceCents(), 6000);
    // This looks at events of every type, so reopening must be the last thing recorded. The next
    // check shows that it carries the due day but no amount or payment day.
    EXPECT_EQ(custody(id).back(), "bill_marked_unpaid");
    EXPECT_EQ(custodyRecords(id).back(), (std::vector<std::string>{"bill_marked_unpaid", "-", "-", "2026-03-20"}));
}

TEST_F(BillSetTest, PaymentsAreTheLinesEachBillsOwnReadingFinds) {
    // Two bills with their own lines, paid by a statement line and by a bank-file line; a third
    // of another amount that nothing paid.
    DocumentCard power = billCard("utility_bill", 8450, "2026-03-01", "Stadtwerke", "2026-03-20");
    // The bill's own line has the same vendor and amount as the bill and must not be taken as its
    // payment. The rent bill below proves it: it has such a line and still ends with no payments.
    power.transactions = {cardLine("Stadtwerke", 8450, CardTransaction::Kind::bill, "2026-03-01")};
    const std::int64_t powerID = save("Stadtwerke.pdf", power);
    DocumentCard phone = billCard("utility_bill", 3999, "2026-03-02", "Telekom Deutschland", "2026-03-16");
    phone.transactions = {cardLine("Telekom Deutschland", 3999, CardTransaction::Kind::bill, "2026-03-02")};
    const std::int64_t phoneID = save("Telekom.pdf", phone);
    DocumentCard rent = billCard("invoice", 120000, "2026-03-01", "Hausverwaltung Weiß");
    rent.transactions = {cardLine("Hausverwaltung Weiß", 120000, CardTransaction::Kind::bill, "2026-03-01")};
    const std::int64_t rentID = save("Miete.pdf", rent);
    DocumentCard statement = billCard("bank_statement", 0, "2026-03-31", "Sparkasse");
    // Two lines with the same amount but different payees. Just the first may pay the power bill,
    // which is why one payment is expected below and not two.
    statement.transactions = {cardLine("LASTSCHRIFT STADTWERKE", 8450, CardTransaction::Kind::bill, "2026-03-18"),
                              cardLine("REWE Markt", 8450, CardTransaction::Kind::purchase, "2026-03-19")};
    save("Kontoauszug März.pdf", statement);
    // The bank file has money going out as a negative decimal: -39.99 has to match the bill of
    // 3999 cents.
    importLines(*store, "2026-03-15,TELEKOM DEUTSCHLAND GMBH,-39.99\n");

    const auto bills = loadPayablesBills(*store);
    std::size_t paid = 0;
    for (const PayablesBill& bill : bills) {
        // The load of all bills must find the same lines as asking for each bill by itself, so a
        // change to one way of matching has to keep the other in step.
        EXPECT_EQ(bill.payments, store->coverage().bankLineCoverage(bill.id)) << bill.ref;
        paid += bill.payments.empty() ? 0 : 1;
    }
    // Without this count the loop above would also pass if both ways found nothing.
    EXPECT_EQ(paid, 2u);
    for (const PayablesBill& bill : bills) {
        if (bill.id == powerID || bill.id == phoneID) {
            EXPECT_EQ(bill.payments.size(), 1u) << bill.ref;
        } else {
            // Any other row has to be the rent, so this also shows that the bank statement isn't
            // listed as a bill.
            EXPECT_EQ(bill.id, rentID);
            EXPECT_TRUE(bill.payments.empty());
        }
    }
}
