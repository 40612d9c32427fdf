// The account row's rules: due summaries by day, balance texts in two- and three-decimal
// currencies, and the kinds' names and symbols.
#include "accountspage/AccountDue.h"
#include "accountspage/CalendarAccountRow.h"
#include "accountspage/tests/AccountsTestSupport.h"

namespace qor::test {
namespace {

// Walks the edges of the day bands, counted from the fixed now: before today is overdue, 0 to 7
// days is soon, 8 to 30 is later, and 31 gives no summary. With several events the earliest day
// wins, so 12 and 3 days give "Due in 3 days".
TEST(AccountDueSummary, ByDays) {
    struct Case {
        std::vector<CalendarEvent> events;
        AccountDue due;
    };
    // The first two rows expect an untouched AccountDue: for no events, and for due dates that do
    // not name a full day. Such a date is also passed over when it stands beside a usable one, as
    // in the last row.
    const Case cases[] = {
        {{}, {}},
        {{dueIn(QStringLiteral("")), dueIn(QStringLiteral("2025-06")), dueIn(QStringLiteral("soon"))}, {}},
        {{dueInDays(-1, "card_statement")}, {AccountDueTone::overdue, QStringLiteral("Overdue: Payment Due")}},
        {{dueInDays(0)}, {AccountDueTone::soon, QStringLiteral("Due today: Bill Due")}},
        {{dueInDays(1, "invoice")}, {AccountDueTone::soon, QStringLiteral("Due in 1 day: Invoice Due")}},
        {{dueInDays(7)}, {AccountDueTone::soon, QStringLiteral("Due in 7 days: Bill Due")}},
        {{dueInDays(8)}, {AccountDueTone::later, QStringLiteral("Due in 8 days: Bill Due")}},
        {{dueInDays(30)}, {AccountDueTone::later, QStringLiteral("Due in 30 days: Bill Due")}},
        {{dueInDays(31)}, {}},
        {{dueInDays(12), dueInDays(3, "invoice")},
         {AccountDueTone::soon, QStringLiteral("Due in 3 days: Invoice Due")}},
        {{dueInDays(0), dueInDays(-4, "invoice")}, {AccountDueTone::overdue, QStringLiteral("Overdue: Invoice Due")}},
        // Two on one day: the first in the list names it.
        {{dueIn(QStringLiteral("bad")), dueInDays(2, "invoice"), dueInDays(2, "card_statement")},
         {AccountDueTone::soon, QStringLiteral("Due in 2 days: Invoice Due")}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const AccountDue due = accountDueSummary(cases[i].events, now);
        EXPECT_EQ(due.tone, cases[i].due.tone) << i;
        EXPECT_EQ(due.text, cases[i].due.text) << i;
        // The tone's numeric value doubles as the attention level, so reordering the tones changes
        // what accountAttention must return.
        EXPECT_EQ(accountAttention(cases[i].events, now).level, static_cast<int>(cases[i].due.tone)) << i;
    }
}

// The same digits mean different amounts by currency: 1234567 is 1,234.567 in dinars, where two
// decimals would make it 12,345.67. The yen row shows no decimals, yet 150000 still reads as
// 1,500.
TEST_F(HomeDollars, BalanceTextsInTwoAndThreeDecimalCurrencies) {
    CalendarAccount a = account("Maple Bank");
    struct Case {
        std::optional<std::string> currency, home;
        std::int64_t cents;
        QString amount;
    };
    // The minor units are read at the account's own scale: a dinar balance is never ten times off.
    const Case cases[] = {
        {"USD", "USD", 123456, QStringLiteral("$1,234.56")},
        {"KWD", "USD", 1234567, QStringLiteral("KWD\u00A01,234.567")},
        {"EUR", "KWD", 123456, QStringLiteral("\u20AC1,234.56")},
        {std::nullopt, "KWD", 1234567, QStringLiteral("KWD\u00A01,234.567")},
        {std::nullopt, "USD", -5, QStringLiteral("-$0.05")},
        {"JPY", "USD", 150000, QStringLiteral("\u00A51,500")},
    };
    for (const Case& c : cases) {
        // Set for each row, because an account without a currency of its own is shown in the home
        // currency.
        HomeCurrency::setCachedCode(c.home);
        a.currency = c.currency;
        // Without a date the text starts with "Balance: "; the dated forms are checked after the
        // loop.
        a.balanceDate.reset();
        EXPECT_EQ(accountBalanceText(a, c.cents, now, QStringLiteral("en_US")), QStringLiteral("Balance: ") + c.amount)
            << c.currency.value_or("home");
    }
    // Fixes both currencies again, so that the dated texts do not depend on the loop's last row.
    HomeCurrency::setCachedCode(std::string("USD"));
    a.currency = "USD";
    a.balanceDate = "2025-03-04";
    EXPECT_TRUE(accountBalanceText(a, 100, now, QStringLiteral("en_US")).startsWith(QStringLiteral("Balance on Mar")));
    EXPECT_TRUE(accountBalanceText(a, 100, now, QStringLiteral("en_US")).endsWith(QStringLiteral(": $1.00")));
    // A year other than that of now, 2025, has to appear in the text.
    a.balanceDate = "2024-03-04";
    EXPECT_TRUE(accountBalanceText(a, 100, now, QStringLiteral("en_US")).contains(QStringLiteral("2024")));
    // A date that cannot be read as a day is shown just as it was written.
    a.balanceDate = "end of March";
    EXPECT_EQ(accountBalanceText(a, 100, now, QStringLiteral("en_US")),
              QStringLiteral("Balance on end of March: $1.00"));
}

TEST(AccountKinds, LabelsAndSymbols) {
    EXPECT_EQ(calendarAccountTypeLabel(QStringLiteral("credit_card")), QStringLiteral("Credit Card"));
    // A type without a label of its own comes back unchanged, although the same type does have a
    // symbol.
    EXPECT_EQ(calendarAccountTypeLabel(QStringLiteral("subscription")), QStringLiteral("subscription"));
    EXPECT_EQ(calendarAccountTypeSymbol(QStringLiteral("subscription")), QStringLiteral("repeat"));
    EXPECT_EQ(calendarAccountTypeSymbol(QStringLiteral("other")), QStringLiteral("questionmark.circle"));
    // The count includes the "All Types" entry at the front, so adding a type means changing this
    // number.
    EXPECT_EQ(calendarAccountTypes().size(), 11u);
    EXPECT_EQ(calendarAccountTypes().front().second, QStringLiteral("All Types"));
}

} // namespace
} // namespace qor::test
