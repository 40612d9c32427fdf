// The e-mail intake page as a person sees it, saved into the folder QOR_SHOTS names.

#include "IntakeMailFixture.h"

#include "guitesting/PageScreens.h"
#include "mailintake/EmailIntakePage.h"
#include "mailintake/IntakeMailModel.h"
#include "mailintake/IntakeMailView.h"
#include "mailintake/IntakeRangeSheet.h"

#include <QListView>
#include <QTest>

namespace qor {
namespace {

// Builds the intake page over the fixture's log and library, brings it into a chosen state and
// saves pictures of it. The first test holds a batch in the middle of printing, then lets it end
// and moves to one row's part by keyboard, so each picture builds on the state before it. The
// second shows the date range sheet alone, first in order and then with a problem.
class EmailIntakeShots : public test::PageScreens<test::IntakeMailFixture> {
protected:
    std::unique_ptr<EmailIntakePage> makePage() {
        EmailIntakePage::Inputs inputs;
        inputs.mail.log = log.get();
        inputs.mail.importFiles = importer();
        inputs.mail.unlocked = [] { return true; };
        inputs.mail.browse = [](SessionRequest) {};
        auto page = std::make_unique<EmailIntakePage>(inputs);
        page->resize(1100, 1000);
        page->show();
        return page;
    }
};

TEST_F(EmailIntakeShots, DuringADropAndWithAMixedList) {
    auto page = makePage();
    // Set before the batch is taken, or the printing could be over before the first picture.
    holdPrinting();
    // Six sources for six rows: a PDF invoice, marketing, a plain greeting, a bill link, a receipt
    // whose amount has the e-mail itself printed, and a path where no file was written.
    std::vector<IntakeSource> batch = {
        IntakeSource::file(writeEmail(
            "invoice.eml", test::emailWithPDF(test::invoiceHeaders, "Faktura 42.pdf", test::pdfSaying("Faktura 42")))),
        IntakeSource::data(test::plainEmail(test::newsHeaders, "Sale! unsubscribe here.")),
        IntakeSource::data(test::plainEmail(test::helloHeaders, "Ses i morgen.")),
        IntakeSource::data(test::htmlEmail(test::billLinkHeaders,
                                           "<p>Your bill is ready.</p><a href=\"https://my.power.example/bill?id=7\">"
                                           "View your bill</a>")),
        IntakeSource::data(test::plainEmail(
            "From: Shop <orders@shop.example>\r\nSubject: Kvittering 1234\r\nMessage-ID: <r1@shop.example>\r\n",
            "Total: $42.10")),
        IntakeSource::file(mails.filePath("missing.eml").toStdString()),
    };
    ASSERT_TRUE(page->mailView()->take(std::move(batch)));
    ASSERT_TRUE(printingHeld());
    ASSERT_TRUE(test::waitFor([&] { return page->mailView()->model()->working(); }));
    shootThree(page.get(), QStringLiteral("intake-dropping"));
    releasePrinting();
    ASSERT_TRUE(test::waitFor([&] { return !log->working() && page->mailView()->model()->rowCount() == 6; },
                              test::printPatience));
    // A condition that never holds makes this a plain pause of 300 ms, in which the page goes on
    // handling events before the picture.
    test::waitFor([&] { return false; }, 300);
    shootThree(page.get(), QStringLiteral("intake-mixed-list"));

    // A row's part reached by keyboard: the bill link's Open, ringed.
    QListView* list = page->mailView()->list();
    page->resize(1100, 1800);
    page->activateWindow();
    list->setFocus(Qt::TabFocusReason);
    // Only the bill e-mail has links in this batch, so its row ends up current.
    for (int row = 0; row < page->mailView()->model()->rowCount(); ++row)
        if (!page->mailView()->model()->row(row).links.empty())
            list->setCurrentIndex(page->mailView()->model()->index(row));
    QTest::keyClick(list, Qt::Key_Right);
    shootThree(page.get(), QStringLiteral("intake-keyboard-action"));
}

TEST_F(EmailIntakeShots, TheDateRangeSheet) {
    MailSource source;
    source.username = "anna@home.test";
    source.mailbox = "INBOX";
    IntakeRangeSheet sheet(source, [](const QString&, const QString&) {});
    sheet.show();
    shootThree(&sheet, QStringLiteral("intake-range-sheet"));
    // The first day is after the last, which brings up the sheet's problem.
    sheet.setDays("2026-12-21", "2026-12-20");
    shoot(&sheet, QStringLiteral("intake-range-sheet-problem-light"));
}

} // namespace
} // namespace qor
