// The largest amount a line holds (13 digits before the point), and totals past it, in every kind
// of cell that shows an amount: read off the texts as drawn, each is whole or visibly elided, never
// cut by its cell and never over its neighbour. Run under LANG=en_US.UTF-8, whose grouped amounts
// are the widest.

#include "accounting/books/LedgerEntryDialog.h"
#include "accounting/ledgerkit/LedgerAmountLabel.h"
#include "accounting/ledgerkit/LedgerEntryForm.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "accounting/ledgerkit/PayablesTotalLine.h"
#include "accounting/ledgerreports/LedgerStatements.h"
#include "appcore/LedgerText.h"
#include "appearance/AppStyle.h"
#include "appcore/AppSettings.h"
#include "appcore/ShellModel.h"
#include "guitesting/BillsTestSupport.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "guitesting/DrawnTexts.h"
#include "shell/LibraryRootView.h"
#include "shell/LibraryView.h"
#include "shell/MainWindow.h"
#include "shell/QuorrelScenes.h"

#include <books/FixedAsset.h>
#include <store/books/BookRecordStore.h>
#include <store/books/FixedAssetStore.h>
#include <store/money/CategoryStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>
#include <store/books/LedgerReportStore.h>

#include <QAbstractScrollArea>
#include <QDate>
#include <QDir>
#include <QScrollBar>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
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
        store->journal().postEntry("2026-01-05", "Opening",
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
    const TrialBalanceStatement statement(store->ledgerReports().trialBalance("2026-12-31"));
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
    const BalanceSheetStatement statement(store->ledgerReports().balanceSheet("2026-12-31"));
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
    // Typing only: the dialog never tells its caller of a save.
    int savedNotices = 0;
    LedgerEntryDialog dialog(store->chart().accounts(), std::nullopt, [&] { ++savedNotices; });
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
    EXPECT_EQ(savedNotices, 0);
}

// Every section of the accounting area in the application's window, at its narrowest width and
// wider, over books whose balances are the largest a line holds and sums past it: each amount
// drawn is whole or ends in an ellipsis, inside what clips it and over no other text. The books
// are dated today, the one day that every section's period to date holds on any day of the year.
class AccountingAreaAmountsTest : public BillsTest {
protected:
    void SetUp() override {
        app();
        AppSettings::shared().setValue(SettingKeys::tourDone, true);
        AppSettings::shared().setValue(SettingKeys::accountingSimple, false);
        scenes = std::make_unique<QuorrelScenes>();
        BillsTest::SetUp();
        const auto day = [](int fromToday) {
            return QDate::currentDate().addDays(fromToday).toString(Qt::ISODate).toStdString();
        };
        const std::string today = day(0);
        const auto post = [&](const char* debit, const char* credit, std::int64_t cents) {
            store->journal().postEntry(today, "Opening", {{byCode.at(debit), cents, 0}, {byCode.at(credit), 0, cents}});
        };
        post("1000", "3000", largest);
        post("1000", "4000", 240000); // the bank holds 10,000,000,002,399.99
        post("6110", "2100", largest);
        post("6110", "2100", largest); // rent past what a line holds
        for (const TransactionCategory& category : store->categories().transactionCategories())
            if (category.name == "Rent") store->categories().setBudget(largest, category.id);
        const std::vector<std::int64_t> lines =
            importLines(*store, today + ",Harbour Deposit,9999999999999.99\n" + today + ",Corner Bakery,-4.20\n");
        store->bookRecords().setTransactionClass("import:" + std::to_string(lines.at(0)),
                                                 store->bookRecords().saveClass(0, "Harbour Works", true));
        addBill("Water.pdf", "utility_bill", largest, today, "City Water", day(30));
        addStatement("Statement.pdf", "bank_statement", day(-27), today, largest, largest);
        FixedAsset van;
        van.name = "Harbour Crane";
        van.costCents = largest;
        van.salvageCents = 0;
        van.placed = today;
        van.lifeMonths = 60;
        van.accountID = byCode.at("1520");
        store->assets().saveFixedAsset(van);
        window()->root()->library()->setLibrary(store);
        window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    }
    void TearDown() override {
        scenes.reset();
        BillsTest::TearDown();
    }
    MainWindow* window() { return scenes->mainWindow(); }
    // The texts as the screen shows them: drawn once the layouts asked for are done.
    std::vector<DrawnText> shownTexts() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return DrawnTexts::of(window());
    }

    std::unique_ptr<QuorrelScenes> scenes;
};

// A run that shows an amount of a billion or more, whole, or shortened with an ellipsis.
bool largeAmount(const DrawnText& run) {
    static const QRegularExpression amount(QStringLiteral("^[-+\u2212(]?\\$\\d[\\d,.]*(\u2026|\\)?)$"));
    if (!amount.match(run.text).hasMatch()) return false;
    return run.text.endsWith(QChar(0x2026)) || run.text.count(QRegularExpression(QStringLiteral("\\d"))) >= 10;
}

// "[x,y w×h]", for what a failure saw.
std::string placeText(const QRectF& place) {
    return QStringLiteral("[%1,%2 %3\u00D7%4]")
        .arg(place.left())
        .arg(place.top())
        .arg(place.width())
        .arg(place.height())
        .toStdString();
}

struct AreaWidth {
    int width;
};

class AccountingAreaAmountsAtWidth : public AccountingAreaAmountsTest,
                                     public ::testing::WithParamInterface<AreaWidth> {};

TEST_P(AccountingAreaAmountsAtWidth, EverySectionShowsItsAmountsWholeOrVisiblyShortened) {
    window()->resize(GetParam().width, 860);
    ShellModel* model = window()->root()->library()->model();
    model->setPage(ShellPage::accounting);
    // Each section with the amounts it shows once loaded.
    for (const AccountingTab tab :
         {AccountingTab::dashboard, AccountingTab::transactions, AccountingTab::reconciliation,
          AccountingTab::chartOfAccounts, AccountingTab::classes, AccountingTab::journalEntries, AccountingTab::budgets,
          AccountingTab::bills, AccountingTab::assets, AccountingTab::reports}) {
        const std::string where =
            AccountingTabs::caseName(tab).toStdString() + " at " + std::to_string(GetParam().width) + " px";
        model->setAccountingTab(tab);
        std::vector<DrawnText> drawn;
        const bool loaded = waitFor(
            [&] {
                drawn = shownTexts();
                return std::any_of(drawn.begin(), drawn.end(), largeAmount);
            },
            30000);
        ASSERT_TRUE(loaded) << where << ": no large amount drawn in 30 s";
        // Let the section finish what its first load set off.
        QTest::qWait(0);
        drawn = shownTexts();
        // With QOR_SHOTS set, the section as a person sees it, light and dark.
        if (!qEnvironmentVariableIsEmpty("QOR_SHOTS"))
            for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
                AppAppearances::apply(appearance);
                QTest::qWait(0);
                window()->grab().save(QDir(qEnvironmentVariable("QOR_SHOTS"))
                                          .filePath(QStringLiteral("amounts-%1-%2-%3.png")
                                                        .arg(AccountingTabs::caseName(tab))
                                                        .arg(GetParam().width)
                                                        .arg(appearance == AppAppearance::dark ? "dark" : "light")));
                AppAppearances::apply(AppAppearance::light);
            }
        // A table that scrolls sideways, its scroll bar shown, cuts what lies past its edges.
        std::vector<QRect> sideways;
        for (QAbstractScrollArea* area : window()->findChildren<QAbstractScrollArea*>())
            if (area->isVisible() && area->horizontalScrollBar()->isVisible())
                sideways.emplace_back(area->viewport()->mapTo(window(), QPoint(0, 0)), area->viewport()->size());
        const auto scrolled = [&](const DrawnText& run) {
            return std::any_of(sideways.begin(), sideways.end(), [&](const QRect& port) {
                return std::abs(run.clip.left() - port.left()) <= 1 ||
                       std::abs(run.clip.right() - (port.right() + 1)) <= 1;
            });
        };
        for (const DrawnText& run : drawn) {
            if (!largeAmount(run) || !run.clip.intersects(run.box)) continue;
            const bool inside = run.box.left() >= run.clip.left() - 1 && run.box.right() <= run.clip.right() + 1;
            EXPECT_TRUE(inside || scrolled(run))
                << where << ": \"" << run.text.toStdString() << "\" cut by its clip: " << placeText(run.box) << " in "
                << placeText(run.clip);
            for (const DrawnText& other : drawn) {
                if (&other == &run || !other.clip.intersects(other.box) || !other.box.intersects(run.box)) continue;
                // The same text drawn again in its own place covers nothing.
                if (other.text == run.text && std::abs(other.box.left() - run.box.left()) < 1) continue;
                ADD_FAILURE() << where << ": \"" << run.text.toStdString() << "\" drawn over \""
                              << other.text.toStdString() << "\": " << placeText(run.box) << " over "
                              << placeText(other.box);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, AccountingAreaAmountsAtWidth,
                         ::testing::Values(AreaWidth{720}, AreaWidth{820}, AreaWidth{1280}),
                         [](const ::testing::TestParamInfo<AreaWidth>& shown) {
                             return std::to_string(shown.param.width) + "px";
                         });

} // namespace
} // namespace qor::test
