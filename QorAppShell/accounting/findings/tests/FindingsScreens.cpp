// The findings as a person sees them, saved as pictures into the folder QOR_SHOTS names: the
// anomalies page with its chips, its dismissed view and the possible-assets list, light, dark and
// in a narrow window.

#include "accounting/findings/AnomaliesPage.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "accounting/findings/PossibleAssetsList.h"
#include "guitesting/PageScreens.h"

#include <bank/BankCSV.h>
#include <store/books/BankLineStore.h>

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QUndoStack>
#include <QVBoxLayout>

namespace qor {
namespace {

// Joins the picture helpers to the library fixture, so the screens are drawn from imported bank
// lines and not from made-up findings.
class FindingsScreens : public test::PageScreens<test::BooksPageTest> {};

TEST_F(FindingsScreens, AnomaliesAndPossibleAssets) {
    // The lines give both widgets something to show: a fee, a double charge and an unusual amount
    // for the page, and one purchase of 2899.00 large enough for the assets list.
    store->bankLines().importBankCSV("Date,Description,Amount\n"
                                     "2025-01-05,Hardware Store,-10.00\n"
                                     "2025-01-12,Hardware Store,-10.00\n"
                                     "2025-01-19,Hardware Store,-10.00\n"
                                     "2025-02-02,Hardware Store,-95.00\n"
                                     "2025-02-03,Gas Station 0815,-15.00\n"
                                     "2025-02-03,Gas Station 0815,-15.00\n"
                                     "2025-02-04,Overdraft fee,-35.00\n"
                                     "2025-02-10,Computer Shop Berlin-Mitte GmbH & Co. KG,-2899.00\n"
                                     "2025-02-12,Interest charge on purchases,-12.40\n",
                                     BankCSV::columns(0, 1, 2), byCode["1000"]);
    QMainWindow window;
    // Needs no variable: the window owns it, and the page's dismissal below registers its step
    // there.
    new QUndoStack(&window);
    window.resize(1200, 760);
    auto* page = new AnomaliesPage([](std::int64_t) {});
    QSignalSpy loaded(page, &AnomaliesPage::loadFinished);
    window.setCentralWidget(page);
    window.show();
    ASSERT_TRUE(loaded.wait(10000));
    shootThree(&window, QStringLiteral("anomalies"));
    // Connected before the dismissal, so that the pictures wait for the reloaded list.
    QSignalSpy again(page, &AnomaliesPage::loadFinished);
    page->setDismissed(page->listed()[0], true, true);
    ASSERT_TRUE(again.wait(10000));
    page->setStatus(QStringLiteral("Dismissed"));
    shootThree(&window, QStringLiteral("anomalies-dismissed"));
    // Only one finding is dismissed and it isn't of this kind, so the picture shows the empty text
    // under an active filter.
    page->toggleKind(LedgerAnomaly::Kind::newRecurring);
    shoot(&window, QStringLiteral("anomalies-dismissed-empty-kind"));

    QWidget host;
    host.resize(1200, 420);
    auto* layout = new QVBoxLayout(&host);
    // Both callbacks do nothing, as no button is pressed here.
    auto* list = new PossibleAssetsList([](const LedgerPossibleAsset&) {}, [](std::int64_t) {}, &host);
    QSignalSpy listed(list, &PossibleAssetsList::loadFinished);
    layout->addWidget(list);
    // Takes up the spare height, so the list keeps its natural size at the top.
    layout->addStretch(1);
    host.show();
    // The list is hidden until it has candidates, so a picture taken before the load would show an
    // empty host.
    ASSERT_TRUE(listed.wait(10000));
    shootThree(&host, QStringLiteral("possible-assets"));
}

} // namespace
} // namespace qor
