// A bill's detail: what it shows of a bill, Mark Paid and Mark Unpaid with undo on a real
// library, and the Record Payment sheet.

#include "guitesting/BillsTestSupport.h"
#include "accounting/payables/CalendarReminders.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "appcore/LedgerText.h"
#include "accounting/payables/PayablesBillDetail.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PayablesTable.h"
#include <store/money/DueEventStore.h>

#include <QDateEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace qor {
namespace {

using test::BillsTest;

// A recordable bill of 119.00 with both days set and no payment, built in memory, so the tests
// that use it need no library. Each call returns a fresh one, so a case may change it freely.
PayablesBill sample() {
    PayablesBill bill;
    bill.id = 42;
    bill.ref = "RE-2026-0311";
    bill.vendor = "Stadtwerke München";
    bill.date = "2026-03-01";
    bill.dueDate = "2026-03-20";
    bill.totalCents = 11900;
    bill.recordable = true;
    return bill;
}

// Reads the text the model holds for the cell, not what is painted, so a text cut short on screen
// still comes back whole.
QString cellText(LedgerTable* table, int row, int column) {
    return table->model()->index(row, column).data().toString();
}

// Goes through the reasons a bill can count as paid or not owed, and the sentence the detail gives
// for each. A case without a sentence expects std::nullopt, not an empty string.
TEST(BillDetailTest, SettledBySentence) {
    const struct {
        const char* name;
        std::function<void(PayablesBill&)> change;
        std::optional<QString> sentence;
    } cases[] = {
        {"open", [](PayablesBill&) {}, std::nullopt},
        {"dismissed", [](PayablesBill& b) { b.dismissed = true; },
         QStringLiteral("Dismissed on the Calendar, so nothing is owed on it.")},
        {"paid by a line",
         [](PayablesBill& b) {
             b.settled = true;
             b.settledBy = EventPayment{"LASTSCHRIFT STADTWERKE", "2026-03-18", 11900};
         },
         QStringLiteral("Paid: \u201CLASTSCHRIFT STADTWERKE\u201D, Mar 18, 2026.")},
        {"paid on no readable day",
         [](PayablesBill& b) {
             b.settled = true;
             // With no day to show, the sentence ends right after the closing quotation mark; in
             // the case above, "2026-03-18" adds ", Mar 18, 2026".
             b.settledBy = EventPayment{"Visa ·· 4242 · noted on the bill", "", 11900};
         },
         QStringLiteral("Paid: \u201CVisa ·· 4242 · noted on the bill\u201D.")},
        {"marked paid", [](PayablesBill& b) { b.settled = true; }, QStringLiteral("Marked paid by you.")},
        {"receipt", [](PayablesBill& b) { b.receiptPaid = true; },
         QStringLiteral("Paid: a receipt you saved from this vendor matches it.")},
        {"payments shown instead",
         [](PayablesBill& b) {
             // Dismissed and settled would each give a sentence by themselves, as the cases above
             // show. Setting both proves that a listed payment takes their place.
             b.dismissed = true;
             b.settled = true;
             b.payments = {{7, "Kontoauszug März.pdf", 3, "2026-03-18", "STADTWERKE", 11900, std::nullopt}};
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        PayablesBill bill = sample();
        c.change(bill);
        EXPECT_EQ(PayablesBillDetail::settledBySentence(bill), c.sentence) << c.name;
    }
}

// Which buttons the detail offers depends on the bill alone, so the callbacks are left empty and
// nothing is stored. A mark of std::nullopt means that the button is missing, not that it has no
// text.
TEST(BillDetailTest, ActionsFollowTheBill) {
    // Qt needs its application object before the first widget is built. The test above does
    // without one because it calls just a static function.
    test::app();
    const struct {
        const char* name;
        std::function<void(PayablesBill&)> change;
        bool record;
        std::optional<QString> mark;
    } cases[] = {
        {"open", [](PayablesBill&) {}, true, QStringLiteral("Mark Paid")},
        {"no day",
         [](PayablesBill& b) {
             // Both days have to go: a bill without a due day can still be marked by its own day,
             // as MarkUnpaidWithUndo does.
             b.date.reset();
             b.dueDate.reset();
         },
         false, std::nullopt},
        {"dismissed", [](PayablesBill& b) { b.dismissed = true; }, false, QStringLiteral("Mark Paid")},
        {"paid", [](PayablesBill& b) { b.settled = true; }, false, QStringLiteral("Mark Unpaid")},
        {"a statement payment noted", [](PayablesBill& b) { b.recordable = false; }, false,
         QStringLiteral("Mark Paid")},
    };
    for (const auto& c : cases) {
        PayablesBill bill = sample();
        c.change(bill);
        PayablesBillDetail detail(bill, {}, {});
        EXPECT_EQ(detail.recordButton() != nullptr, c.record) << c.name;
        // A missing button becomes std::nullopt, so one comparison covers both its presence and
        // its words.
        EXPECT_EQ(detail.markButton() ? std::optional(detail.markButton()->text()) : std::nullopt, c.mark) << c.name;
        if (detail.markButton()) {
            // The spoken name adds the bill's reference to the visible words, which tells the
            // button apart from the same button of another bill.
            EXPECT_EQ(detail.markButton()->accessibleName(), *c.mark + QStringLiteral(", RE-2026-0311")) << c.name;
        }
        EXPECT_EQ(detail.openButton()->accessibleName(), QStringLiteral("Open Document, RE-2026-0311")) << c.name;
    }
}

TEST(BillDetailTest, LineItemsAndPayments) {
    test::app();
    // The cached currency outlives this test, so it is set here for the amounts below and cleared
    // again at the end.
    HomeCurrency::setCachedCode(std::string("USD"));
    PayablesBill bill = sample();
    bill.category = "Utilities";
    // Three units for 1000 cents with no unit price given: the table works it out as 1000 / 3 and
    // shows 333 cents. The item has no category of its own, so it shows the bill's, Utilities.
    CardItem power{
        "Arbeitspreis Strom", 3,           1000, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt,         std::nullopt};
    // Without a quantity the table shows a dash and takes the whole 1001 cents as the unit price.
    // The item's own category, Fees, wins over the bill's.
    CardItem base{"Grundpreis", std::nullopt, 1001,         std::nullopt, std::nullopt,
                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::string("Fees")};
    bill.items = {power, base};
    // The first payment has 0 for its document and is shown as coming from a bank file. The second
    // names document 77, the number its link must pass on.
    bill.payments = {{0, "Checking", 0, "2026-03-18", "STADTWERKE", 5000, 17},
                     {77, "Kontoauszug März.pdf", 4, "2026-03-19", "STADTWERKE", 1000, std::nullopt}};
    // The payment recorded by hand is kept apart from the matched ones but shares their table, as
    // the last row: 2 + 1 = 3 rows. Its empty text is shown as "Check or cash".
    bill.recorded = EventPayment{"", "2026-03-19", 2000};
    std::vector<std::int64_t> opened;
    PayablesBillDetail detail(bill, [&](std::int64_t id) { opened.push_back(id); }, {});
    ASSERT_TRUE(detail.itemsTable());
    EXPECT_EQ(cellText(detail.itemsTable(), 0, 0), QStringLiteral("Utilities"));
    EXPECT_EQ(cellText(detail.itemsTable(), 0, 2), QStringLiteral("3"));
    EXPECT_EQ(cellText(detail.itemsTable(), 0, 3), ledgerMoneyText(333, false));
    EXPECT_EQ(cellText(detail.itemsTable(), 1, 0), QStringLiteral("Fees"));
    EXPECT_EQ(cellText(detail.itemsTable(), 1, 2), QStringLiteral("\u2014"));
    EXPECT_EQ(cellText(detail.itemsTable(), 1, 3), ledgerMoneyText(1001, false));
    ASSERT_TRUE(detail.paymentsTable());
    EXPECT_EQ(detail.paymentsTable()->model()->rowCount(), 3);
    EXPECT_EQ(cellText(detail.paymentsTable(), 0, 1), QStringLiteral("Bank file"));
    EXPECT_EQ(cellText(detail.paymentsTable(), 0, 2), QStringLiteral("Checking"));
    EXPECT_EQ(cellText(detail.paymentsTable(), 1, 1), QStringLiteral("Statement"));
    auto* link = detail.paymentsTable()->findChild<QPushButton*>(QStringLiteral("bill.statement"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->toolTip(), QStringLiteral("Open Kontoauszug März.pdf"));
    // click() runs the handler before it returns, so the opened document can be checked at once,
    // without waiting.
    link->click();
    EXPECT_EQ(opened, (std::vector<std::int64_t>{77}));
    EXPECT_EQ(cellText(detail.paymentsTable(), 2, 1), QStringLiteral("Recorded by you"));
    EXPECT_EQ(cellText(detail.paymentsTable(), 2, 2), QStringLiteral("Check or cash"));
    EXPECT_EQ(cellText(detail.paymentsTable(), 2, 3), ledgerMoneyText(2000, false));
    EXPECT_FALSE(PayablesBillDetail::settledBySentence(bill));
    HomeCurrency::setCachedCode(std::nullopt);
}

// Shows a detail on bills read from a real library and collects what it reports: the documents it
// asks to open and the notices it raises. An entry of std::nullopt in notices means that the
// notice was taken back.
class BillDetailStoreTest : public BillsTest {
protected:
    // Builds a new detail from the bill as stored at this moment and points the detail member at
    // it. A test that has changed the bill calls it again, since it then gets the new balance and
    // buttons.
    PayablesBillDetail* showDetail(std::int64_t id) {
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        detail = new PayablesBillDetail(
            bill(id), [this](std::int64_t doc) { opened.push_back(doc); },
            [this](const std::optional<BillNotice>& notice) { notices.push_back(notice); }, holder);
        layout->addWidget(detail);
        show(holder, {1100, 700});
        return detail;
    }
    // The spy has to exist before the click, or a quick finish would go unheard. The signal also
    // comes when the mark could not be stored, which the test of the locked library relies on. A
    // failed ASSERT leaves just this helper, not the test that called it.
    void mark() {
        QSignalSpy finished(detail, &PayablesBillDetail::markFinished);
        QTest::mouseClick(detail->markButton(), Qt::LeftButton);
        ASSERT_TRUE(finished.wait(10000));
    }
    PayablesBillDetail* detail = nullptr;
    std::vector<std::int64_t> opened;
    std::vector<std::optional<BillNotice>> notices;
};

TEST_F(BillDetailStoreTest, MarkPaidThenUndoKeepsThePaymentRecordedByHand) {
    const std::int64_t id =
        addBill("Stadtwerke März.pdf", "utility_bill", 10000, "2026-03-01", "Stadtwerke", "2026-03-20");
    // 4000 of 10000 cents are paid by hand before the mark, so the undo has something to keep.
    recordBillPayment(bill(id), 4000, "2026-03-05", *store);
    ASSERT_EQ(bill(id).statusKey(), "partially_paid");
    showDetail(id);
    ASSERT_EQ(detail->markButton()->text(), QStringLiteral("Mark Paid"));
    mark();
    // The mark changes the status alone: the day and the 4000 cents recorded by hand stay in the
    // row and are not replaced by the bill's 10000.
    EXPECT_EQ(eventRow(id, "2026-03-20"), (SQLRow{"completed", SQLValue(), "2026-03-05", 4000}));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.back(), (BillNotice{id, QStringLiteral("Marked paid. Its Calendar event is completed.")}));
    EXPECT_EQ(undo->undoText(), QStringLiteral("Mark Paid"));

    // A reload runs the store's upkeep of paid states: the bill stays paid.
    EXPECT_EQ(bill(id).statusKey(), "paid");

    // The undo is stored in the background. The second notice, an empty one, tells that it is
    // done, so the row is read after that.
    undo->undo();
    ASSERT_TRUE(test::waitFor([&] { return notices.size() == 2; }, 10000));
    EXPECT_EQ(notices.back(), std::nullopt);
    EXPECT_EQ(eventRow(id, "2026-03-20"), (SQLRow{"pending", SQLValue(), "2026-03-05", 4000}));
    EXPECT_EQ(bill(id).recorded, (EventPayment{"", "2026-03-05", 4000}));
    // 10000 less the 4000 still recorded leaves 6000 owed, the same as before the mark.
    EXPECT_EQ(bill(id).balanceCents(), 6000);

    undo->redo();
    ASSERT_TRUE(test::waitFor([&] { return notices.size() == 3; }, 10000));
    EXPECT_EQ(notices.back()->text, QStringLiteral("Marked paid. Its Calendar event is completed."));
    EXPECT_EQ(eventRow(id, "2026-03-20")[0], SQLValue("completed"));
    // Undo and redo add custody events of their own and remove none, so the history tells the
    // whole path: part paid, marked, unmarked, marked again.
    EXPECT_EQ(custody(id), (std::vector<std::string>{"bill_part_paid", "bill_marked_paid", "bill_marked_unpaid",
                                                     "bill_marked_paid"}));
}

TEST_F(BillDetailStoreTest, MarkUnpaidWithUndo) {
    // No due day is given, so the bill's own day, 2026-02-01, is the day its Calendar event is
    // kept under.
    const std::int64_t id = addBill("Rechnung 114.pdf", "invoice", 25000, "2026-02-01", "Atelier Sø");
    // Marks the bill straight in the store, not through the detail, so the Mark Unpaid below is
    // what the undo stack names.
    store->dueEvents().markBillPaid(true, id, "2026-02-01");
    showDetail(id);
    ASSERT_EQ(detail->markButton()->text(), QStringLiteral("Mark Unpaid"));
    mark();
    // Nothing was recorded by hand here, so the reopened row holds no paid day and no amount.
    EXPECT_EQ(eventRow(id, "2026-02-01"), (SQLRow{"pending", SQLValue(), SQLValue(), SQLValue()}));
    EXPECT_EQ(notices.back()->text, QStringLiteral("Marked unpaid. Its Calendar event is open again."));
    EXPECT_EQ(undo->undoText(), QStringLiteral("Mark Unpaid"));
    undo->undo();
    ASSERT_TRUE(test::waitFor([&] { return notices.size() == 2; }, 10000));
    EXPECT_EQ(eventRow(id, "2026-02-01")[0], SQLValue("completed"));
    EXPECT_EQ(custody(id), (std::vector<std::string>{"bill_marked_paid", "bill_marked_unpaid", "bill_marked_paid"}));
}

TEST_F(BillDetailStoreTest, TheNoticeNamesRemindersOnceSomethingSchedulesThem) {
    // Even a function that does nothing counts as something that schedules reminders, and that
    // alone changes the notice's words. The setting is shared, so it is emptied again below for
    // the tests that follow.
    CalendarReminders::setRefresh([] {});
    EXPECT_EQ(PayablesBillDetail::noticeText(true),
              QStringLiteral("Marked paid. Its Calendar event is completed and its reminders are off."));
    EXPECT_EQ(PayablesBillDetail::noticeText(false),
              QStringLiteral("Marked unpaid. Its Calendar event is open again and its reminders are back."));
    CalendarReminders::setRefresh({});
    EXPECT_EQ(PayablesBillDetail::noticeText(true), QStringLiteral("Marked paid. Its Calendar event is completed."));
}

TEST_F(BillDetailStoreTest, ALockedLibraryChangesNothing) {
    const std::int64_t id =
        addBill("Stadtwerke März.pdf", "utility_bill", 10000, "2026-03-01", "Stadtwerke", "2026-03-20");
    // The detail is shown while the library is still open, because its bill is read from the
    // store. The library closes under it afterwards.
    showDetail(id);
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    mark();
    QMessageBox* alert = nullptr;
    // The alert may come up after the mark has finished, so the window is searched until the alert
    // is there.
    ASSERT_TRUE(test::waitFor([&] {
        alert = window->findChild<QMessageBox*>(QStringLiteral("ledgerAlert"));
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->text(), QStringLiteral("The library is locked."));
    // A mark that failed must leave neither a notice nor an undo step, or the person could undo
    // something that was not stored.
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(undo->count(), 0);
    alert->close();
}

TEST_F(BillDetailStoreTest, RecordPayment) {
    const std::int64_t id =
        addBill("Stadtwerke März.pdf", "utility_bill", 12050, "2026-03-01", "Stadtwerke", "2026-03-20");
    // Records one payment from start to end. It shows the detail anew each time, because the one
    // on screen was built from the bill before the last payment.
    auto record = [&](const QString& amount, const QDate& day) {
        showDetail(id);
        QTest::mouseClick(detail->recordButton(), Qt::LeftButton);
        auto* sheet = static_cast<BillPaymentSheet*>(detail->paymentSheet());
        // The amount is typed once the field has the focus, which shows that the sheet is up and
        // ready.
        EXPECT_TRUE(test::waitFor([&] { return sheet->amountField()->hasFocus(); }));
        sheet->amountField()->setText(amount);
        sheet->dateField()->setDate(day);
        QSignalSpy saved(sheet, &BillPaymentSheet::saveFinished);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        EXPECT_TRUE(saved.wait(10000));
        // The signal's first argument tells whether the payment was stored; hearing the signal is
        // not enough.
        EXPECT_TRUE(saved.at(0).at(0).toBool());
    };
    showDetail(id);
    QTest::mouseClick(detail->recordButton(), Qt::LeftButton);
    auto* sheet = static_cast<BillPaymentSheet*>(detail->paymentSheet());
    ASSERT_TRUE(sheet);
    // The field starts with what is owed: 12050 cents read as 120.50.
    EXPECT_EQ(sheet->amountField()->text(), QStringLiteral("120.50"));
    EXPECT_EQ(sheet->amountField()->placeholderText(), QStringLiteral("0.00"));
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    for (const QString& bad : {QString(), QStringLiteral("0"), QStringLiteral("-5"), QStringLiteral("zehn")}) {
        sheet->amountField()->setText(bad);
        EXPECT_FALSE(sheet->saveButton()->isEnabled()) << bad.toStdString();
    }
    // Leaving the sheet this way stores nothing: the custody events at the end count just the
    // three payments below.
    sheet->reject();

    record(QStringLiteral("10.00"), QDate(2026, 3, 2));
    record(QStringLiteral("5"), QDate(2026, 3, 1));
    // 1000 and 500 cents add up to 1500 in one record. The second payment lies a day before the
    // first, and the later day, March 2, is kept.
    EXPECT_EQ(bill(id).recorded, (EventPayment{"", "2026-03-02", 1500}));
    // The status is asked for as of March 3, before the due day of March 20, so the result does
    // not depend on the day the test runs.
    EXPECT_EQ(bill(id).statusText(QStringLiteral("2026-03-03")), QStringLiteral("Partly Paid"));
    // 1500 + 10550 = 12050 cents, the whole bill, so this payment settles it. Its custody event is
    // bill_marked_paid, not another bill_part_paid.
    record(QStringLiteral("105.50"), QDate(2026, 3, 3));
    EXPECT_TRUE(bill(id).settled);
    EXPECT_EQ(custody(id), (std::vector<std::string>{"bill_part_paid", "bill_part_paid", "bill_marked_paid"}));
    // A recorded payment, unlike a mark, raises no notice and adds no undo step, even when it
    // settles the bill.
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(undo->count(), 0);
}

} // namespace
} // namespace qor
