// The journal problems banner and the tax year and payee reports as a person sees them, saved as
// pictures into the folder QOR_SHOTS names: light, dark and in a narrow window.

#include "appcore/LibraryChanges.h"
#include "appcore/AppSettings.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "accounting/ledgerreports/LedgerProblemsBanner.h"
#include "accounting/ledgerreports/LedgerTaxYear.h"
#include "controls/PageBody.h"
#include <testing/RegisterLibrary.h>
#include "guitesting/PageScreens.h"

#include <store/ImportStore.h>
#include <store/books/JournalStore.h>

#include <QLabel>
#include <QDate>
#include <QMainWindow>
#include <QScrollArea>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace qor {
namespace {

// Saves pictures of the journal problems banner, the tax year report and the payee report in
// filled, empty and failed states. The banner reads the store's journal, which its test first
// alters directly in the database; the other two reports get their transactions as a list, and tax
// documents are saved as cards in the store. Each test sets up its data, creates the signal spy
// before showing the window, and takes a picture only after the widget has reported that its
// reading is done. A later change of state needs a wait of its own.
class TaxReportsScreens : public test::PageScreens<test::BooksPageTest> {
protected:
    static LedgerTransaction spent(const std::string& merchant, const std::string& day, std::int64_t cents,
                                   const std::string& category, int year) {
        // Runs on through the whole process, so no two transactions made here share an id,
        // whichever test asks for them.
        static int next = 0;
        LedgerTransaction t;
        t.id = "import-" + std::to_string(++next);
        t.account = "Girokonto";
        t.merchant = merchant;
        // The day comes with its leading dash: year 2025 and "-01-03" make 2025-01-03.
        t.date = std::to_string(year) + day;
        t.cents = cents;
        t.type = CardTransaction::BankType::pos;
        t.bank = true;
        t.category = TransactionCategory{next, category, "tag", "slate"};
        return t;
    }
    static std::vector<LedgerTransaction> spending(int year) {
        std::vector<LedgerTransaction> all;
        // The same payees in two years running, so the payee report has something to compare; the
        // grocery amount differs slightly between the years because of y % 7.
        for (int y : {year - 1, year}) {
            all.push_back(spent("Hausverwaltung Schmidt GmbH & Co. KG", "-01-03", 95000, "Rent", y));
            all.push_back(spent("EDEKA M\u00dcNCHEN", "-03-14", 14260 + y % 7, "Groceries & Supplies", y));
            all.push_back(spent("Stadtwerke M\u00fcnchen", "-06-30", 12000, "Bills & Utilities", y));
            all.push_back(spent("Caf\u00e9 Gl\u00fcck", "-08-09", 3850, "Eating Out", y));
            all.push_back(spent("Deutsche Bahn Fernverkehr Reiseb\u00fcro Hauptbahnhof M\u00fcnchen", "-10-02", 18990,
                                "Travel", y));
        }
        // Only the later year has a refund. Both its kind and its bank type are replaced, since
        // the helper makes each transaction a card payment.
        LedgerTransaction refund = spent("Baumarkt", "-11-20", 4999, "Home", year);
        refund.kind = CardTransaction::Kind::refund;
        refund.type = CardTransaction::BankType::refund;
        all.push_back(refund);
        return all;
    }
    std::int64_t taxDocument(const std::string& name, const std::string& title, const std::string& issuer,
                             const std::string& date, std::optional<std::int64_t> cents,
                             const std::optional<std::string>& due = std::nullopt) {
        DocumentCard card = DocumentCard::blank();
        card.type = DocumentKind::taxDocument;
        card.title = title;
        card.issuer = issuer;
        card.date = CardDay::fromText(date);
        // Without a due date the text is empty as an optional, and the card is saved with whatever
        // that reads as.
        card.dueDate = CardDay::fromText(due);
        card.totalCents = cents;
        return test::savedCard(*store, name, card);
    }
    // A report on a page as the reports page will host it: scrolling, 1280 wide at most.
    static QMainWindow* host(QWidget* report, int height) {
        // The caller owns the window and holds it in a unique_ptr. The body and the report inside
        // go with it, so the report pointer must not be used after the window is gone.
        auto* window = new QMainWindow;
        window->resize(1100, height);
        auto* body = new PageBody(1280, 24, true);
        body->addSection(report);
        window->setCentralWidget(body);
        return window;
    }
    std::int64_t post(const std::string& date, const std::string& memo, std::int64_t cents) {
        // Rent is debited and the checking account credited with the same cents. A code missing
        // from the map throws here instead of posting to a wrong account.
        return store->journal().postEntry(date, memo, {{byCode.at("6110"), cents, 0}, {byCode.at("1000"), 0, cents}});
    }
};

TEST_F(TaxReportsScreens, TheJournalProblemsBannerAboveAReport) {
    // Twelve entries from 95001 to 95012 cents, so that there are many problems to list and each
    // can be told apart by its amount.
    for (int day = 1; day <= 12; ++day)
        post("2026-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day), "Miete M\u00e4rz", 95000 + day);
    store->database().withConnection([](const SQLConnection& c) {
        // The trigger is removed first, as it stands against updates of journal lines.
        c.execute("DROP TRIGGER journal_lines_no_update");
        // The comparison counts as 1 or 0, so only the side that has an amount grows by a cent:
        // debit 95001 becomes 95002 and its credit 0 stays. Debit and credit still agree in each
        // entry; what differs is the line from what was posted.
        c.execute("UPDATE journal_lines SET debit = debit + (debit > 0), credit = credit + (credit > 0)");
    });
    // Set before the banner is made, so the first pictures show the wording outside simple mode;
    // the setting is switched further down for one more picture.
    AppSettings::shared().setValue(SettingKeys::accountingSimple, false);
    QMainWindow window;
    window.resize(1100, 320);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(16);
    auto* banner = new LedgerProblemsBanner(page);
    column->addWidget(banner);
    auto* report = new QLabel(QStringLiteral("Balance Sheet"), page);
    report->setFont(appFont(24, QFont::DemiBold));
    column->addWidget(report);
    column->addStretch(1);
    window.setCentralWidget(page);
    QSignalSpy checked(banner, &LedgerProblemsBanner::checked);
    window.show();
    ASSERT_TRUE(checked.wait(60000));
    shootThree(&window, QStringLiteral("problems-banner"));
    AppSettings::shared().setValue(SettingKeys::accountingSimple, true);
    shoot(&window, QStringLiteral("problems-banner-simple-light"));
    // With the table under another name the next check cannot read the journal, which brings up
    // the banner's failed state.
    store->database().withConnection(
        [](const SQLConnection& c) { c.execute("ALTER TABLE journal_lines RENAME TO journal_lines_away"); });
    // The banner checks again on this signal. The spy's wait needs a new signal, so the earlier
    // check cannot satisfy it.
    emit LibraryChanges::shared().changed(ledgerChanges);
    ASSERT_TRUE(checked.wait(60000));
    shoot(&window, QStringLiteral("problems-banner-failed-light"));
    AppAppearances::apply(AppAppearance::dark);
    shoot(&window, QStringLiteral("problems-banner-failed-dark"));
    // Gives the table its name back, so the store is readable again when the test ends.
    store->database().withConnection(
        [](const SQLConnection& c) { c.execute("ALTER TABLE journal_lines_away RENAME TO journal_lines"); });
}

TEST_F(TaxReportsScreens, TheTaxYearWithDocumentsAndSpending) {
    // Counted from today, so the report always covers a finished year, and the years in the
    // pictures move on with the calendar.
    const int year = QDate::currentDate().year() - 1;
    const std::string next = std::to_string(year + 1);
    // Statements for a year are dated early in the next one, while the property tax notice below
    // lies in the year itself and also has a due date.
    taxDocument("w2.pdf", std::to_string(year) + " Form W-2 Wage and Tax Statement", "Acme Robotics Inc.",
                next + "-01-28", 8512300);
    taxDocument("1099.pdf", "Form 1099-INT", "Ally Bank", next + "-02-10", 4210);
    taxDocument("grundsteuer.pdf", "Grundsteuerbescheid Landeshauptstadt M\u00fcnchen " + std::to_string(year),
                "Landeshauptstadt M\u00fcnchen Kassen- und Steueramt", std::to_string(year) + "-02-01", 31250,
                std::to_string(year) + "-02-15");
    // Neither issuer nor amount, to show how a row looks with both missing.
    taxDocument("1098.pdf", "Form 1098 Mortgage Interest", "", next + "-01-31", std::nullopt);
    auto* report = new LedgerTaxYearReport(spending(year), {});
    std::unique_ptr<QMainWindow> window(host(report, 1500));
    QSignalSpy loaded(report, &LedgerTaxYearReport::loadFinished);
    window->show();
    ASSERT_TRUE(loaded.wait(60000));
    shootThree(window.get(), QStringLiteral("tax-year"));
    // Spending covers only this year and the one before, and the documents are dated no earlier,
    // so three years back is empty.
    report->setYear(year - 3);
    // Choosing another year starts a new load, and the picture has to wait for that one.
    ASSERT_TRUE(loaded.wait(60000));
    shoot(window.get(), QStringLiteral("tax-year-empty-light"));
    AppAppearances::apply(AppAppearance::dark);
    shoot(window.get(), QStringLiteral("tax-year-empty-dark"));
}

TEST_F(TaxReportsScreens, SpendingByPayeeOverTwoYears) {
    const int year = QDate::currentDate().year() - 1;
    auto* report = new LedgerPayeeReport(spending(year));
    std::unique_ptr<QMainWindow> window(host(report, 640));
    QSignalSpy read(report, &LedgerPayeeReport::resolverRead);
    window->show();
    // The first picture waits until the report has read what it needs to resolve payees; before
    // that the names may not be final.
    ASSERT_TRUE(read.wait(60000));
    shootThree(window.get(), QStringLiteral("payees"));
    report->setTransactions(std::vector<LedgerTransaction>{});
    // After the list is replaced the report needs time to settle, so its state is polled for up to
    // five seconds before the empty picture.
    test::waitFor([&] { return report->settled(); }, 5000);
    shoot(window.get(), QStringLiteral("payees-empty-light"));
}

} // namespace
} // namespace qor
