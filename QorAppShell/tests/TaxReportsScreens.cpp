// The journal problems banner and the tax year and payee reports as a person sees them, saved as
// pictures into the folder QOR_SHOTS names: light, dark and in a narrow window.

#include "AppNotifications.h"
#include "AppSettings.h"
#include "BooksPagesTestSupport.h"
#include "LedgerProblemsBanner.h"
#include "PageScreens.h"

#include <ImportStore.h>

#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace qor {
namespace {

class TaxReportsScreens : public test::PageScreens<test::BooksPageTest> {
protected:
    // Posts one amount on opposite sides of two accounts, so each entry balances when it is
    // written.
    std::int64_t post(const std::string& date, const std::string& memo, std::int64_t cents) {
        return store->postEntry(date, memo, {{byCode.at("6110"), cents, 0}, {byCode.at("1000"), 0, cents}});
    }
};

TEST_F(TaxReportsScreens, TheJournalProblemsBannerAboveAReport) {
    // The day is padded to two digits to give dates such as 2026-03-05. The amounts run from 95001
    // to 95012, so no two entries are alike.
    for (int day = 1; day <= 12; ++day)
        post("2026-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day), "Miete M\u00e4rz", 95000 + day);
    // The trigger is dropped first so that it cannot act on the UPDATE. Each comparison counts as
    // 1 or 0, so a side of 95001 becomes 95002 and a side of 0 stays 0: the lines still balance
    // but no longer hold what was posted.
    store->database().withConnection([](const SQLConnection& c) {
        c.execute("DROP TRIGGER journal_lines_no_update");
        c.execute("UPDATE journal_lines SET debit = debit + (debit > 0), credit = credit + (credit > 0)");
    });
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
    // The spy is in place before the window is shown, and the pictures wait for the banner to
    // report its check.
    QSignalSpy checked(banner, &LedgerProblemsBanner::checked);
    window.show();
    ASSERT_TRUE(checked.wait(5000));
    shootThree(&window, QStringLiteral("problems-banner"));
    AppSettings::shared().setValue(SettingKeys::accountingSimple, true);
    shoot(&window, QStringLiteral("problems-banner-simple-light"));
    // With the table under another name, the next check cannot read the journal lines, which
    // brings up the banner's failed state.
    store->database().withConnection(
        [](const SQLConnection& c) { c.execute("ALTER TABLE journal_lines RENAME TO journal_lines_away"); });
    // The rename is raw SQL, so the change is announced by hand to make the banner check again.
    AppNotifications::shared().postLibraryChanged();
    ASSERT_TRUE(checked.wait(5000));
    shoot(&window, QStringLiteral("problems-banner-failed-light"));
    AppAppearances::apply(AppAppearance::dark);
    shoot(&window, QStringLiteral("problems-banner-failed-dark"));
    // Gives the table its name back, so anything that runs after the pictures finds the journal
    // lines again.
    store->database().withConnection(
        [](const SQLConnection& c) { c.execute("ALTER TABLE journal_lines_away RENAME TO journal_lines"); });
}

} // namespace
} // namespace qor
