// Pictures of the detail sheet, Browse All, the picker, the rule offer and the coverage label, light
// and dark, for a person to look at: written only when QOR_SCREENSHOTS names a folder.
#include "guitesting/TransactionDetailTestSupport.h"

#include "appearance/AppStyle.h"
#include "accounting/register/LedgerBrowseDocuments.h"
#include "accounting/register/LedgerCategoryPicker.h"
#include "accounting/register/LedgerCoveredLabel.h"
#include "accounting/register/LedgerRuleOffer.h"
#include "accounting/register/LedgerRulesSheet.h"
#include "accounting/register/LedgerTransactionSheet.h"
#include "accounting/register/TransactionPreview.h"
#include <store/money/CategoryStore.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qor {
namespace {

using TransactionDetailScreens = test::TransactionLibraryTest;

// The library is filled once and then pictured twice, light first and dark second, with "-dark"
// added to the second set of names. Each pass writes seven pictures. The store is shared by both
// passes, so the rules set at the end of the light pass are already there when the dark pass
// begins.
TEST_F(TransactionDetailScreens, WrittenWhenAsked) {
    const QString folder = qEnvironmentVariable("QOR_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "QOR_SCREENSHOTS is not set";
    // The name is spelled as UTF-8 bytes. A hex escape runs on as long as hex digits follow it;
    // here the space and the "l" end it, so a letter from a to f put right after an escape would
    // change the byte.
    const auto receipt =
        saved("cafe.pdf", card("receipt", "Caf\xC3\xA9 M\xC3\xBCller Bakery and Coffee House", "2026-03-05", 1250));
    saved("power.pdf", card("invoice", "City Power", "2026-03-02", 8000));
    saved("lumber.pdf", card("receipt", "Lumber Yard", "2026-02-11", 15999));
    LedgerTransaction line = bankLine("CAFE MULLER 0042 BERLIN", "2026-03-05", "-12.50");
    line.matchedDocument = receipt;
    // Positions 0 and 1 are both used below, and at() throws if the store offers fewer than two
    // categories.
    const auto categories = store->categories().transactionCategories();
    line.category = categories.at(1);
    line.ruled = true;

    for (const AppAppearance look : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(look);
        const QString suffix = look == AppAppearance::dark ? QStringLiteral("-dark") : QStringLiteral("");
        // The short wait runs the event loop, so that pending layout and painting are done before
        // the grab. A picture that cannot be written fails the test but lets the remaining ones be
        // made.
        auto save = [&](QWidget* w, const QString& name) {
            QTest::qWait(150);
            EXPECT_TRUE(w->grab().save(QDir(folder).filePath(name + suffix + QStringLiteral(".png"))));
        };
        // The layout of host takes the picker over below, so it is deleted together with host at
        // the end of each pass.
        auto* picker = new LedgerCategoryPicker(
            line, categories, [](auto) {}, [] {}, [](const QString&) {});
        QWidget host;
        host.resize(760, 260);
        auto* column = new QVBoxLayout(&host);
        column->addWidget(new LedgerRuleOffer(
            {"CAFE MULLER 0042 BERLIN", categories.at(1)}, [](auto) {}, [] {}));
        column->addWidget(picker);
        // The two labels differ in importID alone, which shows both wordings side by side.
        CoveredLine lacking;
        CoveredLine covered;
        covered.importID = 5;
        column->addWidget(new LedgerCoveredLabel(lacking, [] {}));
        column->addWidget(new LedgerCoveredLabel(covered, [] {}));
        column->addStretch();
        host.show();
        save(&host, QStringLiteral("offer-picker-covered-760"));
        picker->openPopover();
        picker->searchField()->setText(QStringLiteral("o"));
        picker->moveHighlight(1);
        save(picker->popover(), QStringLiteral("picker-search"));
        picker->searchField()->setText(QStringLiteral(" Pets "));
        save(picker->popover(), QStringLiteral("picker-nomatch"));
        picker->popover()->hide();

        LedgerTransactionSheet sheet(line, nullptr, [](std::int64_t) {});
        sheet.show();
        test::waitFor([&] { return sheet.preview()->shown() == TransactionPreview::Shown::pdf; }, 8000);
        save(&sheet, QStringLiteral("detail-sheet"));
        sheet.browse();
        // The browser is checked for null first, since the condition is polled and may run before
        // there is one.
        test::waitFor([&] { return sheet.browser() && !sheet.browser()->isLoading(); }, 5000);
        save(sheet.browser(), QStringLiteral("browse-all"));
        sheet.browser()->close();

        // A copy without match, merchant or category, so that the sheet is pictured with nothing
        // to list.
        LedgerTransaction bare = line;
        bare.matchedDocument.reset();
        bare.merchant.clear();
        bare.category.reset();
        LedgerTransactionSheet empty(bare, nullptr, [](std::int64_t) {});
        empty.show();
        test::waitFor([&] { return empty.documents().has_value(); }, 5000);
        save(&empty, QStringLiteral("detail-sheet-empty"));

        store->categories().setMerchantRule("cafe muller", categories.at(1).id);
        store->categories().setMerchantRule("\xC3\x89PICERIE CENTRALE DU QUARTIER NORD ET SUD 0042",
                                            categories.at(0).id);
        LedgerRulesSheet rules({});
        // The spy has to exist before the event loop runs again, or the end of the load could pass
        // unseen.
        QSignalSpy loaded(&rules, &LedgerRulesSheet::loadFinished);
        rules.show();
        loaded.wait(5000);
        save(&rules, QStringLiteral("rules-sheet"));
    }
    // The appearance belongs to the whole process, so light is put back for the tests that run
    // after this one.
    AppAppearances::apply(AppAppearance::light);
}

} // namespace
} // namespace qor
