// The statements of the books as a person sees them, saved as pictures into the folder QOR_SHOTS
// names: the balance sheet with its own and owe strip, the trial balance, the profit and loss and
// the empty books, light, dark and in a narrow window, and the printed pages as PDF files.

#include "guitesting/BooksPagesTestSupport.h"
#include "accounting/ledgerreports/LedgerStatements.h"
#include "controls/PageBody.h"
#include "guitesting/PageScreens.h"
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>

#include <QDir>
#include <QMainWindow>
#include <QVBoxLayout>

namespace qor {
namespace {

class LedgerReportsScreens : public test::PageScreens<test::BooksPageTest> {
protected:
    // Both codes must be in byCode, as at() throws for an unknown one; accounts a test adds itself
    // have to be entered there first.
    void post(const std::string& date, const std::string& debit, const std::string& credit, std::int64_t cents,
              const std::string& memo) {
        store->journal().postEntry(date, memo, {{byCode.at(debit), cents, 0}, {byCode.at(credit), 0, cents}});
    }
    // A small business's first quarter.
    void postQuarter() {
        // Account 1000 ends the quarter at 2,890,000 cents: 2,500,000 + 720,000 - 180,000 -
        // 150,000.
        post("2026-01-02", "1000", "3000", 2500000, "Owner's capital");
        post("2026-01-04", "1500", "2600", 1840000, "Delivery van on a note");
        post("2026-01-15", "1100", "4100", 960000, "Invoice Müller GmbH");
        post("2026-02-01", "1000", "1100", 720000, "Payment Müller GmbH");
        post("2026-02-03", "6110", "1000", 180000, "Rent February");
        post("2026-02-20", "6000", "2100", 42999, "Ads on the card");
        post("2026-03-01", "3100", "1000", 150000, "Owner's draw");
        post("2026-03-10", "5000", "1200", 96050, "Materials used");
        // Posted last but dated January 3, so posting order and date order differ.
        post("2026-01-03", "1200", "2000", 310000, "Stock from the wholesaler");
    }
    // Waits until the report has loaded, since the pictures and the paper both need its statement.
    // A failed wait returns from this helper alone.
    template <class Report>
    void showInWindow(QMainWindow& window, Report* report) {
        auto* body = new PageBody(1280, 24, true);
        body->addSection(report);
        // The spy must stand before show(), or a load that ends early would go unseen.
        QSignalSpy finished(report, &Report::loadFinished);
        window.setCentralWidget(body);
        window.resize(1100, 900);
        window.show();
        ASSERT_TRUE(finished.wait(10000));
    }
    static QString shot(const QString& name) { return QDir(qEnvironmentVariable("QOR_SHOTS")).filePath(name); }
};

TEST_F(LedgerReportsScreens, TheBalanceSheetWithItsStripAndItsPrintedPage) {
    postQuarter();
    QMainWindow window;
    auto* report = new LedgerBalanceSheetReport(QDate(2026, 3, 31));
    showInWindow(window, report);
    shootThree(&window, QStringLiteral("balance-sheet"));
    ASSERT_TRUE(writePaperPdf(shot(QStringLiteral("balance-sheet.pdf")), balanceSheetPaper(*report->statement())));
}

TEST_F(LedgerReportsScreens, TheTrialBalanceAndItsPrintedPages) {
    postQuarter();
    // Forty more accounts, 1700 to 1739, lengthen the list, with amounts rising from 12,345 to
    // 493,800 cents so the rows differ in width.
    for (int i = 0; i < 40; ++i) {
        const std::string code = std::to_string(1700 + i);
        // Keeping the new id under its code is what lets post() find the account on the next line.
        byCode[code] = store->chart().addAccount(code, "Sparkonto " + std::to_string(i + 1) + " – Rücklage für Steuern",
                                                 AccountType::asset);
        post("2026-01-05", code, "3200", 12345 * (i + 1), "Savings");
    }
    QMainWindow window;
    auto* report = new LedgerTrialBalanceReport(QDate(2026, 3, 31));
    showInWindow(window, report);
    shootThree(&window, QStringLiteral("trial-balance"));
    // The paper is made from the statement already loaded for the window, so the PDF and the
    // pictures show the same figures.
    ASSERT_TRUE(writePaperPdf(shot(QStringLiteral("trial-balance.pdf")), trialBalancePaper(*report->statement())));
}

TEST_F(LedgerReportsScreens, TheProfitAndLossAndTheEmptyBooks) {
    postQuarter();
    QMainWindow window;
    auto* report = new LedgerProfitLossReport(QStringLiteral("2026-01-01"), QStringLiteral("2026-03-31"));
    showInWindow(window, report);
    shootThree(&window, QStringLiteral("profit-loss"));
    QMainWindow empty;
    // The day before any posting of the quarter, so the same library shows its empty state without
    // a second one being opened.
    showInWindow(empty, new LedgerBalanceSheetReport(QDate(2025, 12, 31)));
    shootThree(&empty, QStringLiteral("balance-sheet-empty"));
}

} // namespace
} // namespace qor
