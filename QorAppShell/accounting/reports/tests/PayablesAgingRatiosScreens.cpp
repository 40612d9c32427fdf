// Unpaid bills by age and the financial ratios as a person sees them, saved as pictures into the
// folder QOR_SHOTS names, light, dark and in a narrow window, with their printed pages as PDF files.

#include "guitesting/BooksPagesTestSupport.h"
#include "helpers/InfoText.h"
#include "accounting/ledgerreports/LedgerStatements.h"
#include "controls/PageBody.h"
#include "guitesting/PageScreens.h"
#include "accounting/reports/PayablesAgingReport.h"
#include "accounting/reports/PayablesRatios.h"
#include <store/books/JournalStore.h>

#include <QDir>
#include <QGuiApplication>
#include <QMainWindow>
#include <QSignalSpy>

namespace qor {
namespace {

// Takes its pictures over the open library of BooksPageTest. The aging report is handed its bills
// directly, while the ratios read entries posted to the store.
class AgingRatiosScreens : public test::PageScreens<test::BooksPageTest> {
protected:
    static QString shot(const QString& name) { return QDir(qEnvironmentVariable("QOR_SHOTS")).filePath(name); }
    // Offscreen the print button writes its PDF beside the pictures; on a display it would open
    // the print dialog.
    static void printPages(LedgerReportBar* bar) {
        if (QGuiApplication::platformName() != QStringLiteral("offscreen")) return;
        // Connected before the click, so a PDF finished quickly is not missed.
        QSignalSpy printed(bar->printButton(), &PrintReportButton::printed);
        // The folder is passed through the environment and taken away right after the click, so
        // the button has to read it while click() runs. Later clicks then don't inherit it.
        qputenv("QOR_PRINT_TO", qgetenv("QOR_SHOTS"));
        bar->printButton()->click();
        qunsetenv("QOR_PRINT_TO");
        // Keeps the event loop running until the PDF is done or twenty seconds have passed. The
        // result isn't checked, so this step doesn't decide whether the test passes.
        printed.wait(20000);
    }
    // Lays the report out in a page body inside a window of fixed size. The window owns its
    // central widget, so the report passed in must not be deleted by the caller.
    static void place(QMainWindow& window, QWidget* report) {
        auto* body = new PageBody(1280, 24, true);
        body->addSection(report);
        window.setCentralWidget(body);
        window.resize(1100, 760);
        window.show();
    }
};

// A small office's open bills: utilities, a landlord, suppliers at home and abroad.
std::vector<PayablesBill> officeBills() {
    // The day the bills are counted back from. It equals the day given to the report in the test,
    // so that the ages below hold.
    const QDate asOf(2025, 3, 31);
    // Both day counts run backwards from that day: 12 and 40 mean due on 2025-03-19 and dated
    // 2025-02-19. A negative count lies ahead, so -14 is due on 2025-04-14.
    const auto bill = [&](const char* vendor, std::int64_t cents, int daysDue, int daysDated) {
        PayablesBill b;
        b.vendor = vendor;
        b.totalCents = cents;
        b.date = InfoText::calendarDayString(asOf.addDays(-daysDated));
        b.dueDate = InfoText::calendarDayString(asOf.addDays(-daysDue));
        return b;
    };
    // The ages fill all five buckets: 12 days falls in the first, 42 in 31 to 60, 65 in 61 to 90,
    // 95 in 91 to 120 and 140 beyond. The long names try the width of the vendor column.
    return {bill("Stadtwerke München", 18430, 12, 40),
            bill("Stadtwerke München", 17995, 42, 70),
            bill("Hausverwaltung Schröder & Söhne GmbH, Abteilung Gewerbeflächen", 145000, 3, 33),
            bill("Hausverwaltung Schröder & Söhne GmbH, Abteilung Gewerbeflächen", 145000, 34, 64),
            bill("Office Depot", 23999, -14, 16),
            bill("Office Depot", 8950, 95, 125),
            bill("Atelier Lumière", 412500, 140, 170),
            bill("Deutsche Telekom", 6499, 65, 95),
            bill("\u2014", 2500, 20, 50),
            bill("acme supplies", 99, 118, 148)};
}

// Goes through the report's states in one window. A null pointer means the bills are still
// loading, while a pointer to an empty list means there are none, so the two calls must not be
// swapped.
TEST_F(AgingRatiosScreens, UnpaidBillsBySeveralVendorsAndBuckets) {
    QMainWindow window;
    auto* report = new PayablesAgingReport(QDate(2025, 3, 31));
    report->setBills(std::make_shared<const std::vector<PayablesBill>>(officeBills()));
    place(window, report);
    shootThree(&window, QStringLiteral("aging"));
    report->setBills(nullptr);
    shoot(&window, QStringLiteral("aging-loading"));
    report->setFailed(QStringLiteral("The library is locked."));
    shoot(&window, QStringLiteral("aging-failed"));
    report->setBills(std::make_shared<const std::vector<PayablesBill>>());
    shoot(&window, QStringLiteral("aging-none"));
    // The bills are put back before printing, because the bar has no print button while the table
    // has no rows.
    report->setBills(std::make_shared<const std::vector<PayablesBill>>(officeBills()));
    printPages(report->bar());
}

// Entries in two years give the ratios different figures on different days. Unlike the aging
// report, this one reads the library itself, so each change of day is followed by a wait for
// loadFinished before a picture is taken.
TEST_F(AgingRatiosScreens, RatiosOfTwoDays) {
    const auto post = [this](const std::string& date, const std::string& debit, const std::string& credit,
                             std::int64_t cents) {
        store->journal().postEntry(date, "Entry " + date,
                                   {{byCode.at(debit), cents, 0}, {byCode.at(credit), 0, cents}});
    };
    post("2025-01-05", "1000", "3000", 500000);
    post("2025-02-01", "1000", "4000", 300000);
    post("2025-02-03", "6110", "1000", 420000);
    post("2026-01-10", "1000", "2000", 200000);
    post("2026-01-15", "1200", "2600", 100000);
    post("2026-02-01", "1000", "4000", 1000000);
    post("2026-02-03", "5000", "1000", 400000);
    post("2026-02-05", "6110", "1000", 250000);
    QMainWindow window;
    auto* report = new PayablesRatios(QDate(2026, 3, 31));
    // Made before the window is shown, so that the first load is caught. The same spy then serves
    // the later loads.
    QSignalSpy finished(report, &PayablesRatios::loadFinished);
    place(window, report);
    ASSERT_TRUE(finished.wait(10000));
    shootThree(&window, QStringLiteral("ratios"));
    printPages(report->bar());
    // Both days lie before the first entry of 2025-01-05, so the report has nothing to divide. The
    // two setters run back to back with one wait after them.
    report->setAsOf(QDate(2024, 3, 31));
    report->setCompareTo(QDate(2023, 3, 31));
    ASSERT_TRUE(finished.wait(10000));
    shoot(&window, QStringLiteral("ratios-empty"));
    // A current ratio in the hundreds of millions, wide and in what an 820-wide window leaves
    // beside the sidebar.
    post("2026-03-20", "1000", "3000", 55'569'911'150'000);
    // Moving the day back to 2026 makes the report load again, now with the large entry in it.
    report->setAsOf(QDate(2026, 3, 31));
    ASSERT_TRUE(finished.wait(10000));
    shootThree(&window, QStringLiteral("ratios-large"));
    window.resize(580, 760);
    shoot(&window, QStringLiteral("ratios-large-580"));
}

} // namespace
} // namespace qor
