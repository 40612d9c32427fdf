// The vendors: rows made from the bills, the saved vendors and the names' grouping, their order,
// the vendor dialog's checks, and the page and dialog on a real library, renames included.

#include "appearance/Announce.h"
#include "appcore/AppTasks.h"
#include "accounting/payables/BillsPage.h"
#include "guitesting/BillsTestSupport.h"
#include "guitesting/LongWrite.h"
#include "states/EmptyState.h"
#include "appcore/LedgerText.h"
#include "states/LoadedView.h"
#include "accounting/ledgerkit/ModeSwitch.h"
#include "guitesting/PageScreens.h"
#include "accounting/ledgerkit/PayablesTable.h"
#include "accounting/payables/VendorDialog.h"
#include "accounting/payables/VendorsPage.h"
#include <store/money/BillPaymentStore.h>
#include <store/money/DueEventStore.h>
#include <store/books/BookRecordStore.h>
#include <store/cards/EntityNameStore.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace qor {
namespace {

using test::BillsTest;

// Only vendor, total, payment lines and the settled flag are set; the rest stays at the defaults
// of PayablesBill. Amounts are cents, and each entry of payments becomes its own line, so {3000,
// 4000} makes two lines worth 7000 together. Nothing here caps them at the total: that is left to
// the code under test.
PayablesBill makeBill(const std::string& vendor, std::int64_t total, std::vector<std::int64_t> payments = {},
                      bool settled = false) {
    PayablesBill bill;
    bill.vendor = vendor;
    bill.totalCents = total;
    for (std::int64_t cents : payments) {
        StatementMatch line;
        line.cents = cents;
        bill.payments.push_back(line);
    }
    bill.settled = settled;
    return bill;
}

// The id is left at its default, so the result stands for a vendor not yet saved. A test that
// edits a saved vendor has to set the id itself, from what saveVendor() returned or from the
// stored list. Terms left out mean none are set, which differs from terms of 0 days.
Vendor makeVendor(const std::string& name, bool active = true, std::optional<std::int64_t> terms = std::nullopt) {
    Vendor vendor;
    vendor.name = name;
    vendor.active = active;
    vendor.termsDays = terms;
    return vendor;
}

std::vector<std::string> names(const std::vector<PayablesVendor>& rows) {
    std::vector<std::string> out;
    for (const PayablesVendor& row : rows) out.push_back(row.name);
    return out;
}

// A resolver built from empty inputs knows no renamed companies, so rows made with it group by the
// names on the bills and vendors alone. Spellings that differ only in case still fall together, as
// the first test below shows.
const EntityResolver plain({}, {}, {});

// Each bill adds at least 0 and at most its own total to its company's paid sum. For Acme Supply,
// 3000 + 4000 is cut to the total of 5000 and the line of -2000 adds 0, which gives 5000. The
// limits apply per bill: over both bills at once the sum would also come to 5000, but by 7000 -
// 2000.
TEST(PayablesVendorRows, CountBillsPerCompanyAndWhatWasPaid) {
    EventPayment recorded;
    recorded.cents = 2500;
    recorded.date = "2026-03-02";
    // A recorded payment and a statement line on one bill add up: 2500 + 1000 = 3500, which stays
    // below the total of 10000.
    PayablesBill handPaid = makeBill("Stadtwerke", 10000, {1000});
    handPaid.recorded = recorded;
    // With no payment line at all, the receipt alone makes the whole 4000 count as paid.
    PayablesBill receipt = makeBill("Stadtwerke", 4000);
    receipt.receiptPaid = true;
    const std::vector<PayablesBill> bills = {
        makeBill("\u2014", 9900, {9900}),            // no issuer: no row, no count
        makeBill("ACME SUPPLY", 5000, {3000, 4000}), // overpaid counts its total
        makeBill("Acme Supply", 7000, {-2000}),      // below zero counts nothing
        makeBill("Ødegaard & Søn", 12000, {}, true), // settled counts its total
        handPaid,                                    // recorded and a line
        receipt,                                     // paid by a receipt
        makeBill("Stadtwerke", 3000),
    };
    // The saved spelling names the row even though the first bill prints ACME SUPPLY. Kanzlei Weiß
    // has no bill and still gets a row, with 0 bills and 0 paid.
    const std::vector<Vendor> saved = {makeVendor("Acme Supply", true, 30), makeVendor("Kanzlei Weiß", false)};
    const std::vector<PayablesVendor> rows = PayablesVendor::rows(bills, saved, plain);
    // The table lists the rows in the order they must come out, so it checks the sorting as well
    // as the sums. Stadtwerke gets 3500 from the hand-paid bill, 4000 from the receipt and 0 from
    // its third bill.
    const struct {
        const char* name;
        std::int64_t bills;
        std::int64_t paid;
        bool saved;
        bool active;
        const char* terms;
    } expected[] = {
        {"Acme Supply", 2, 5000, true, true, "Net 30"},
        {"Kanzlei Weiß", 0, 0, true, false, "\u2014"},
        {"Ødegaard & Søn", 1, 12000, false, true, "\u2014"},
        {"Stadtwerke", 3, 3500 + 4000, false, true, "\u2014"},
    };
    // This has to stop the test when the sizes differ, because the loop indexes expected with the
    // position in rows and would read past its end if there were more rows.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& e = expected[i];
        EXPECT_EQ(rows[i].name, e.name);
        EXPECT_EQ(rows[i].bills, e.bills) << e.name;
        EXPECT_EQ(rows[i].paidCents, e.paid) << e.name;
        EXPECT_EQ(rows[i].saved.has_value(), e.saved) << e.name;
        EXPECT_EQ(rows[i].active(), e.active) << e.name;
        EXPECT_EQ(rows[i].termsText(), QString::fromUtf8(e.terms)) << e.name;
    }
    // The three labels cover the plural for 2 and for 0 bills and the singular for 1. They also
    // carry the state in words, so a company without a saved vendor reads as Active.
    EXPECT_EQ(rows[0].label(), QStringLiteral("Acme Supply, 2 bills, paid ") + ledgerMoneyText(5000, false) +
                                   QStringLiteral(", Active"));
    EXPECT_EQ(rows[1].label(), QStringLiteral("Kanzlei Weiß, 0 bills, paid ") + ledgerMoneyText(0, false) +
                                   QStringLiteral(", Inactive"));
    EXPECT_EQ(rows[2].label(), QStringLiteral("Ødegaard & Søn, 1 bill, paid ") + ledgerMoneyText(12000, false) +
                                   QStringLiteral(", Active"));
    // The id is the name in lower case. rowWidget() below and selectRow() on the table depend on
    // this form to find a row.
    EXPECT_EQ(rows[0].id(), QStringLiteral("acme supply"));
    EXPECT_EQ(rows[2].vendor(), makeVendor("Ødegaard & Søn")) << "a company without a vendor edits as a new one";
}

// No terms and terms of 0 days are different values: the first shows a dash, the second "Due on
// receipt". Code that treated 0 as unset would mix them up.
TEST(PayablesVendorRows, TermsTexts) {
    const struct {
        std::optional<std::int64_t> days;
        const char* text;
    } cases[] = {{std::nullopt, "\u2014"}, {0, "Due on receipt"}, {45, "Net 45"}, {365, "Net 365"}};
    for (const auto& c : cases) {
        PayablesVendor row{"Acme", 0, 0, makeVendor("Acme", true, c.days)};
        EXPECT_EQ(row.termsText(), QString::fromUtf8(c.text));
    }
    EXPECT_EQ((PayablesVendor{"Acme", 0, 0, std::nullopt}).termsText(), QStringLiteral("\u2014"));
}

// Digits inside a name compare as a number, so Vendor 2 comes before Vendor 10. Letters with marks
// sort beside their base letter: Ångström, Apotheke, Ärztekammer follow n, p, r in their second
// letters, and all come before Zeitung. A name that begins another one comes first, as acme does
// before Acme Supply.
TEST(PayablesVendorRows, SortByNameIgnoringCaseAndNumbersByValue) {
    const struct {
        std::vector<std::string> saved;
        std::vector<std::string> billed;
        std::vector<std::string> order;
    } cases[] = {
        {{}, {"Vendor 10", "Vendor 2", "Vendor 1"}, {"Vendor 1", "Vendor 2", "Vendor 10"}},
        {{"Acme Supply"}, {"acme", "ACE"}, {"ACE", "acme", "Acme Supply"}},
        {{"Zeitung"},
         {"Ärztekammer", "Ångström Labs", "apotheke 24", "Apotheke 3"},
         {"Ångström Labs", "Apotheke 3", "apotheke 24", "Ärztekammer", "Zeitung"}},
        {{"Büro 9", "büro 10"}, {"Bureau"}, {"Bureau", "Büro 9", "büro 10"}},
    };
    // Saved names and billed names go in through separate lists, and the expected order mixes the
    // two. Sorting each list by itself and joining them would fail.
    for (const auto& c : cases) {
        std::vector<Vendor> saved;
        for (const std::string& name : c.saved) saved.push_back(makeVendor(name));
        std::vector<PayablesBill> bills;
        for (const std::string& name : c.billed) bills.push_back(makeBill(name, 100));
        EXPECT_EQ(names(PayablesVendor::rows(bills, saved, plain)), c.order);
    }
}

// The search text is taken as typed, spaces included. " supply" is found inside "Acme Supply", but
// "supply " is not, since nothing follows the word there.
TEST(PayablesVendorRows, SearchMatchesNamesOnlyIgnoringCase) {
    Vendor mailed = makeVendor("Stadtwerke");
    // The address contains both "rechnung" and "acme", so a search that looked at e-mails would
    // bring up Stadtwerke in two of the cases below.
    mailed.email = "rechnung@acme.example";
    const std::vector<PayablesVendor> rows =
        PayablesVendor::rows({makeBill("Acme Supply", 100)}, {mailed, makeVendor("Ödland GmbH")}, plain);
    const struct {
        const char* search;
        std::vector<std::string> shown;
    } cases[] = {
        {"", {"Acme Supply", "Ödland GmbH", "Stadtwerke"}},
        {"ACME", {"Acme Supply"}},
        {"ödland", {"Ödland GmbH"}},
        {" supply", {"Acme Supply"}},
        {"supply ", {}},
        {"rechnung", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(VendorsPage::matching(rows, QString::fromUtf8(c.search))), c.shown) << c.search;
}

// The options come from the same rules as the page's rows: saved spelling, natural number order,
// no entry for a bill without an issuer. Vendor 9 is offered without a bill, and Vendor 10 without
// a saved vendor. Tierheim has a bill but is left out.
TEST(PayablesVendorRows, TheBillsVendorPickerOffersTheActiveRowsInTheirOrder) {
    const std::vector<PayablesBill> bills = {makeBill("stadtwerke", 100), makeBill("Vendor 10", 100),
                                             makeBill("Tierheim", 100), makeBill("\u2014", 100)};
    const std::vector<Vendor> saved = {makeVendor("Stadtwerke"), makeVendor("Tierheim", false), makeVendor("Vendor 9")};
    QStringList titles;
    for (const PopupOption& option : BillsPage::vendorOptions(bills, saved, plain)) {
        // The first entry carries the value "all"; for the others the value is the company name
        // shown as the title.
        EXPECT_EQ(option.value, option.title == QStringLiteral("All Vendors") ? QStringLiteral("all") : option.title);
        titles << option.title;
    }
    EXPECT_EQ(titles, QStringList({"All Vendors", "Stadtwerke", "Vendor 9", "Vendor 10"}))
        << "one option per company, named as saved; an inactive vendor is not offered";
}

// These tests build the dialog directly, without a page around it, and never press Save. They
// cover what the fields and labels do before anything is written.
class VendorDialogChecks : public test::ReconcileTest {};

// Terms are not trimmed, so " 30" fails while "+30" passes, and only the digits 0 to 9 count,
// which rules out the Arabic-Indic 30. The twenty-digit number checks that a value too large for
// 64 bits is an error and does not wrap into range. An e-mail is trimmed, then needs text on both
// sides of the @ and no space inside. A blank name disables Save without showing a note.
TEST_F(VendorDialogChecks, FieldsDecideWhatShowsAndWhetherSaveWorks) {
    const struct {
        const char* name;
        const char* email;
        const char* terms;
        bool termsError;
        bool emailError;
        bool canSave;
    } cases[] = {
        {"Acme", "", "", false, false, true},
        {"Acme", "", "0", false, false, true},
        {"Acme", "", "365", false, false, true},
        {"Acme", "", "+30", false, false, true},
        {"Acme", "", "366", true, false, false},
        {"Acme", "", "-1", true, false, false},
        {"Acme", "", "3.5", true, false, false},
        {"Acme", "", "thirty", true, false, false},
        {"Acme", "", " 30", true, false, false},
        {"Acme", "", "99999999999999999999", true, false, false},
        {"Acme", "", "\u0663\u0660", true, false, false},
        {"Acme", " \tap@acme.example\t ", "", false, false, true},
        {"Acme", "@acme.example", "", false, true, false},
        {"Acme", "ap@", "", false, true, false},
        {"Acme", "ap.acme.example", "", false, true, false},
        {"Acme", "ap @acme.example", "", false, true, false},
        {"", "", "", false, false, false},
        {" \t ", "", "", false, false, false},
    };
    // One dialog goes through all the cases, and each case sets all three fields. That way a note
    // must also disappear again once its field is corrected.
    VendorDialog dialog(Vendor{}, {});
    for (const auto& c : cases) {
        dialog.nameField()->setText(QString::fromUtf8(c.name));
        dialog.emailField()->setText(QString::fromUtf8(c.email));
        dialog.termsField()->setText(QString::fromUtf8(c.terms));
        const std::string tag = std::string(c.name) + "|" + c.email + "|" + c.terms;
        // The dialog is never shown, so isVisible() would be false for its children in every case.
        // isVisibleTo() tells whether the note would show if the dialog did.
        EXPECT_EQ(dialog.termsNote()->isVisibleTo(&dialog), c.termsError) << tag;
        EXPECT_EQ(dialog.emailNote()->isVisibleTo(&dialog), c.emailError) << tag;
        EXPECT_EQ(dialog.saveButton()->isEnabled(), c.canSave) << tag;
    }
    // The last case has valid terms and a valid e-mail, so both notes are hidden by now; their
    // texts can be read all the same.
    EXPECT_EQ(dialog.termsNote()->text(), QStringLiteral("Terms are a number of days from 0 to 365."));
    EXPECT_EQ(dialog.emailNote()->text(),
              QStringLiteral("Enter an email address such as ") + VendorDialog::exampleEmail + QStringLiteral("."));
}

// A vendor with a name counts as known, whether or not it has an id. Only the empty vendor gets
// the "New Vendor" title, and it has no rename line at all: renameNote() is null.
TEST_F(VendorDialogChecks, TitleAndRenameLineFollowTheVendor) {
    VendorDialog fresh(Vendor{}, {});
    EXPECT_EQ(fresh.titleLabel()->text(), QStringLiteral("New Vendor"));
    EXPECT_FALSE(fresh.renameNote());
    EXPECT_TRUE(fresh.nameField()->text().isEmpty());
    EXPECT_FALSE(fresh.saveButton()->isEnabled());

    // Terms of 0 must fill the field with "0". An empty field would stand for no terms, and saving
    // would then change the vendor.
    Vendor known = makeVendor("Acme Supply", true, 0);
    known.id = 4;
    known.email = "ap@acme.example";
    known.is1099 = true;
    VendorDialog edited(known, {});
    EXPECT_EQ(edited.titleLabel()->text(), QStringLiteral("Edit Vendor"));
    ASSERT_TRUE(edited.renameNote());
    EXPECT_EQ(edited.renameNote()->text(), QStringLiteral("Also renames this company on every page."));
    EXPECT_EQ(edited.nameField()->text(), QStringLiteral("Acme Supply"));
    EXPECT_EQ(edited.emailField()->text(), QStringLiteral("ap@acme.example"));
    EXPECT_EQ(edited.termsField()->text(), QStringLiteral("0"));
    EXPECT_TRUE(edited.contractorSwitch()->isChecked());

    VendorDialog billOnly(makeVendor("Stadtwerke"), {});
    EXPECT_EQ(billOnly.titleLabel()->text(), QStringLiteral("Edit Vendor")) << "a company known from its bills";
    EXPECT_TRUE(billOnly.renameNote());
}

// Shared by the page tests and, through PageScreens, by the screenshots. A test first writes its
// bills and vendors to the store, then opens the page, then asks the helpers what the page shows.
// The helpers use page without checking it for null, so openPage() or an assignment to page has to
// come first.
class VendorsPageTest : public BillsTest {
protected:
    // The load is checked with EXPECT because a fatal ASSERT cannot be used in a function that
    // returns a value. After a failed load the test therefore carries on with the page it got.
    VendorsPage* openPage(QSize size = {1300, 900}) {
        hearEarlierCommits();
        page = show(new VendorsPage([](std::int64_t) {}), size);
        EXPECT_TRUE(waitForLoad(page));
        settle();
        return page;
    }
    // Returns what page->dialog() gives once the events have settled. The tests assert that it is
    // not null before they use it.
    VendorDialog* waitForDialog() {
        settle();
        return page->dialog();
    }
    // These are the rows left after the search, while row() looks through all the page's vendors,
    // searched or not.
    std::vector<std::string> rowNames() const { return names(page->shownRows()); }
    // The name must match exactly, case included. The pointer leads into the page's list, so the
    // tests call row() again after a reload instead of keeping it.
    const PayablesVendor* row(const std::string& name) const {
        for (const PayablesVendor& r : *page->vendors())
            if (r.name == name) return &r;
        return nullptr;
    }
    // Finds the row by its id, the lower-case name, so the sort order does not matter. The result
    // is null when no row matches or when the cell holds no widget. The tests read column 3 for
    // the 1099 mark, 5 for the state and 6 for the buttons.
    QWidget* rowWidget(const std::string& name, int column) const {
        for (int r = 0; r < page->table()->model()->rowCount(); ++r)
            if (page->table()->model()->index(r, 0).data(LedgerTable::idRole).toString() ==
                QString::fromStdString(name).toLower())
                return page->table()->indexWidget(page->table()->model()->index(r, column));
        return nullptr;
    }
    // A null widget gives an empty list, so a missing cell fails the check that follows instead of
    // crashing the run. Labels at any depth are included, hidden ones too.
    QStringList labels(QWidget* widget) const {
        QStringList out;
        if (!widget) return out;
        for (QLabel* label : widget->findChildren<QLabel*>()) out << label->text();
        return out;
    }
    // Reads the table directly, past any resolver. An empty result means that no confirmed
    // organization name is stored under this key, which is how the tests see that a rename was not
    // written.
    std::string entityName(const std::string& key) {
        const SQLRows rows = store->database().withConnection([&](const SQLConnection& c) {
            return c.query("SELECT name FROM entities WHERE kind = 'organization' AND confirmed = 1 AND name_key = ?1",
                           {key});
        });
        return rows.empty() ? std::string() : rows[0][0].textValue().value_or("");
    }
    // Counts entities of every kind, confirmed or not, so 0 proves that nothing was written to the
    // table.
    std::size_t entityCount() {
        const SQLRows rows = store->database().withConnection(
            [&](const SQLConnection& c) { return c.query("SELECT COUNT(*) FROM entities"); });
        return static_cast<std::size_t>(rows[0][0].intValue().value_or(0));
    }

public:
    VendorsPage* page = nullptr;
};

TEST_F(VendorsPageTest, AnEmptyLibraryOffersANewVendor) {
    openPage();
    ASSERT_TRUE(page->emptyState());
    const QStringList texts = labels(page->emptyState());
    EXPECT_TRUE(texts.contains(QStringLiteral("No vendors"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Add a vendor to track bills and payments. Companies on your saved "
                                              "bills show here on their own.")));
    QPushButton* add = nullptr;
    for (QPushButton* button : page->emptyState()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("New Vendor\u2026")) add = button;
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton);
    VendorDialog* dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("New Vendor"));
    // Focus arrives through the event loop after the dialog opens, so it is waited for instead of
    // checked once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->nameField()->hasFocus(); }, 2000));
    QTest::keyClicks(dialog->nameField(), QStringLiteral("   "));
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    // The spaces around the name and the e-mail must be gone from what is stored, and "+30" must
    // be stored as the number 30.
    dialog->nameField()->setText(QStringLiteral("  Kanzlei Weiß "));
    dialog->emailField()->setText(QStringLiteral("  kanzlei@weiss.example "));
    dialog->termsField()->setText(QStringLiteral("+30"));
    dialog->contractorSwitch()->setChecked(true);
    // The spy has to exist before the click, or a load that ended early could go unnoticed.
    QSignalSpy loaded(page, &VendorsPage::loadFinished);
    dialog->saveButton()->click();
    ASSERT_TRUE(loaded.wait(60000)) << "a save reloads the list";
    const std::vector<Vendor> saved = store->bookRecords().vendors();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, "Kanzlei Weiß");
    EXPECT_EQ(saved[0].email, std::optional<std::string>("kanzlei@weiss.example"));
    EXPECT_EQ(saved[0].termsDays, std::optional<std::int64_t>(30));
    EXPECT_TRUE(saved[0].is1099);
    EXPECT_EQ(entityCount(), 0u) << "a new vendor renames nothing";
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Kanzlei Weiß"}));
    EXPECT_TRUE(labels(rowWidget("Kanzlei Weiß", 3)).contains(QStringLiteral("Yes")));
}

TEST_F(VendorsPageTest, BillOnlyCompaniesSearchAndDeactivation) {
    addBill("Stadtwerke März.pdf", "utility_bill", 8450, "2026-03-01", "Stadtwerke", "2026-03-20");
    addBill("Stadtwerke April.pdf", "utility_bill", 9120, "2026-04-01", "Stadtwerke", "2026-04-20");
    // An empty issuer makes no row, so four bills lead to only two companies here, plus the saved
    // vendor.
    addBill("Ohne Absender.pdf", "invoice", 1000, "2026-04-01", "");
    const std::int64_t telekom = addBill("Telekom.pdf", "utility_bill", 4999, "2026-03-03", "Telekom", "2099-01-01");
    recordBillPayment(bill(telekom), 1000, "2026-03-05", *store);
    Vendor mailed = makeVendor("Hausmeister Ødegaard", false, 14);
    // The address holds "telekom" while the vendor's name does not, which sets up the search
    // below.
    mailed.email = "telekom@ødegaard.example";
    store->bookRecords().saveVendor(mailed);
    openPage();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Hausmeister Ødegaard", "Stadtwerke", "Telekom"}));
    ASSERT_TRUE(row("Stadtwerke"));
    EXPECT_EQ(row("Stadtwerke")->bills, 2);
    EXPECT_FALSE(row("Stadtwerke")->saved);
    EXPECT_EQ(row("Telekom")->paidCents, 1000);
    EXPECT_TRUE(labels(rowWidget("Hausmeister Ødegaard", 5)).contains(QStringLiteral("Inactive")));
    EXPECT_TRUE(rowWidget("Hausmeister Ødegaard", 6)->findChild<QWidget*>(QStringLiteral("vendors.reactivate")));
    EXPECT_TRUE(labels(rowWidget("Stadtwerke", 5)).contains(QStringLiteral("Active")));
    // Hausmeister Ødegaard sorts first, so row 0 is the inactive vendor with terms of 14 days.
    EXPECT_EQ(page->table()->model()->index(0, 2).data().toString(), QStringLiteral("Net 14"));
    const QRect first = page->table()->visualRect(page->table()->model()->index(0, 2));
    // Emitting the signal stands in for a right click. The position picks the row, and because
    // that row is inactive the menu offers Reactivate.
    emit page->table()->customContextMenuRequested(first.center());
    auto* menu = page->findChild<QMenu*>(QStringLiteral("vendors.menu"));
    ASSERT_TRUE(menu);
    QStringList items;
    for (QAction* action : menu->actions()) items << action->text();
    EXPECT_EQ(items, QStringList({QStringLiteral("Edit\u2026"), QStringLiteral("Reactivate")}));
    menu->close();

    QTest::keyClicks(page->searchField(), QStringLiteral("TELEKOM"));
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Telekom"})) << "an e-mail holding the text is not a match";
    page->searchField()->setText(QStringLiteral("Vattenfall"));
    ASSERT_TRUE(page->emptyState());
    EXPECT_TRUE(labels(page->emptyState()).contains(QStringLiteral("No matching vendors")));
    EXPECT_TRUE(labels(page->emptyState()).contains(QStringLiteral("Try another search.")));
    // Unlike the empty library, a search without a match offers no button for a new vendor.
    EXPECT_TRUE(page->emptyState()->findChildren<QPushButton*>().isEmpty());
    page->searchField()->clear();
    EXPECT_EQ(rowNames().size(), 3u);
    EXPECT_FALSE(page->emptyState());

    // Deactivating a company known from its bills alone saves it as an inactive vendor.
    QSignalSpy loaded(page, &VendorsPage::loadFinished);
    auto* deactivate = rowWidget("Stadtwerke", 6)->findChild<QToolButton*>(QStringLiteral("vendors.deactivate"));
    ASSERT_TRUE(deactivate);
    QTest::mouseClick(deactivate, Qt::LeftButton);
    // The same spy serves both clicks, since each wait() returns on a newly emitted signal and not
    // on one it already holds.
    ASSERT_TRUE(loaded.wait(60000));
    settle();
    ASSERT_TRUE(row("Stadtwerke") && row("Stadtwerke")->saved);
    EXPECT_FALSE(row("Stadtwerke")->saved->active);
    EXPECT_EQ(row("Stadtwerke")->bills, 2);
    // Two vendors: Hausmeister Ødegaard from the setup and Stadtwerke, which the click has just
    // inserted.
    EXPECT_EQ(store->bookRecords().vendors().size(), 2u);
    auto* reactivate = rowWidget("Stadtwerke", 6)->findChild<QToolButton*>(QStringLiteral("vendors.reactivate"));
    ASSERT_TRUE(reactivate);
    QTest::mouseClick(reactivate, Qt::LeftButton);
    ASSERT_TRUE(loaded.wait(60000));
    settle();
    EXPECT_TRUE(row("Stadtwerke")->saved->active);
    EXPECT_EQ(store->bookRecords().vendors().size(), 2u) << "reactivating updates the saved vendor";

    // Return on the cursor row edits its vendor.
    page->table()->selectRow(QStringLiteral("telekom"));
    QTest::keyClick(page->table(), Qt::Key_Return);
    VendorDialog* dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Telekom"));
    // An id of 0 marks a company that is known from its bill but not saved yet.
    EXPECT_EQ(dialog->vendor().id, 0);
    dialog->reject();
}

// The vendors load while a long write holds the library lane.
// In a window 800 or 760 wide a vendor's name takes the room the email, terms and amount columns
// leave beyond their widest texts, and is whole; the amount stays whole too.
TEST_F(VendorsPageTest, NamesTakeTheRoomTheOtherColumnsLeaveInANarrowWindow) {
    for (const char* vendor : {"Larkspur Electric Cooperative", "Meridian Auto Insurance", "Pinecrest Wireless"})
        addBill(std::string(vendor) + ".pdf", "utility_bill", 8412, "2026-09-14", vendor, "2026-10-05");
    openPage({800, 900});
    LedgerTable* table = page->table();
    const QFontMetrics label(appLabelFont());
    // Both widths are tried on the same open page, so the columns have to be laid out again on a
    // resize and not just on the first show.
    for (const int width : {800, 760}) {
        window->resize(width, 900);
        settle();
        // 32 pixels of the column are not counted as room for text. The longest of the three names
        // has to fit in what remains, measured in the label font.
        EXPECT_GE(table->columnWidth(0) - 32, label.horizontalAdvance(QStringLiteral("Larkspur Electric Cooperative")))
            << width << ": the name column is " << table->columnWidth(0) << ", the email column "
            << table->columnWidth(1);
        const QString paid = table->model()->index(0, 4).data().toString();
        EXPECT_TRUE(fitAmount(appBodyFont(), paid, table->columnWidth(4) - 32).whole)
            << width << ": " << paid.toStdString() << " in " << table->columnWidth(4);
    }
}

TEST_F(VendorsPageTest, TheVendorsLoadBesideALongWrite) {
    addBill("Stadtwerke März.pdf", "utility_bill", 8450, "2026-03-01", "Stadtwerke", "2026-03-20");
    store->bookRecords().saveVendor(makeVendor("Hausmeister Ødegaard", true, 14));
    // openPage() is not used here, because it would call hearEarlierCommits() while the write is
    // held. The setup's own writes and this call have to come first.
    hearEarlierCommits();
    test::LongWrite write;
    // Without a write that really holds, the load would have nothing to run beside and the test
    // would pass for no reason.
    ASSERT_TRUE(write.holds());
    page = show(new VendorsPage([](std::int64_t) {}), {1300, 900});
    ASSERT_TRUE(waitForLoad(page));
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Hausmeister Ødegaard", "Stadtwerke"}));
}

// A bill paid by a line that is gone opens again before either page shows it: they read on the
// read lane, which writes nothing, and go to the library lane for it.
TEST_F(VendorsPageTest, ABillWhosePayingLineIsGoneShowsOpenOnBothPages) {
    const std::int64_t water = addBill("Wasser.pdf", "utility_bill", 8000, "2026-03-01", "Stadtwerke", "2026-03-20");
    // Marks the bill paid by a statement line that the test never adds. The check for "completed"
    // shows that the mark was stored, so a later "pending" must come from the page's load.
    const auto paidByAGoneLine = [&] {
        store->billPayments().markPaid(water, "2026-03-20", EventPayment{"STADTWERKE", "2026-03-18", 8000}, false);
        ASSERT_EQ(eventRow(water, "2026-03-20")[0], SQLValue("completed"));
    };
    paidByAGoneLine();
    openPage();
    ASSERT_TRUE(row("Stadtwerke"));
    // If the bill still counted as settled, its whole total of 8000 would stand here.
    EXPECT_EQ(row("Stadtwerke")->paidCents, 0);
    EXPECT_EQ(eventRow(water, "2026-03-20")[0], SQLValue("pending"));

    // The vendors page has already set the event back to pending. It must be marked again, or the
    // bills page would have nothing to reopen.
    paidByAGoneLine();
    page = nullptr;
    auto* bills = show(new BillsPage([](std::int64_t) {}));
    ASSERT_TRUE(waitForLoad(bills));
    ASSERT_TRUE(bills->bills());
    ASSERT_EQ(bills->bills()->size(), 1u);
    EXPECT_FALSE(bills->bills()->front().settled);
    EXPECT_EQ(eventRow(water, "2026-03-20")[0], SQLValue("pending"));
}

TEST_F(VendorsPageTest, ADuplicateNameIsRefusedAndChangesNothing) {
    store->bookRecords().saveVendor(makeVendor("Acme Supply", true, 30));
    const std::int64_t other = store->bookRecords().saveVendor(makeVendor("Beta Bau"));
    openPage();
    Vendor beta = makeVendor("Beta Bau");
    // The id makes this an edit of the stored Beta Bau; without it the dialog would hold an
    // unsaved vendor.
    beta.id = other;
    page->edit(beta);
    VendorDialog* dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    // The clash must be found despite the different case and the trailing space. The message then
    // shows the name as typed, without that space.
    dialog->nameField()->setText(QStringLiteral("ACME SUPPLY "));
    dialog->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->error().has_value(); }, 5000));
    EXPECT_EQ(*dialog->error(), QStringLiteral("There's already a vendor ACME SUPPLY."));
    EXPECT_TRUE(dialog->errorNote()->isVisible());
    EXPECT_EQ(lastAnnouncement(), *dialog->error());
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open to correct the name";
    // Passing the stored vendors through rows() with no bills puts them in a known order, so the
    // check does not depend on the order the store returns.
    EXPECT_EQ(names(PayablesVendor::rows({}, store->bookRecords().vendors(), plain)),
              (std::vector<std::string>{"Acme Supply", "Beta Bau"}));
    EXPECT_EQ(entityCount(), 0u);
    dialog->reject();
}

TEST_F(VendorsPageTest, ARenameReachesTheEntityNamesAndEveryPage) {
    const std::int64_t acme = addBill("Acme 17.pdf", "invoice", 125000, "2026-03-01", "Acme Supply", "2026-03-31");
    const std::int64_t id = store->bookRecords().saveVendor(makeVendor("Acme Supply", true, 30));
    // The key is taken before the rename, from the name the bill carries. The new name is later
    // looked up under this old key, which is what ties the bills to it.
    const std::string key = store->entityNames().entityResolver().rootOf("Acme Supply");
    openPage();

    // Unchanged but for spaces around it: saved, not renamed.
    Vendor acmeVendor = makeVendor("Acme Supply", true, 30);
    acmeVendor.id = id;
    page->edit(acmeVendor);
    VendorDialog* dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    dialog->nameField()->setText(QStringLiteral(" Acme Supply "));
    dialog->termsField()->setText(QStringLiteral("45"));
    QSignalSpy loaded(page, &VendorsPage::loadFinished);
    dialog->saveButton()->click();
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_EQ(store->bookRecords().vendors()[0].termsDays, std::optional<std::int64_t>(45));
    EXPECT_EQ(entityCount(), 0u);

    // Brings the local copy in line with the terms just saved, so that the second edit changes the
    // name and nothing else.
    acmeVendor.termsDays = 45;
    page->edit(acmeVendor);
    dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    dialog->nameField()->setText(QStringLiteral("Acme Supplies"));
    dialog->saveButton()->click();
    ASSERT_TRUE(loaded.wait(60000));
    settle();
    EXPECT_EQ(entityName(key), "Acme Supplies");
    EXPECT_EQ(store->bookRecords().vendors()[0].name, "Acme Supplies");
    EXPECT_EQ(bill(acme).vendor, "Acme Supplies") << "the bills print the company under its new name";
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Acme Supplies"}));
    ASSERT_TRUE(row("Acme Supplies"));
    EXPECT_EQ(row("Acme Supplies")->bills, 1) << "the renamed vendor keeps its bills";
}

// Saving a renamed vendor takes two writes: the vendor first, then the company's name. The test
// makes the second one fail and checks what stays behind and that another Save completes it.
TEST_F(VendorsPageTest, ARenameThatFailsAfterTheSaveIsTriedAgainOnSave) {
    addBill("Acme 17.pdf", "invoice", 125000, "2026-03-01", "Acme Supply", "2026-03-31");
    const std::string key = store->entityNames().entityResolver().rootOf("Acme Supply");
    openPage();
    // The company is known from its bill alone, so the first save inserts its vendor.
    page->edit(makeVendor("Acme Supply"));
    VendorDialog* dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    // The trigger aborts every insert into entities, while vendors can still be written. A
    // temporary trigger exists only on the connection that created it, so this works because the
    // store writes names through that same connection.
    store->database().withConnection([](const SQLConnection& c) {
        c.execute("CREATE TEMP TRIGGER no_names BEFORE INSERT ON entities BEGIN SELECT RAISE(ABORT, 'names are "
                  "read-only'); END");
    });
    dialog->nameField()->setText(QStringLiteral("Acme Supplies"));
    dialog->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->error().has_value(); }, 5000));
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(store->bookRecords().vendors().size(), 1u) << "the vendor stays saved";
    EXPECT_EQ(store->bookRecords().vendors()[0].name, "Acme Supplies");
    EXPECT_EQ(entityName(key), "");
    // The dialog has taken over the id of the row it inserted. With the old id of 0, the next Save
    // would try to insert the vendor a second time.
    EXPECT_EQ(dialog->vendor().id, store->bookRecords().vendors()[0].id);

    store->database().withConnection([](const SQLConnection& c) { c.execute("DROP TRIGGER temp.no_names"); });
    QSignalSpy done(dialog, &VendorDialog::saveFinished);
    dialog->saveButton()->click();
    ASSERT_TRUE(done.wait(60000)) << dialog->error().value_or(QString()).toStdString();
    EXPECT_EQ(store->bookRecords().vendors().size(), 1u) << "Save again updates the vendor it saved";
    EXPECT_EQ(entityName(key), "Acme Supplies");
}

TEST_F(VendorsPageTest, AFailedLoadSaysSoAndAFailedDeactivateAlerts) {
    addBill("Stadtwerke März.pdf", "utility_bill", 8450, "2026-03-01", "Stadtwerke", "2026-03-20");
    openPage();
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    QSignalSpy finished(page, &VendorsPage::activeFinished);
    // Called directly instead of through the button, with the library already closed, so the write
    // has to fail.
    page->setActive(makeVendor("Stadtwerke"), false);
    ASSERT_TRUE(finished.wait(60000));
    QMessageBox* alert = nullptr;
    // The condition also stores the box it finds in alert. It is checked without stopping the
    // test, so the reload below is tried even if no alert appeared.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (alert = window->findChild<QMessageBox*>(QStringLiteral("ledgerAlert"))); }, 2000));
    if (alert) {
        EXPECT_EQ(alert->text(), QStringLiteral("The library is locked."));
        alert->close();
    }
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Stadtwerke"})) << "the list stays as it was";

    // A failed deactivate leaves the rows in place, but a failed reload replaces them with an
    // error. waitForLoad() is expected to succeed here too: it waits for the load to end, whatever
    // its outcome.
    page->reload();
    ASSERT_TRUE(waitForLoad(page));
    const QStringList texts = labels(page->loadedView()->current());
    EXPECT_TRUE(texts.contains(QStringLiteral("Couldn\u2019t read the vendors"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("The library is locked.")));
}

class VendorsScreens : public test::PageScreens<VendorsPageTest> {};

TEST_F(VendorsScreens, VendorsWithABillOnlyCompanyAndTheDialog) {
    addBill("Stadtwerke März.pdf", "utility_bill", 8450, "2026-03-01", "Stadtwerke München", "2026-03-20");
    const std::int64_t paid = addBill("Atelier 114.pdf", "invoice", 120000, "2026-03-02", "Atelier Sø", "2026-03-16");
    store->dueEvents().markBillPaid(true, paid, "2026-03-16");
    Vendor atelier = makeVendor("Atelier Sø", true, 30);
    atelier.email = "rechnung@atelier-so.example";
    atelier.is1099 = true;
    store->bookRecords().saveVendor(atelier);
    // The long name tries the width of the name column, and the row also brings an inactive state
    // and terms of 0 days into the picture.
    store->bookRecords().saveVendor(makeVendor("Kanzlei Weiß & Partner mbB Rechtsanwälte Steuerberater", false, 0));
    openPage();
    shootThree(window.get(), QStringLiteral("vendors-list"));
    atelier.id = store->bookRecords().vendors()[0].id;
    page->edit(atelier);
    VendorDialog* dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    // 400 is above the limit of 365, so the pictures of the dialog include the terms note.
    dialog->termsField()->setText(QStringLiteral("400"));
    shoot(dialog, QStringLiteral("vendors-dialog-light"));
    AppAppearances::apply(AppAppearance::dark);
    shoot(dialog, QStringLiteral("vendors-dialog-dark"));
    // The appearance is set for the whole application, so it goes back to light before the test
    // ends; otherwise whatever runs next would start in dark.
    AppAppearances::apply(AppAppearance::light);
    dialog->reject();
}

} // namespace
} // namespace qor
