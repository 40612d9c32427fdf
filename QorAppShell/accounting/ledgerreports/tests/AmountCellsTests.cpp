// The largest amount a line holds (13 digits before the point), and totals past it, in every kind
// of cell that shows an amount: read off the texts as drawn, each is whole or visibly elided, never
// cut by its cell and never over its neighbour. Run under LANG=en_US.UTF-8, whose grouped amounts
// are the widest.

#include "accounting/books/JournalEntryDialog.h"
#include "accounting/ledgerkit/LedgerAmount.h"
#include "accounting/ledgerkit/LedgerEntryForm.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "accounting/ledgerkit/PayablesTotalLine.h"
#include "accounting/ledgerreports/LedgerReports.h"
#include "appcore/LedgerText.h"
#include "appearance/AppStyle.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "guitesting/DrawnTexts.h"

#include <QDir>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace qor::test {
namespace {

constexpr std::int64_t largest = 999'999'999'999'999; // 9,999,999,999,999.99

QString money(std::int64_t cents) { return ledgerMoneyText(cents, false); }

// The drawn runs that show the amount, whole or elided.
std::vector<DrawnText> amountRuns(QWidget* widget, const QString& amount) {
    std::vector<DrawnText> found;
    for (const DrawnText& run : DrawnTexts::of(widget))
        if (run.text == amount || (run.text.endsWith(QChar(0x2026)) && amount.startsWith(run.text.chopped(1))))
            found.push_back(run);
    return found;
}

// Every run of the amount lies inside its clip; at least one run was drawn.
void expectShownUncut(QWidget* widget, const QString& amount, const char* kind) {
    const std::vector<DrawnText> runs = amountRuns(widget, amount);
    ASSERT_FALSE(runs.empty()) << kind << ": " << amount.toStdString() << " drawn neither whole nor elided";
    for (const DrawnText& run : runs)
        EXPECT_TRUE(run.whole()) << kind << ": \"" << run.text.toStdString() << "\" cut by its cell";
}

class AmountCellsTest : public BooksPageTest {
protected:
    void post(const std::string& debit, const std::string& credit, std::int64_t cents) {
        store->books().postEntry("2026-01-05", "Opening",
                                 {{byCode.at(debit), cents, 0}, {byCode.at(credit), 0, cents}});
    }
};

TEST_F(AmountCellsTest, TheLocaleGroupsTheAmountsUnderTest) {
    EXPECT_EQ(money(largest), QStringLiteral("$9,999,999,999,999.99"));
}

TEST_F(AmountCellsTest, ATableAmountColumnShrinksThenElidesItVisibly) {
    LedgerTable table({{QStringLiteral("Description"), std::nullopt, 160, false},
                       {QStringLiteral("Amount"), 124, std::nullopt, true}},
                      true);
    QStandardItemModel model(0, 2);
    model.appendRow({new QStandardItem(QStringLiteral("Coffee")), new QStandardItem(money(largest))});
    model.appendRow({new QStandardItem(QStringLiteral("Tea")), new QStandardItem(money(450))});
    table.setModel(&model);
    table.resize(600, 220);
    table.show();
    const std::vector<DrawnText> runs = amountRuns(table.viewport(), money(largest));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].whole()) << runs[0].text.toStdString();
    EXPECT_TRUE(runs[0].text.endsWith(QChar(0x2026))) << "92 points hold no 21-character amount";
    expectShownUncut(table.viewport(), money(450), "a short amount");
    EXPECT_EQ(amountRuns(table.viewport(), money(450))[0].text, money(450));
}

TEST_F(AmountCellsTest, TheTrialBalanceShowsItWholeBesideTheTypeColumn) {
    post("1000", "3000", largest);
    post("1000", "3000", largest);
    const TrialBalanceStatement statement(store->books().trialBalance("2026-12-31"));
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(makeTrialBalanceCard(statement));
    window.resize(1000, 500);
    window.show();
    const QString total = money(2 * largest);
    for (const DrawnText& run : amountRuns(&window, total)) {
        EXPECT_EQ(run.text, total) << "a wide window shows it whole";
        EXPECT_TRUE(run.whole());
        for (const DrawnText& type : DrawnTexts::of(&window)) {
            if (type.text != QStringLiteral("Asset") && type.text != QStringLiteral("Equity")) continue;
            EXPECT_FALSE(type.box.intersects(run.box)) << "the amount runs over the type column";
        }
    }
    EXPECT_EQ(amountRuns(&window, total).size(), 4u) << "both accounts and both totals";
    // A narrow window keeps the amounts in their columns, elided rather than over the names.
    window.resize(560, 500);
    QApplication::processEvents();
    expectShownUncut(&window, total, "a narrow trial balance");
}

TEST_F(AmountCellsTest, StatementLinesSectionsAndTotalsShowItWhole) {
    post("1000", "3000", largest);
    const BalanceSheetStatement statement(store->books().balanceSheet("2026-12-31"));
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(makeBalanceSheetView(statement));
    auto* total = new PayablesTotalLine(QStringLiteral("Net Income"), largest, true, true);
    column->addWidget(total);
    window.resize(900, 700);
    window.show();
    for (const DrawnText& run : amountRuns(&window, money(largest))) {
        EXPECT_EQ(run.text, money(largest));
        EXPECT_TRUE(run.whole());
    }
    // Section header, line, the liabilities and equity total and the net income line.
    EXPECT_GE(amountRuns(&window, money(largest)).size(), 4u);
    // A line narrower than its amount gives up its name, then elides the amount.
    total->setFixedWidth(120);
    QApplication::processEvents();
    expectShownUncut(total, money(largest), "a narrow total line");
}

TEST_F(AmountCellsTest, TheJournalEntryDialogShowsTypedAmountsAndTotalsUncut) {
    LedgerEntryDialog dialog(store->books().accounts(), std::nullopt, [] {});
    LedgerEntryForm form(QStringLiteral("Opening"), {});
    form.lines = {{QUuid::createUuid(), byCode.at("1000"), QStringLiteral("9,999,999,999,999.99"), QString()},
                  {QUuid::createUuid(), byCode.at("1010"), QStringLiteral("9999999999999.99"), QString()},
                  {QUuid::createUuid(), byCode.at("3000"), QString(), QStringLiteral("$9,999,999,999,999.99")}};
    dialog.setForm(form);
    dialog.show();
    // The rows the form replaced go first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    const std::vector<DrawnText> drawn = DrawnTexts::of(&dialog);
    for (const char* name : {"entryDialog.debit.1", "entryDialog.debit.2", "entryDialog.credit.3"}) {
        auto* field = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_TRUE(field) << name;
        const QRect place(field->mapTo(&dialog, QPoint(0, 0)), field->size());
        EXPECT_TRUE(dialog.rect().contains(place)) << name << ": the line runs past the dialog's edge";
        int found = 0;
        for (const DrawnText& run : drawn) {
            if (!place.contains(run.box.center().toPoint())) continue;
            ++found;
            EXPECT_EQ(run.text, field->text()) << name;
            EXPECT_TRUE(run.whole()) << name << ": the field's text runs past its edge";
        }
        EXPECT_EQ(found, 1) << name;
    }
    // The debits add up past what a line holds; the label elides with the whole in its tooltip.
    auto* debits = dialog.findChild<LedgerAmountLabel*>(QStringLiteral("entryDialog.debitTotal"));
    ASSERT_TRUE(debits);
    const QString sum = money(2 * largest);
    expectShownUncut(debits, sum, "the debit total");
    EXPECT_EQ(debits->toolTip(), debits->shownText() == sum ? QString() : sum);
    auto* credits = dialog.findChild<LedgerAmountLabel*>(QStringLiteral("entryDialog.creditTotal"));
    ASSERT_TRUE(credits);
    expectShownUncut(credits, money(largest), "the credit total");
    EXPECT_EQ(credits->shownText(), money(largest)) << "one line's amount fits its total whole";
    // With QOR_SHOTS set, the dialog as a person sees it, light and dark.
    if (!qEnvironmentVariableIsEmpty("QOR_SHOTS"))
        for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
            AppAppearances::apply(appearance);
            QApplication::processEvents();
            dialog.grab().save(QDir(qEnvironmentVariable("QOR_SHOTS"))
                                   .filePath(appearance == AppAppearance::dark
                                                 ? QStringLiteral("entry-limit-dark.png")
                                                 : QStringLiteral("entry-limit-light.png")));
            AppAppearances::apply(AppAppearance::light);
        }
}

} // namespace
} // namespace qor::test
