// Financial Reports as a person sees them, saved as pictures into the folder QOR_SHOTS names: the
// profit and loss with its insights, the reports of the books, the register's reports and the
// picker of each mode, light, dark and in a narrow window.

#include "appcore/AppSettings.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "accounting/ledgerreports/LedgerStatements.h"
#include "guitesting/PageScreens.h"
#include "accounting/reports/PayablesCashChart.h"
#include "accounting/reports/PayablesCashFlow.h"
#include "accounting/reports/PayablesRatios.h"
#include "accounting/reports/ReportsPage.h"
#include <testing/RegisterLibrary.h>
#include "guitesting/TestSupport.h"
#include <store/books/JournalStore.h>
#include <store/money/CategoryStore.h>

#include <QMainWindow>

namespace qor {
namespace {

// Each test fills a library with rows dated back from today, opens the page in a window and
// photographs it once its figures are in. The data goes in before the page opens, because the page
// reads the library as it loads. Mode and report reach the page through the shared settings, which
// are therefore cleared around each test. The page's own load covers the reports drawn from the
// transactions; a report that reads the books by itself needs a second wait, or the picture would
// show it still loading.
class ReportsPageScreens : public test::PageScreens<test::BooksPageTest> {
protected:
    void SetUp() override {
        test::PageScreens<test::BooksPageTest>::SetUp();
        // The base may skip the test, and this return only leaves SetUp early; GoogleTest then
        // passes over the body but still runs TearDown.
        if (IsSkipped()) return;
        test::clearSettings();
    }
    void TearDown() override {
        test::clearSettings();
        test::PageScreens<test::BooksPageTest>::TearDown();
    }
    // A negative count gives a day to come: daysAgo(-14) is two weeks from today.
    static std::string daysAgo(int days) {
        return QDate::currentDate().addDays(-days).toString(Qt::ISODate).toStdString();
    }
    // A year of a small household business's bank lines, most categorised, a few posted.
    void fill() {
        std::string csv;
        const char* const spending[][2] = {
            {"Hausverwaltung Müller", "-1250.00"}, {"Stadtwerke Strom", "-86.40"}, {"Café Zürich", "-18.90"},
            {"Bürobedarf Lindqvist", "-64.99"},    {"Rail Ticket Nord", "-39.00"}, {"Pharmacy Nord", "-12.75"}};
        // Each round writes seven lines, one of income and six of spending, so eleven rounds make
        // 77. They run from 2 days ago back to 308 (10 * 30 + 8).
        for (int month = 0; month < 11; ++month) {
            csv += daysAgo(month * 30 + 2) + ",Nordwind GmbH invoice,4200.00\n";
            for (int i = 0; i < 6; ++i)
                csv += daysAgo(month * 30 + 3 + i) + "," + spending[i][0] + "," + spending[i][1] + "\n";
        }
        const std::vector<std::int64_t> ids = test::importLines(*store, csv);
        // The order follows the seven lines of a round, so that i % 7 gives each line its fitting
        // category: 0 is the invoice, 1 the rent, 6 the pharmacy. A line added to the round needs
        // a name here and a new divisor below.
        const char* const names[] = {"Income", "Rent",  "Bills & Utilities", "Eating Out", "Office & Supplies",
                                     "Travel", "Health"};
        std::vector<CategoryChoice> choices;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Of 77 lines this passes over indexes 12, 25, 38, 51 and 64.
            if (i % 13 == 12) continue; // a few left to categorise
            choices.push_back({ids[i], {}, test::categoryID(*store, names[i % 7])});
        }
        store->categories().setCategories(choices);
        // Each leg is an account, its debit and its credit in cents, and the two legs balance:
        // 2500000 is 25,000.00 on both sides.
        store->journal().postEntry(daysAgo(300), "Owner's capital",
                                   {{byCode.at("1000"), 2500000, 0}, {byCode.at("3000"), 0, 2500000}});
        store->journal().postEntry(daysAgo(200), "Delivery van on a note",
                                   {{byCode.at("1500"), 1840000, 0}, {byCode.at("2600"), 0, 1840000}});
        store->journal().postEntry(daysAgo(100), "Invoice Müller GmbH",
                                   {{byCode.at("1100"), 960000, 0}, {byCode.at("4100"), 0, 960000}});
        store->journal().postEntry(daysAgo(40), "Rent",
                                   {{byCode.at("6110"), 125000, 0}, {byCode.at("1000"), 0, 125000}});
        // A year of cash in and out for the cash chart, losing money in its last months.
        for (int month = 1; month <= 11; ++month) {
            // Against the rent of 6,500.00 below, the four latest rounds take in 3,000.00 and lose
            // 3,500.00 each. Earlier ones gain: round 8 takes in 9,000.00 and round 7 10,110.00,
            // as 7 % 4 adds three times 370.00.
            const std::int64_t sales = month <= 4 ? 300000 : 900000 + 37000 * (month % 4);
            store->journal().postEntry(daysAgo(month * 30), "Sales",
                                       {{byCode.at("1000"), sales, 0}, {byCode.at("4000"), 0, sales}});
            store->journal().postEntry(daysAgo(month * 30 - 5), "Rent",
                                       {{byCode.at("6110"), 650000, 0}, {byCode.at("1000"), 0, 650000}});
        }
        // Open bills due over the last months.
        const struct {
            const char* name;
            const char* type;
            std::int64_t cents;
            int dated;
            // Days since the bill fell due, so 140 is long overdue and -14 is not due for two
            // weeks.
            int due;
            const char* issuer;
        } bills[] = {{"Stadtwerke.pdf", "utility_bill", 18430, 40, 12, "Stadtwerke München"},
                     {"Stadtwerke Mai.pdf", "utility_bill", 17995, 70, 42, "Stadtwerke München"},
                     {"Rechnung 114.pdf", "invoice", 412500, 170, 140, "Atelier Lumière"},
                     {"Telekom.pdf", "utility_bill", 6499, 95, 65, "Deutsche Telekom"},
                     {"Office.pdf", "invoice", 23999, 16, -14, "Office Depot"}};
        for (const auto& bill : bills) {
            DocumentCard card;
            card.type = DocumentKind::namedOrOther(bill.type);
            card.totalCents = bill.cents;
            card.date = CardDay::fromText(daysAgo(bill.dated));
            card.dueDate = CardDay::fromText(daysAgo(bill.due));
            card.issuer = bill.issuer;
            card.currency = "USD";
            test::savedCard(*store, bill.name, card);
        }
    }
    ReportsPage* showPage(QMainWindow& window, bool simple, PayablesReport report) {
        // Both settings are written before the page is made, since it opens on what they hold.
        // Simple mode swaps a report it does not offer, such as Cash Flow, for Profit & Loss, so
        // the two arguments have to agree.
        AppSettings::shared().setValue(SettingKeys::accountingSimple, simple);
        AppSettings::shared().setValue(PayablesReports::storageKey, PayablesReports::rawValue(report));
        auto* page = new ReportsPage([](std::int64_t) {});
        // Listening starts before the page is shown, so the end of its load cannot be missed.
        QSignalSpy loaded(page, &ReportsPage::transactionsFinished);
        // The window owns the page from here, so the returned pointer lasts only as long as the
        // window.
        window.setCentralWidget(page);
        window.resize(1300, 1000);
        window.show();
        // An ASSERT cannot stand in a function that returns a value, so a timeout is recorded and
        // the page is still returned.
        EXPECT_TRUE(loaded.wait(10000));
        return page;
    }
    // Waits for a report of the books to finish its own load.
    template <class Report>
    static void settle(ReportsPage* page) {
        // The profit and loss sits inside the shown widget, while the balance sheet is that widget
        // itself. findChild looks only at descendants, hence the cast after it.
        auto* report = page->shownReport()->findChild<Report*>();
        if (!report) report = qobject_cast<Report*>(page->shownReport());
        // A report already loaded has sent its signal, and waiting for another would run into the
        // timeout.
        if (!report || report->isLoaded()) return;
        QSignalSpy finished(report, &Report::loadFinished);
        EXPECT_TRUE(finished.wait(10000));
    }
};

TEST_F(ReportsPageScreens, ProfitAndLossWithItsInsightsInBothModes) {
    fill();
    QMainWindow window;
    showPage(window, true, PayablesReport::profitLoss);
    shootThree(&window, QStringLiteral("reports-profit-loss-simple"));
    // The first window is still open when the mode changes, but its pictures are already taken.
    QMainWindow books;
    ReportsPage* page = showPage(books, false, PayablesReport::profitLoss);
    settle<LedgerProfitLossReport>(page);
    shootThree(&books, QStringLiteral("reports-profit-loss-advanced"));
}

TEST_F(ReportsPageScreens, TheReportsOfTheBooks) {
    fill();
    QMainWindow window;
    ReportsPage* page = showPage(window, false, PayablesReport::balanceSheet);
    settle<LedgerBalanceSheetReport>(page);
    shootThree(&window, QStringLiteral("reports-balance-sheet"));
    // The new report starts a load of its own, so it is settled again although the page is already
    // loaded.
    page->choose(PayablesReport::trialBalance);
    settle<LedgerTrialBalanceReport>(page);
    shootThree(&window, QStringLiteral("reports-trial-balance"));
}

TEST_F(ReportsPageScreens, TheRegisterReportsAndAPickerTooWideForTheWindow) {
    fill();
    QMainWindow window;
    ReportsPage* page = showPage(window, true, PayablesReport::taxYear);
    shootThree(&window, QStringLiteral("reports-calendar-year"));
    // This report uses the rows the page already holds, so no further wait is needed.
    page->choose(PayablesReport::byPayee);
    shootThree(&window, QStringLiteral("reports-by-payee"));
    // Advanced mode offers eight reports instead of five, which together with the narrower window
    // crowds the picker.
    AppSettings::shared().setValue(SettingKeys::accountingSimple, false);
    window.resize(600, 900);
    shoot(&window, QStringLiteral("reports-picker-pop-up"));
}

TEST_F(ReportsPageScreens, TheCashFlowWithAHoveredMonthTheBillsByAgeAndTheRatios) {
    fill();
    QMainWindow window;
    ReportsPage* page = showPage(window, false, PayablesReport::cashFlow);
    auto* flow = qobject_cast<PayablesCashFlow*>(page->shownReport());
    ASSERT_TRUE(flow);
    QSignalSpy charted(flow->chart(), &PayablesCashChart::monthsChanged);
    if (!flow->isLoaded()) {
        QSignalSpy finished(flow, &PayablesCashFlow::loadFinished);
        ASSERT_TRUE(finished.wait(10000));
    }
    // QSignalSpy::wait sees only signals sent while it waits, so a chart that already has its
    // months is checked for first.
    ASSERT_TRUE(!flow->chart()->months().empty() || charted.wait(10000));
    const auto& months = flow->chart()->months();
    // The middle month is selected directly, without a mouse: of 12 months, index 6.
    flow->chart()->setSelected(PayablesCashChart::label(months[months.size() / 2], months));
    shootThree(&window, QStringLiteral("reports-cash-flow"));

    // Choosing Aging is what starts the reading of the bills, so the spy has to exist before that.
    QSignalSpy billsRead(page, &ReportsPage::billsFinished);
    page->choose(PayablesReport::aging);
    ASSERT_TRUE(billsRead.wait(10000));
    shootThree(&window, QStringLiteral("reports-aging"));

    page->choose(PayablesReport::ratios);
    auto* ratios = qobject_cast<PayablesRatios*>(page->shownReport());
    ASSERT_TRUE(ratios);
    // Polling the state works whether the load ends before or after this line.
    ASSERT_TRUE(test::waitFor([&] { return ratios->isLoaded(); }, 10000));
    shootThree(&window, QStringLiteral("reports-ratios"));
}

} // namespace
} // namespace qor
