// The set-up form on its own: reading balances, the problem it names, filling it from a statement
// period, and which statement periods wait, in what order.

#include "guitesting/ReconcileTestSupport.h"
#include "accounting/reconcile/ReconciliationData.h"
#include "accounting/reconcile/ReconciliationPage.h"
#include "accounting/reconcile/ReconciliationSetup.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/books/ReconciliationStore.h>
#include <store/documents/LibraryRowStore.h>

#include <gtest/gtest.h>

namespace qor {
namespace {

// Blank text is a valid zero, while nullopt means the text could not be read. A comma before three
// digits groups thousands, so "1,234" is 1234.00, but in "12,5" it is the decimal sign. A point is
// not read as grouping in "12.345", which is refused for USD.
TEST(ReconcileFormTest, BalancesReadAsSignedAmountsAndBlankAsZero) {
    test::app();
    struct Case {
        const char* code;
        QString text;
        std::optional<std::int64_t> cents;
    };
    const std::vector<Case> cases = {
        {"USD", "", 0},
        {"USD", " \t ", 0},
        {"USD", "1234.56", 123456},
        {"USD", "-1,234.56", -123456},
        {"USD", "(1,234.56)", -123456},
        {"USD", "1.234,56", 123456},
        {"USD", "12,5", 1250},
        {"USD", "1,234", 123400},
        {"USD", "$ 2,400.00", 240000},
        {"USD", "\t-0.01 ", -1},
        {"USD", "abc", std::nullopt},
        {"USD", "12.345", std::nullopt},
        {"USD", "1\n", 100},
        {"JPY", "1,234", 123400},
        {"KWD", "1,234", 1234000},
        {"KWD", "12,5", 12500},
    };
    for (const Case& c : cases) {
        // The currency is cached for the whole process and sets the scale, so it must be in place
        // before the text is read. "12,5" gives 1250 in USD but 12500 in KWD, which counts
        // thousandths; JPY is still held in hundredths, so 1,234 gives 123400.
        HomeCurrency::setCachedCode(std::string(c.code));
        EXPECT_EQ(balanceCents(c.text), c.cents) << c.code << " \"" << c.text.toStdString() << "\"";
    }
    // Clears the shared code so that later tests do not inherit the last case's currency.
    HomeCurrency::setCachedCode(std::nullopt);
}

TEST(ReconcileFormTest, TheProblemIsTheFirstThatApplies) {
    test::app();
    HomeCurrency::setCachedCode(std::string("USD"));
    const QString unposted = QStringLiteral(
        "This statement\u2019s account joins the books once its transactions are categorized and posted. Categorize "
        "them on Transactions and press Post to Books, or choose an account.");
    const QString amounts = QStringLiteral("Balances are amounts, such as 1,234.56.");
    struct Case {
        std::optional<std::int64_t> account;
        bool fromUnposted;
        QString beginning;
        QString ending;
        std::optional<QString> problem;
    };
    // The first two rows have unreadable balances as well, yet the account problem is named, so
    // the account is checked before the amounts. The third row shows that choosing an account
    // settles the unposted problem even with the flag still set. Blank balances pass, since they
    // read as zero.
    const std::vector<Case> cases = {
        {std::nullopt, true, "abc", "abc", unposted},
        {std::nullopt, false, "abc", "", QStringLiteral("Choose an account.")},
        {7, true, "", "", std::nullopt},
        {7, false, "", "", std::nullopt},
        {7, false, "-1,234.56", "12,5", std::nullopt},
        {7, false, "letters", "0", amounts},
        {7, false, "0", "1.2.3", amounts},
    };
    for (const Case& c : cases) {
        // Each case starts from a new form, so no value carries over from the row before. The date
        // plays no part in the expected problem.
        ReconcileForm form = ReconcileForm::manual(QDate(2026, 2, 10));
        form.account = c.account;
        form.unposted = c.fromUnposted;
        form.beginning = c.beginning;
        form.ending = c.ending;
        EXPECT_EQ(form.problem(), c.problem) << c.beginning.toStdString() << " / " << c.ending.toStdString();
    }
    // A manual form covers the whole month of the day it is given. February 2024 is in a leap
    // year, so the end has to be worked out as the 29th.
    const ReconcileForm manual = ReconcileForm::manual(QDate(2024, 2, 10));
    EXPECT_EQ(manual.periodStart, QDate(2024, 2, 1));
    EXPECT_EQ(manual.statementDate, QDate(2024, 2, 29));
    HomeCurrency::setCachedCode(std::nullopt);
}

TEST(ReconcileFormTest, APeriodFillsEveryValue) {
    test::app();
    HomeCurrency::setCachedCode(std::string("USD"));
    LedgerAccount checking;
    checking.id = 1;
    checking.name = "Checking";
    LedgerAccount card;
    card.id = 2;
    card.name = "Card";
    // Only this account is a liability, and the form filled for it below comes out as a card.
    card.type = AccountType::liability;
    const std::vector<LedgerAccount> accounts = {checking, card};
    // Two months after the period, so a date wrongly taken from today would stand out as May
    // instead of March.
    const QDate today(2026, 5, 20);
    const ReconcileForm filled =
        ReconcileForm::fromPeriod({9, "Card", "2026-03-01", "2026-03-31", -5000, 120034}, 2, accounts, today);
    EXPECT_TRUE(filled.card);
    EXPECT_EQ(filled.account, 2);
    EXPECT_FALSE(filled.unposted);
    EXPECT_EQ(filled.statement, 9);
    EXPECT_EQ(filled.periodStart, QDate(2026, 3, 1));
    EXPECT_EQ(filled.statementDate, QDate(2026, 3, 31));
    // Cents become plain text without grouping: -5000 gives -50.00 and 120034 gives 1200.34.
    EXPECT_EQ(filled.beginning, QStringLiteral("-50.00"));
    EXPECT_EQ(filled.ending, QStringLiteral("1200.34"));

    // A period with no account, start or balances, and an end that is not written year first like
    // the others. The start then comes from today, May 1, and not from the March in that text.
    const ReconcileForm unposted = ReconcileForm::fromPeriod({10, "Bank", "", "31.03.2026", std::nullopt, std::nullopt},
                                                             std::nullopt, accounts, today);
    EXPECT_FALSE(unposted.card);
    EXPECT_TRUE(unposted.unposted);
    EXPECT_EQ(unposted.statement, 10);
    EXPECT_EQ(unposted.periodStart, QDate(2026, 5, 1)) << "no start keeps the month's first day";
    // An unknown balance stays blank and is not written as 0.00, so the form does not claim an
    // amount the statement never gave.
    EXPECT_EQ(unposted.beginning, QString());
    EXPECT_EQ(unposted.ending, QString());
    HomeCurrency::setCachedCode(std::nullopt);
}

// The period start follows a new statement date to the start of the month it closes, unless the
// person or the statement chose one that still lies on or before it.
TEST(ReconcileFormTest, ThePeriodStartFollowsTheStatementDate) {
    struct Case {
        QDate start;
        bool chosen;
        QDate statementDate;
        QDate expected;
    };
    // Where no start was chosen, the expected one is the day after the statement date, one month
    // back: March 15 gives March 16 and so February 16, and February 28 gives March 1 and so
    // February 1. A chosen start is kept even on the statement date itself, but February 15 lies
    // after January 31 and gives way to January 1.
    const std::vector<Case> cases = {
        {QDate(2026, 12, 1), false, QDate(2026, 3, 31), QDate(2026, 3, 1)},
        {QDate(2026, 12, 1), false, QDate(2026, 2, 28), QDate(2026, 2, 1)},
        {QDate(2026, 12, 1), false, QDate(2026, 3, 15), QDate(2026, 2, 16)},
        {QDate(2026, 12, 1), false, QDate(2027, 1, 31), QDate(2027, 1, 1)},
        {QDate(2026, 2, 15), true, QDate(2026, 4, 30), QDate(2026, 2, 15)},
        {QDate(2026, 2, 15), true, QDate(2026, 2, 15), QDate(2026, 2, 15)},
        {QDate(2026, 2, 15), true, QDate(2026, 1, 31), QDate(2026, 1, 1)},
    };
    for (const Case& c : cases) {
        ReconcileForm form = ReconcileForm::manual(QDate(2026, 12, 28));
        form.periodStart = c.start;
        form.periodStartChosen = c.chosen;
        // Has to come last: the outcome depends on the start and the chosen flag set just above.
        form.setStatementDate(c.statementDate);
        EXPECT_EQ(form.statementDate, c.statementDate);
        EXPECT_EQ(form.periodStart, c.expected)
            << c.start.toString(Qt::ISODate).toStdString() << (c.chosen ? " chosen, " : ", ")
            << c.statementDate.toString(Qt::ISODate).toStdString();
    }
}

class StatementPeriodsTest : public test::ReconcileTest {};

TEST_F(StatementPeriodsTest, SavedHomeCurrencyStatementsWaitOldestEndFirst) {
    const std::int64_t april = addStatement("April.pdf", "bank_statement", "2026-04-01", "2026-04-30", 1000, 2000);
    // Has no start and no balances, yet it still waits: of a period's dates, only the end is
    // required.
    const std::int64_t marchA = addStatement("March A.pdf", "card_statement", std::nullopt, "2026-03-31", {}, {});
    const std::int64_t marchB = addStatement("March B.pdf", "bank_statement", "2026-03-01", "2026-03-31", 0, 0);
    addStatement("No end.pdf", "bank_statement", "2026-02-01", std::nullopt, 0, 0);
    addStatement("Receipt.pdf", "receipt", "2026-02-01", "2026-02-28", 0, 0);
    // Ends before all the others, so it would head the list if its currency were ignored. It is
    // saved like the rest and then switched to EUR in the database.
    const std::int64_t euro = addStatement("Euro.pdf", "bank_statement", "2026-01-01", "2026-01-31", 0, 0);
    store->database().withConnection(
        [&](const SQLConnection& c) { c.execute("UPDATE cards SET currency = 'EUR' WHERE document_id = ?1", {euro}); });

    std::vector<std::int64_t> order;
    for (const ReconciliationPeriod& period : ReconciliationPeriod::statementPeriods(*store))
        order.push_back(period.id);
    std::vector<std::int64_t> rowsOrder;
    // The order expected for the two equal ends is read from the library itself and not assumed
    // from the order they were added in.
    for (const LibraryRow& row : store->rows().libraryRows())
        if (row.id == marchA || row.id == marchB) rowsOrder.push_back(row.id);
    // Fatal on purpose, since the lines below reach for the first two elements and the third. Of
    // the six documents, the one without an end, the receipt and the euro statement drop out.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(std::vector<std::int64_t>(order.begin(), order.begin() + 2), rowsOrder)
        << "equal ends keep the library's order";
    EXPECT_EQ(order[2], april);

    const auto periods = ReconciliationPeriod::statementPeriods(*store);
    const auto noStart = std::find_if(periods.begin(), periods.end(), [&](const auto& p) { return p.id == marchA; });
    // A missing start turns into an empty string, while a missing opening balance stays nullopt
    // and so differs from a real zero.
    EXPECT_EQ(noStart->start, QString());
    EXPECT_EQ(noStart->account, QStringLiteral("Acme Bank \u2022\u20221234"));
    EXPECT_EQ(noStart->openingCents, std::nullopt);
}

TEST_F(StatementPeriodsTest, AReconciledAccountStopsItsPeriodsThroughItsDate) {
    const std::int64_t checking = byCode["1000"];
    addStatement("March.pdf", "bank_statement", "2026-03-01", "2026-03-31", 0, 0);
    addStatement("April.pdf", "bank_statement", "2026-04-01", "2026-04-30", 0, 0);
    EXPECT_EQ(ReconciliationData::load(*store).periods.size(), 2u) << "a statement without an account always waits";

    // One open reconciliation empties the whole list, even though it is for another account than
    // the statements'. Beginning and ending are both 0, so it can be finished below without a
    // tick.
    const std::int64_t first = store->reconciling().startReconciliation(checking, "2026-03-01", "2026-03-31", 0, 0);
    EXPECT_TRUE(ReconciliationData::load(*store).periods.empty()) << "nothing waits while one is open";
    store->reconciling().finishReconciliation(first);
    // The data is loaded afresh after each change to the store, since an earlier load is only a
    // picture of that moment.
    const ReconciliationData data = ReconciliationData::load(*store);
    EXPECT_EQ(data.periods.size(), 2u) << "the statements' account is not the one reconciled";
    EXPECT_EQ(data.history.size(), 1u);
    EXPECT_TRUE(data.canReopen(data.history[0]));
}

} // namespace
} // namespace qor
