// The ledger page kit: money and day texts, equal-width digits, the pager, table widths, the sort
// of ledger rows, and a kit table worked with mouse and keys.

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appcore/LibraryChanges.h"
#include "accounting/ledgerkit/BuiltInTurns.h"
#include "accounting/ledgerkit/LedgerClassPicker.h"
#include "accounting/ledgerkit/LedgerDateEdit.h"
#include "accounting/ledgerkit/LedgerRowsLoader.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "appcore/UserMessage.h"
#include "accounting/ledgerkit/LedgerFilters.h"
#include "accounting/ledgerkit/LedgerNote.h"
#include "accounting/ledgerkit/LedgerPager.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "appcore/LedgerText.h"
#include "accounting/dashboard/LedgerChartText.h"
#include "accounting/register/TransactionRow.h"
#include "helpers/InfoText.h"
#include "accounting/ledgerkit/LedgerTitle.h"
#include "controls/PageBody.h"
#include "guitesting/TestSupport.h"
#include "theme/Theme.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/books/BookRecordStore.h>

#include <QAccessible>
#include <QApplication>
#include <QDateEdit>
#include <QLocale>
#include <QMenu>
#include <QDir>
#include <QMessageBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unicode/timezone.h>

namespace qor {
namespace {

// Holds the kit's pure functions to tables of inputs and expected results, then puts real widgets
// into small hosts and works them with keys, clicks and resizes. LedgerTableTest gives its tests a
// table of 120 rows inside a host that records the keys the table lets through, which tells a key
// taken from a key passed on. LedgerRowsLoaderTest opens a store through AppTasks and waits for
// signals or conditions, because loads and writes answer later through the event loop. Qt's
// default locale and the appearance are shared by the process, so tests that change them put them
// back.
TEST(LedgerText, MoneyInTheHomeCurrencyWithItsOwnDecimalsOrWholeUnits) {
    struct Case {
        std::int64_t cents;
        bool whole;
        const char* currency;
        const char* locale;
        const char* expected;
    };
    // For USD, EUR, CHF and JPY the number counts hundredths: 123450 is 1,234.50 yen and shows as
    // 1,235, as the yen has no decimals. BHD counts thousandths, so 1234567 is 1,234.567. Halves
    // round away from zero: 250 gives $3 and -250 gives -$3, where rounding to even would give 2.
    const std::vector<Case> cases = {
        {123456, false, "USD", "en_US", "$1,234.56"},
        {123456, true, "USD", "en_US", "$1,235"},
        {-123450, true, "USD", "en_US", "-$1,235"},
        {150, true, "USD", "en_US", "$2"},
        {250, true, "USD", "en_US", "$3"},
        {-250, true, "USD", "en_US", "-$3"},
        {0, false, "USD", "en_US", "$0.00"},
        {123456, false, "EUR", "de_DE", "1.234,56\u00A0\u20AC"},
        {123450, false, "JPY", "en_US", "\u00A51,235"},
        {1234567, false, "BHD", "en_US", "BHD\u00A01,234.567"},
        {1234500, true, "BHD", "en_US", "BHD\u00A01,235"},
        // The plain C and POSIX locales name no way of writing money: en_US's, not ICU's root "$ 119.00".
        {11900, false, "USD", "C", "$119.00"},
        {-123456789, false, "USD", "C", "-$1,234,567.89"},
        {123456789, true, "USD", "POSIX", "$1,234,568"},
        {11900, false, "USD", "", "$119.00"},
        {-123456789, false, "USD", "en_US", "-$1,234,567.89"},
        {-123456789, false, "EUR", "de_DE", "-1.234.567,89\u00A0\u20AC"},
        {-123456789, false, "CHF", "fr_CH", "-1\u202F234\u202F567.89\u00A0CHF"},
        {123456789, true, "USD", "fr_CH", "1\u202F234\u202F568\u00A0$US"},
    };
    // The expected texts hold no-break spaces (U+00A0) and narrow ones (U+202F); an ordinary space
    // in their place looks the same in an editor but fails the comparison.
    for (const Case& c : cases)
        EXPECT_EQ(ledgerMoneyText(c.cents, c.whole, c.currency, c.locale), QString::fromUtf8(c.expected))
            << c.cents << " " << c.currency << " " << c.locale;
}

// The pages write money through the overloads that read the system locale; under the plain C
// locale the tests run in, each of them writes en_US's "$119.00", never ICU root's "$ 119.00".
TEST(LedgerText, EveryMoneyTextUnderTheSystemCLocaleReadsAsEnUS) {
    ASSERT_EQ(QLocale::system().name(), QStringLiteral("C")) << "the test's environment sets LANG=C.UTF-8";
    // The overloads tried here take no currency, so the home currency has to be set beforehand.
    HomeCurrency::setCachedCode("USD");
    LedgerTransaction spent;
    spent.cents = 11900;
    // The compact chart texts take whole units and not cents: 119 is $119 and 12345 is $12.3K. The
    // register's row writes its positive 11900 with a minus sign.
    const std::vector<std::pair<const char*, QString>> texts = {
        {"the ledger's money", ledgerMoneyText(11900, false)},
        {"the ledger's whole units", ledgerMoneyText(123456789, true)},
        {"the register's row", TransactionRow::amountText(spent)},
        {"the info pane's money", InfoText::money(11900, std::nullopt)},
        {"a chart's compact money", compactMoneyText(119)},
        {"a chart's compact thousands", compactMoneyText(12345)},
    };
    // Matched to the texts above by position, so an entry added to one list needs its partner at
    // the same place in the other.
    const std::vector<QString> expected = {"$119.00", "$1,234,568", "-$119.00", "$119.00", "$119", "$12.3K"};
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].second, expected[i]) << texts[i].first;
}

// The day shown is the day stored, in the zone of the islands that see a day first and in the one
// that sees it last.
TEST(LedgerText, StoredDaysReadTheSameInFarApartTimeZones) {
    for (const char* zone : {"Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        // ICU takes ownership of the zone and uses it for the whole process. The two zones lie 25
        // hours apart, at UTC+14 and UTC-11: a day turned into midnight UTC and written in local
        // time would read Mar 4 in Pago Pago.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
        EXPECT_EQ(payablesDisplayDate(QStringLiteral("2026-03-05"), "en_US"), "Mar 5, 2026") << zone;
        EXPECT_EQ(payablesDisplayDate(QStringLiteral("2026-12-31"), "en_US"), "Dec 31, 2026") << zone;
        EXPECT_EQ(payablesDisplayDate(QStringLiteral("2026-03-05"), "de_DE"), "5. M\u00E4rz 2026") << zone;
    }
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
    // 2026-02-30 has the right form but is no day of the calendar, so checking the form is not
    // enough. An unreadable day and an absent one both show as a dash.
    for (const char* bad : {"", "2026-02-30", "2026-13-01", "March 5, 2026", "2026-3-5x", "\xEF\xBC\x92\xEF\xBC\x90"})
        EXPECT_EQ(payablesDisplayDate(QString::fromUtf8(bad), "en_US"), "\u2014") << bad;
    EXPECT_EQ(payablesDisplayDate(std::nullopt, "en_US"), "\u2014");
}

TEST(LedgerText, EveryDigitTakesTheSameWidth) {
    test::app();
    const QFont font = appBodyFont();
    const QStringList column = {"$1,111.11", "$8,888.88", "$4,040.07", "-$1,000.00", "-$9,999.99"};
    // The premise of the test: if the font's own figures were equally wide, the comparisons below
    // would hold without any work by tabularWidth().
    EXPECT_NE(QFontMetrics(font).horizontalAdvance("1111"), QFontMetrics(font).horizontalAdvance("8888"))
        << "the face's own figures differ, which is why they are placed one by one";
    // Texts are compared with others of the same signs and the same number of digits, since a
    // minus sign adds a width of its own.
    EXPECT_EQ(tabularWidth(font, column[0]), tabularWidth(font, column[1]));
    EXPECT_EQ(tabularWidth(font, column[0]), tabularWidth(font, column[2]));
    EXPECT_EQ(tabularWidth(font, column[3]), tabularWidth(font, column[4]));
}

TEST(LedgerPager, RangeTextsAndButtons) {
    test::app();
    struct Case {
        int page, total;
        const char* text;
        bool previous, next;
    };
    // Pages count from 0. With 50 rows a page, page 2 of 120 begins at 2 * 50 + 1 = 101 and ends
    // at the total, 120, not at 150. A last page that is exactly full, 51 to 100 of 100, offers no
    // next page, while a total of 51 still does.
    const std::vector<Case> cases = {
        {0, 120, "Showing 1\u201350 of 120", false, true},
        {2, 120, "Showing 101\u2013120 of 120", true, false},
        {1, 100, "Showing 51\u2013100 of 100", true, false},
        {0, 51, "Showing 1\u201350 of 51", false, true},
        {19999, 1000000, "Showing 999,951\u20131,000,000 of 1,000,000", true, false},
    };
    // A default-made QLocale copies the current default, which is put back at the end so that
    // later tests do not write their numbers the en_US way by accident.
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    for (const Case& c : cases) {
        LedgerPager pager(50, c.total);
        pager.setPage(c.page);
        EXPECT_EQ(pager.rangeText(), QString::fromUtf8(c.text));
        EXPECT_EQ(pager.previousButton()->isEnabled(), c.previous) << c.text;
        EXPECT_EQ(pager.nextButton()->isEnabled(), c.next) << c.text;
    }
    QLocale::setDefault(before);
}

TEST(LedgerPager, APageChangeScrollsTheBodyToItsTopAndIsAnnounced) {
    test::app();
    PageBody body(1280, 16, true);
    auto* spacer = new QWidget;
    spacer->setMinimumHeight(3000);
    body.addSection(spacer);
    auto* pager = new LedgerPager(50, 120);
    body.addSection(pager);
    body.resize(800, 600);
    body.show();
    auto* scroll = body.findChild<QScrollArea*>();
    // The spacer is 3000 high in a body of 600, so 2000 lies within the scroll bar's range and the
    // 0 found later comes from the page change.
    scroll->verticalScrollBar()->setValue(2000);
    QSignalSpy changed(pager, &LedgerPager::pageChanged);
    pager->nextButton()->click();
    EXPECT_EQ(pager->page(), 1);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    // The spoken text says "to" where the shown one has a dash.
    EXPECT_EQ(lastAnnouncement(), "Showing 51 to 100 of 120");
    pager->setPage(2);
    EXPECT_EQ(lastAnnouncement(), "Showing 101 to 120 of 120") << "a change by the page itself too";
    // One signal for the click and one for setPage(): both ways of turning a page report it once.
    EXPECT_EQ(changed.count(), 2);
}

TEST(LedgerDateTyping, TheLocalesShortFormWithTwoOrFourDigitYears) {
    struct Case {
        const char* locale;
        const char* typed;
        std::optional<QDate> day;
    };
    const QDate march5(2026, 3, 5);
    // Two-digit years land in this century, so 1/2/05 is in 2005, while years of one or three
    // digits are refused. The locale decides the order: 5/3/26 is March 5 in en_GB, and 13/5/26 is
    // not turned round to fit en_US. The ISO form and names of months are read as well. 2/29/28 is
    // a leap day; 2/30/26 is no day at all.
    const Case cases[] = {
        {"en_US", "3/5/26", march5},
        {"en_US", "3/5/2026", march5},
        {"en_US", " 03/05/2026 ", march5},
        {"en_US", "1/2/05", QDate(2005, 1, 2)},
        {"en_US", "2/29/28", QDate(2028, 2, 29)},
        {"en_GB", "5/3/26", march5},
        {"de_DE", "5.3.26", march5},
        {"de_DE", "05.03.2026", march5},
        {"ja_JP", "2026/03/05", march5},
        {"en_US", "2026-03-05", march5},
        {"en_US", "Mar 5, 2026", march5},
        {"en_GB", "5 March 2026", march5},
        {"en_US", "2/30/26", std::nullopt},
        {"en_US", "3/5/2", std::nullopt},
        {"en_US", "3/5/202", std::nullopt},
        {"en_US", "13/5/26", std::nullopt},
        {"en_US", "", std::nullopt},
        {"en_US", "soon", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LedgerDateEdit::typedDate(QString::fromUtf8(c.typed), QLocale(QString::fromLatin1(c.locale))), c.day)
            << c.locale << " " << c.typed;
    // The pattern writes the year with four digits although the short form of en_US has two, so
    // the field shows which century it took.
    EXPECT_EQ(LedgerDateEdit::shortPattern(QLocale(QStringLiteral("en_US"))), "M/d/yyyy");
    EXPECT_EQ(LedgerDateEdit::shortPattern(QLocale(QStringLiteral("de_DE"))), "dd.MM.yyyy");
}

TEST(LedgerDateTyping, ADateTypedIntoTheFieldIsTakenOnReturnAndAnUnreadableOneGivesWay) {
    test::app();
    const QLocale before;
    // Set before the field is made, so that whatever it reads from the locale while being built is
    // already en_US.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new PayablesDateField(QStringLiteral("Date"), 176);
    auto* after = new QLineEdit;
    layout->addWidget(field);
    layout->addWidget(after);
    field->setDate(QDate(2025, 12, 1));
    window.show();
    QApplication::setActiveWindow(&window);
    QDateEdit* edit = field->field();
    EXPECT_EQ(edit->text(), "12/1/2025");
    QSignalSpy changed(field, &PayablesDateField::dateChanged);
    // Selecting the whole text first makes the typed date replace the old one instead of being put
    // into one of its parts. The closing key decides how the entry is finished.
    const auto type = [&](const QString& text, Qt::Key end) {
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, end);
    };
    type(QStringLiteral("3/5/26"), Qt::Key_Return);
    EXPECT_EQ(field->date(), QDate(2026, 3, 5));
    EXPECT_EQ(edit->text(), "3/5/2026");
    EXPECT_EQ(changed.count(), 1) << "one change for the whole date, none per key";

    // Leaving by Tab takes the typed date just as Return does, and the focus still moves on.
    type(QStringLiteral("12/31/2027"), Qt::Key_Tab);
    EXPECT_EQ(field->date(), QDate(2027, 12, 31));
    EXPECT_TRUE(after->hasFocus()) << "Tab leaves the field";

    // December has no 32nd, so the field goes back to the last good date, both in its value and in
    // its text.
    type(QStringLiteral("12/32/27"), Qt::Key_Tab);
    EXPECT_EQ(field->date(), QDate(2027, 12, 31));
    EXPECT_EQ(edit->text(), "12/31/2027");

    // The arrows step the part under the cursor: here the day.
    edit->setFocus(Qt::TabFocusReason);
    // In 12/31/2027 position 4 lies between the 3 and the 1 of the day, so Down gives the 30th; in
    // another part it would step the month or the year.
    edit->findChild<QLineEdit*>()->setCursorPosition(4);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(field->date(), QDate(2027, 12, 30));
    QLocale::setDefault(before);
}

TEST(PopupSelectMenu, AnAmpersandInAnOptionIsShownAndSpokenAsWritten) {
    test::app();
    // In a QMenu a single ampersand marks a shortcut letter and a doubled one shows as one. Passed
    // on as they are, these titles would lose the sign in AT&T and show one of the two before Co.
    PopupSelect select(QStringLiteral("Account"), std::nullopt,
                       {{QStringLiteral("1"), QStringLiteral("6100 \u00B7 Meals & Entertainment")},
                        {QStringLiteral("2"), QStringLiteral("2100 \u00B7 AT&T && Co")}},
                       QStringLiteral("1"), 280, 40);
    EXPECT_FALSE(select.findChild<QMenu*>()) << "the menu is made before anyone opens it";
    // Asking for the options makes the menu, so the check that there is none yet has to come
    // before this line.
    QMenu* menu = select.options();
    ASSERT_TRUE(menu);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(menu);
    ASSERT_TRUE(spoken);
    ASSERT_EQ(spoken->childCount(), 2);
    EXPECT_EQ(spoken->child(0)->text(QAccessible::Name), "6100 \u00B7 Meals & Entertainment");
    EXPECT_EQ(spoken->child(1)->text(QAccessible::Name), "2100 \u00B7 AT&T && Co");
    EXPECT_EQ(select.accessibleName(), "Account: 6100 \u00B7 Meals & Entertainment");
}

TEST(LedgerTableWidths, MinimumWidthCountsEachFlexibleColumnAs168) {
    using W = std::vector<std::optional<int>>;
    // A column without a value is a flexible one. With no flexible column there is no minimum to
    // speak of; with one between 120 and 90 it is 120 + 168 + 90 = 378.
    EXPECT_EQ(LedgerTable::minimumWidth(W{}), std::nullopt);
    EXPECT_EQ(LedgerTable::minimumWidth(W{120, 90}), std::nullopt);
    EXPECT_EQ(LedgerTable::minimumWidth(W{120, std::nullopt, 90}), 378);
    EXPECT_EQ(LedgerTable::minimumWidth(W{std::nullopt, std::nullopt}), 336);
    EXPECT_EQ(LedgerTable::minimumWidth(W{std::nullopt}), 168);
}

// Flexible columns share the room: those that ask take it in column order, each later one keeping
// 96 pixels, and the rest goes to those that did not ask, or to all.
TEST(LedgerTableWidths, FlexibleColumnsTakeWhatTheyAskInOrder) {
    using W = std::vector<std::optional<int>>;
    struct Case {
        int room;
        W wants;
        std::vector<int> widths;
    };
    // With 350 to share and wants of 400 and 500, the first gets 350 - 96 = 254 and the second its
    // 96. Wants of 120 and 100 leave 130, which both share as 65 each. In the case of 300, the
    // first takes 50, the second 300 - 50 - 96 = 154. A negative room gives widths of 0, not
    // negative ones.
    for (const Case& c : {Case{350, W{std::nullopt, std::nullopt}, {175, 175}}, Case{350, W{230, 150}, {230, 120}},
                          Case{350, W{230, std::nullopt}, {230, 120}}, Case{350, W{120, 100}, {185, 165}},
                          Case{350, W{400, 500}, {254, 96}}, Case{300, W{50, 400, 400}, {50, 154, 96}},
                          Case{-20, W{100, std::nullopt}, {0, 0}}}) {
        EXPECT_EQ(LedgerTable::flexibleWidths(c.room, c.wants), c.widths) << c.room;
    }
}

// Narrower than its minimum, a table's fixed columns give up their room first, each in proportion
// to what it can give down to its narrowest, then its flexible ones down to theirs; below the sum
// of the narrowest widths the columns keep those and the table scrolls.
TEST(LedgerTableWidths, ColumnsGiveWayToTheirNarrowestFixedOnesFirst) {
    using W = std::vector<std::optional<int>>;
    struct Case {
        int room;
        W widths, narrowest;
        std::vector<int> shown;
    };
    // At their usual widths these columns take 100 + 168 + 50 = 318. The last has no narrowest
    // width in the cases below and so keeps its 50; with an empty list no column gives way.
    const W columns{100, std::nullopt, 50};
    // A room of 298 lacks 20, which the first column gives. At 218 it lacks 100: the first gives
    // its 40 and the flexible one the other 60. In the two-column cases the columns can give 40
    // and 20; a lack of 30 takes 20 and 10, and a lack of 29 takes 20 and 9, so the widths add up
    // to the room exactly in spite of rounding.
    for (const Case& c :
         {Case{400, columns, W{60, 100, std::nullopt}, {100, 168, 50}},
          Case{298, columns, W{60, 100, std::nullopt}, {80, 168, 50}},
          Case{218, columns, W{60, 100, std::nullopt}, {60, 108, 50}},
          Case{100, columns, W{60, 100, std::nullopt}, {60, 100, 50}}, Case{298, columns, W{}, {100, 168, 50}},
          Case{210, W{136, 104}, W{96, 84}, {116, 94}}, Case{211, W{136, 104}, W{96, 84}, {116, 95}}}) {
        EXPECT_EQ(LedgerTable::narrowedWidths(c.room, c.widths, c.narrowest), c.shown) << c.room;
    }
}

// Fixed columns give the flexible ones what they lack, each in proportion to its room beyond its
// content and never below it; a column without a content width keeps its width.
TEST(LedgerTableWidths, FixedColumnsGiveTheirRoomBeyondTheirContent) {
    using W = std::vector<std::optional<int>>;
    struct Case {
        int lack;
        std::vector<int> widths;
        W contents;
        std::vector<int> shown;
    };
    // The first three columns have 28, 52 and 30 beyond their content, 110 together. A lack of 55
    // is half of that, so they give 14, 26 and 15. A lack of 500 stops at the contents, and one of
    // 0 or less changes nothing. A column already narrower than its content, 100 against 120,
    // neither gives nor grows.
    for (const Case& c : {Case{0, {128, 132, 120}, W{100, 80, 90}, {128, 132, 120}},
                          Case{-30, {128, 132, 120}, W{100, 80, 90}, {128, 132, 120}},
                          Case{55, {128, 132, 120}, W{100, 80, 90}, {114, 106, 105}},
                          Case{500, {128, 132, 120}, W{100, 80, 90}, {100, 80, 90}},
                          Case{40, {128, 132, 120}, W{100, std::nullopt, 90}, {108, 132, 100}},
                          Case{10, {128, 132}, W{}, {128, 132}}, Case{10, {100, 100}, W{120, 90}, {100, 90}}}) {
        EXPECT_EQ(LedgerTable::givenWay(c.lack, c.widths, c.contents), c.shown) << c.lack;
    }
}

// The merchant is also written as the account, so these rows cannot show which of the two a sort
// by description reads.
LedgerTransaction txn(const char* id, std::optional<std::string> date, const char* merchant, std::int64_t cents,
                      CardTransaction::Kind kind = CardTransaction::Kind::purchase) {
    LedgerTransaction t;
    t.id = id;
    t.date = std::move(date);
    t.merchant = merchant;
    t.account = merchant;
    t.cents = cents;
    t.kind = kind;
    return t;
}

std::vector<std::string> ids(const std::vector<LedgerTransaction>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

TEST(LedgerSortRows, OrdersByTheClickedHeadAndKeepsTiesInPlace) {
    using K = CardTransaction::Kind;
    // The rows hold what a sort can stumble on: two without a date, two on the same day, two of
    // the same amount, names that differ only in case, and one refund among purchases.
    const std::vector<LedgerTransaction> rows = {
        txn("a", "2026-03-02", "zebra", 10000), txn("b", std::nullopt, "Apple", 500, K::refund),
        txn("c", "2026-03-01", "apple", 10000), txn("d", "2026-03-02", "apricot", 200),
        txn("e", std::nullopt, "Birne", 700)};
    using V = std::vector<std::string>;
    EXPECT_EQ(ids(LedgerSort::sorted(rows, std::nullopt)), (V{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(ids(LedgerSort::sorted(rows, LedgerSort{"Date", true})), (V{"b", "e", "c", "a", "d"}));
    // Turning the order round does not turn the ties round: a still comes before d and b before e.
    // Reversing the ascending list would give d, a, c, e, b.
    EXPECT_EQ(ids(LedgerSort::sorted(rows, LedgerSort{"Date", false})), (V{"a", "d", "c", "b", "e"}));
    // Case is ignored: by plain bytes Birne would come before apple.
    EXPECT_EQ(ids(LedgerSort::sorted(rows, LedgerSort{"Description", true})), (V{"b", "c", "d", "e", "a"}));
    // The cents are positive in each row and the kind gives the direction, so the order is that of
    // -10000, -10000, -700, -200 and the refund's +500.
    EXPECT_EQ(ids(LedgerSort::sorted(rows, LedgerSort{"Amount", true})), (V{"a", "c", "e", "d", "b"}))
        << "money in comes after money out";
    EXPECT_EQ(ids(LedgerSort::sorted(rows, LedgerSort{"Amount", false})), (V{"b", "d", "e", "a", "c"}));
    EXPECT_TRUE(LedgerSort::sorted({}, LedgerSort{"Date", true}).empty());

    // A second click on the same head turns the direction round; a click on another head starts
    // ascending, whatever the old direction was.
    EXPECT_EQ(LedgerSort::clicked(std::nullopt, "Date"), (LedgerSort{"Date", true}));
    EXPECT_EQ(LedgerSort::clicked(LedgerSort{"Date", true}, "Date"), (LedgerSort{"Date", false}));
    EXPECT_EQ(LedgerSort::clicked(LedgerSort{"Date", false}, "Amount"), (LedgerSort{"Amount", true}));
    EXPECT_EQ(LedgerSort::clicked(LedgerSort{"Nowhere", false}, "Date"), (LedgerSort{"Date", true}));
}

// Counts the keys that a child passes on.
class KeyWitness : public QWidget {
public:
    QList<int> keys;

protected:
    // Qt hands a key to the parent when the child ignores it, so a key listed here is one the
    // table did not take. QTest also sends the press of Control or Shift itself, which is left out
    // so that the list holds the real keys.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Control && event->key() != Qt::Key_Shift) keys << event->key();
    }
};

// The second value is a fixed width, and without one the column is flexible: Description and
// Account share what the other four, 562 together, leave over. The last column has no title, which
// the sort test relies on.
const std::vector<LedgerColumn> registerColumns = {
    {"Date", 114, std::nullopt, false},     {"Description", std::nullopt, 160, false},
    {"Account", std::nullopt, 116, false},  {"Amount", 124, std::nullopt, true},
    {"Category", 248, std::nullopt, false}, {"", 76, std::nullopt, false}};

class LedgerTableTest : public ::testing::Test {
protected:
    // The host is shown and active before a test begins, because setting the focus and moving by
    // keys depend on an active window.
    void SetUp() override {
        test::app();
        test::resetShellState();
        rows = new QStandardItemModel(0, 6, &host);
        for (int i = 0; i < 120; ++i) {
            QList<QStandardItem*> items;
            auto* date = new QStandardItem(payablesDisplayDate(QDate(2026, 1, 1).addDays(i).toString(Qt::ISODate)));
            // The id travels with the first item of a row. The cursor and the open action speak in
            // these ids, so they still name the same row when rows above it are removed.
            date->setData(QStringLiteral("row-%1").arg(i), LedgerTable::idRole);
            // Row 3 alone has a description long enough to wrap, which makes it taller than the
            // others, and its markup signs must show as plain text. Each seventh amount is
            // negative: row 7 holds -(7 * 1111 + 5) = -7782, written as -$77.82.
            items << date
                  << new QStandardItem(i == 3 ? QStringLiteral("<b>Caf\u00E9 M\u00FCller</b> & Co. \u2014 a very long "
                                                               "description that wraps onto a second line")
                                              : QStringLiteral("Corner Market #%1").arg(i))
                  << new QStandardItem(QStringLiteral("Visa \u2022\u20224242"))
                  << new QStandardItem(ledgerMoneyText((i % 7 == 0 ? -1 : 1) * (i * 1111 + 5), false, "USD", "en_US"))
                  << new QStandardItem(QStringLiteral("Groceries")) << new QStandardItem();
            rows->appendRow(items);
        }
        auto* layout = new QVBoxLayout(&host);
        // The page's search field takes the focus when the window opens.
        layout->addWidget(new QLineEdit(&host));
        table = new LedgerTable(registerColumns, true, &host);
        table->setModel(rows);
        table->setOpenAction([this](const QVariant& id) { opened << id.toString(); });
        layout->addWidget(table);
        host.resize(1100, 640);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(table, Qt::Key(k), mods); }
    QString cursor() const { return table->cursor().toString(); }
    // An x of 300 is past the Date column's 114 and falls into the description. The point is in
    // viewport coordinates, where the table's mouse events arrive.
    QPoint rowCentre(int row) const { return {300, table->rowViewportPosition(row) + table->rowHeight(row) / 2}; }
    void shoot(const QString& name) {
        const QByteArray folder = qgetenv("QOR_SHOTS");
        if (!folder.isEmpty()) host.grab().save(QDir(QString::fromUtf8(folder)).filePath(name + ".png"));
    }

    KeyWitness host;
    // The host owns the model and the table as their parent, so neither pointer is to be deleted
    // here.
    QStandardItemModel* rows;
    LedgerTable* table;
    QStringList opened;
};

TEST_F(LedgerTableTest, TabPutsTheCursorOnTheFirstRowAndAClickOnTheClickedOne) {
    EXPECT_FALSE(table->cursor().isValid());
    table->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(cursor(), "row-0");
    // Cursor and focus are both given up first, so that the click below has to bring the focus
    // back itself and shows where a focus by mouse puts the cursor.
    key(Qt::Key_Escape);
    table->clearFocus();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(2));
    EXPECT_EQ(cursor(), "row-2") << "a press puts the cursor where it lands, not on the first row";
    EXPECT_TRUE(table->hasFocus());
    shoot("kit-cursor-ring");
}

TEST_F(LedgerTableTest, ArrowsMoveWithoutWrappingAndEscapeClears) {
    table->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Up);
    EXPECT_EQ(cursor(), "row-0") << "no wrap at the top";
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(cursor(), "row-2");
    // Jumps to the last of the 120 rows, so that the next Down has nowhere to go.
    table->selectRow(QStringLiteral("row-119"));
    key(Qt::Key_Down);
    EXPECT_EQ(cursor(), "row-119") << "no wrap at the bottom";
    // The tolerance of 48 is the height of a row with one line of text.
    EXPECT_GE(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum() - 48)
        << "the cursor row is scrolled into view";
    key(Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{"row-119"});
    key(Qt::Key_Escape);
    EXPECT_FALSE(table->cursor().isValid());
    // Without a cursor the two arrows differ: Up leaves it unset, while Down starts at the first
    // row.
    key(Qt::Key_Up);
    EXPECT_FALSE(table->cursor().isValid()) << "up with no cursor does nothing";
    key(Qt::Key_Down);
    EXPECT_EQ(cursor(), "row-0");
}

TEST_F(LedgerTableTest, ReturnSpaceAndSelectAllAreTakenAndTypingPassesOn) {
    table->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    // Select all has nothing to do in this table, yet the key is taken; otherwise the page around
    // it would act on it.
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Return);
    EXPECT_TRUE(host.keys.isEmpty()) << host.keys.size();
    key(Qt::Key_C);
    key(Qt::Key_7);
    // With Shift added it is a different key combination, and that one does go on to the host.
    key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(host.keys, (QList<int>{Qt::Key_C, Qt::Key_7, Qt::Key_A}));
    EXPECT_EQ(cursor(), "row-0") << "type-to-select finds nothing";
}

TEST_F(LedgerTableTest, ACursorWhoseRowWentIsReplacedOnTheNextFocusAndStartsOverOnDown) {
    table->selectRow(QStringLiteral("row-5"));
    rows->removeRow(5);
    // The cursor remembers an id and not a position. Once row-5 is removed no row matches, hence
    // -1, but the id itself is kept, which is why Return still hands it over.
    EXPECT_EQ(table->cursorRow(), -1);
    key(Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{"row-5"}) << "the gone row is opened again by Return";
    key(Qt::Key_Down);
    EXPECT_EQ(cursor(), "row-0");
    table->clearFocus();
    // Removes the very row the cursor is on, so the next focus finds an id without a row and moves
    // to the new first one.
    rows->removeRow(0);
    table->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(cursor(), "row-1");
}

TEST_F(LedgerTableTest, AnEmptyTableTakesReturnAndSetsNoCursor) {
    rows->removeRows(0, rows->rowCount());
    table->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(table->cursor().isValid());
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_FALSE(table->cursor().isValid());
    EXPECT_TRUE(opened.isEmpty());
    // Return is taken even when there is nothing to open, so it does not set off something in the
    // page instead.
    EXPECT_TRUE(host.keys.isEmpty());
}

TEST_F(LedgerTableTest, HeadsPickTheSortAndTurnItRound) {
    QSignalSpy sorted(table, &LedgerTable::sortChanged);
    auto* heads = table->heads();
    const auto click = [&](int column) {
        // The click lands 30 pixels into the head, on the viewport of the header, which is what
        // gets its mouse events.
        QTest::mouseClick(heads->viewport(), Qt::LeftButton, {},
                          QPoint(heads->sectionViewportPosition(column) + 30, 24));
    };
    click(0);
    EXPECT_EQ(sorted.count(), 0) << "no sort handed in, no clickable heads";
    // Handing in an empty sort makes the heads clickable without choosing an order.
    table->enableSort(std::nullopt);
    click(0);
    EXPECT_EQ(table->sort(), (LedgerSort{"Date", true}));
    click(0);
    EXPECT_EQ(table->sort(), (LedgerSort{"Date", false}));
    click(3);
    EXPECT_EQ(table->sort(), (LedgerSort{"Amount", true}));
    click(5);
    EXPECT_EQ(table->sort(), (LedgerSort{"Amount", true})) << "an untitled head is never a button";
    // Date up, Date down and Amount up make three; the click before sorting was enabled and the
    // one on the untitled head add none.
    EXPECT_EQ(sorted.count(), 3);
    shoot("kit-sort-head");
}

TEST_F(LedgerTableTest, ANarrowWindowScrollsTheTableSideways) {
    host.resize(760, 640);
    QApplication::processEvents();
    const int minimum = *LedgerTable::minimumWidth(registerColumns);
    // The sum is 898, wider than the host's 760, so the table has to scroll. The two flexible
    // columns count 168 each.
    EXPECT_EQ(minimum, 114 + 168 + 168 + 124 + 248 + 76);
    int total = 0;
    for (int c = 0; c < 6; ++c) total += table->columnWidth(c);
    EXPECT_GE(total, minimum);
    EXPECT_GT(table->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(table->horizontalScrollBar()->isVisible());
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    shoot("kit-narrow-scrolled");
    host.resize(1400, 640);
    QApplication::processEvents();
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << "a wide window stretches the flexible columns";
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << "no scroll bar where nothing scrolls";
}

// A table sized to its rows grows by the scroll bar only while it shows one.
TEST(LedgerTableWidths, AnUnpinnedTableMakesRoomForTheScrollBarOnlyWhenItScrolls) {
    test::app();
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* rows = new QStandardItemModel(0, 2, &host);
    for (int i = 0; i < 3; ++i)
        rows->appendRow(
            {new QStandardItem(QStringLiteral("Row %1").arg(i)), new QStandardItem(QStringLiteral("1.00"))});
    // One flexible column and a fixed one of 120 need 168 + 120 = 288: that fits into a host of
    // 900 and not into one of 200.
    auto* table = new LedgerTable({LedgerColumn{QStringLiteral("Name"), std::nullopt, std::nullopt},
                                   LedgerColumn{QStringLiteral("Amount"), 120, std::nullopt}},
                                  false, &host);
    table->setModel(rows);
    layout->addWidget(table);
    // The stretch takes the spare height of the host, so the table's height is the one it asks for
    // and the comparison at the end means something.
    layout->addStretch(1);
    host.resize(900, 600);
    host.show();
    QApplication::processEvents();
    const int wide = table->height();
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    host.resize(200, 600);
    QApplication::processEvents();
    EXPECT_TRUE(table->horizontalScrollBar()->isVisible());
    EXPECT_EQ(table->height(), wide + table->horizontalScrollBar()->height()) << "the last row stays in sight";
}

TEST_F(LedgerTableTest, PlaceholderRowsShowFiveRowsWhateverTheColumns) {
    // Loading puts another model in front of the table and the end of loading brings the real one
    // back with its 120 rows, so code that reads model() meanwhile sees the placeholders.
    table->setLoading(true);
    EXPECT_EQ(table->model()->rowCount(), 5);
    EXPECT_EQ(table->model()->columnCount(), 6);
    shoot("kit-skeleton");
    table->setLoading(false);
    EXPECT_EQ(table->model()->rowCount(), 120);
}

// The screens a person sees, saved when QOR_SHOTS names a folder: hover, help popover, dark.
// A change of appearance restyles the table and its heads as often as it restyles a plain table
// with a sheet of its own that never changes, and the frame takes the new colours: the table sets
// no sheet again, which restyled it and its heads once more and laid the heads out anew.
TEST_F(LedgerTableTest, AnAppearanceChangeRestylesTheTableNoMoreThanAPlainOneAndRecoloursItsFrame) {
    // Counts the style changes and returns false, so the events go on to the watched widget as
    // usual.
    struct Restyles : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::StyleChange) ++count;
            return false;
        }
    };
    // The plain table gives the measure: how many restyles one appearance change causes is up to
    // Qt and the application's sheet, so the numbers are compared and not written down.
    auto* plain = new QTableView(&host);
    plain->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    host.layout()->addWidget(plain);
    QApplication::processEvents();
    const QString sheet = table->styleSheet();
    for (const AppAppearance appearance : {AppAppearance::dark, AppAppearance::light}) {
        Restyles heads, frame, plainHeads, plainFrame;
        const std::vector<std::pair<QObject*, Restyles*>> watched = {{table->horizontalHeader(), &heads},
                                                                     {table, &frame},
                                                                     {plain->horizontalHeader(), &plainHeads},
                                                                     {plain, &plainFrame}};
        for (const auto& [object, count] : watched) object->installEventFilter(count);
        AppAppearances::apply(appearance);
        QApplication::processEvents();
        // Taken off before the grab below, so that the counts cover just the change of appearance.
        for (const auto& [object, count] : watched) object->removeEventFilter(count);
        // Without at least one restyle of the plain table the equal counts below could be zero on
        // both sides and show nothing.
        EXPECT_GT(plainFrame.count, 0);
        EXPECT_EQ(heads.count, plainHeads.count);
        EXPECT_EQ(frame.count, plainFrame.count);
        EXPECT_EQ(table->styleSheet(), sheet);
        const QImage shot = table->grab().toImage();
        // The leftmost pixel at half height lies on the frame's line, away from corners. The loop
        // ends on light, the appearance other tests expect.
        EXPECT_EQ(shot.pixelColor(0, shot.height() / 2).rgb(), Theme::border().rgb());
    }
}

// Rows are measured once a width: a resize that leaves every column as wide keeps the heights it
// found, and a text changed since is measured again at the next resize.
TEST_F(LedgerTableTest, ATallerTableKeepsItsRowHeightsAndAChangedTextIsMeasuredAgain) {
    QApplication::processEvents();
    ASSERT_GT(table->rowHeight(3), 48) << "the long description wraps";
    ASSERT_EQ(table->rowHeight(5), 48);
    // A height that measuring would not give serves as a marker: as long as row 7 is 90 high, the
    // rows have not been measured again.
    table->setRowHeight(7, 90);
    const int before = table->height();
    host.resize(1100, 700);
    ASSERT_TRUE(test::waitFor([&] { return table->height() > before; }, 5000)) << "still " << before << " high";
    EXPECT_EQ(table->rowHeight(7), 90) << "only taller, so nothing was measured again";
    // Row 5 gets the long text of row 3 and so must end up as high as that row, but not before the
    // next resize.
    rows->item(5, 1)->setText(rows->item(3, 1)->text());
    // Again only the height changes; the new text is what calls for measuring, and it takes the
    // marker on row 7 with it.
    host.resize(1100, 760);
    ASSERT_TRUE(test::waitFor([&] { return table->rowHeight(5) > 48; }, 5000))
        << "the changed text is still " << table->rowHeight(5) << " high";
    EXPECT_EQ(table->rowHeight(5), table->rowHeight(3));
    EXPECT_EQ(table->rowHeight(7), 48) << "the whole table was measured again";
}

// A build for the next turn leaves the caller's turn to what it is doing; one for now makes its
// first rows at once. Either makes every row in order and then says it is done.
TEST(BuiltInTurnsTest, TheFirstRowsComeNowOrAtTheNextTurnAsAsked) {
    test::app();
    const struct {
        BuiltInTurns::First first;
        bool madeAtOnce;
    } cases[] = {{BuiltInTurns::First::now, true}, {BuiltInTurns::First::nextTurn, false}};
    for (const auto& c : cases) {
        QObject owner;
        auto* turns = new BuiltInTurns(&owner);
        std::vector<int> made;
        bool done = false;
        // Both callbacks write to variables of this round by reference, so the round waits until
        // the build is done before it lets go of them.
        turns->start(
            7, 3, [&](int row) { made.push_back(row); }, [&] { done = true; }, c.first);
        EXPECT_EQ(!made.empty(), c.madeAtOnce) << made.size() << " rows made in the caller's turn";
        // Holds for both ways of starting: even a build that begins at once has not made its seven
        // rows when start() returns, and leaves the rest to later turns.
        EXPECT_TRUE(turns->building());
        ASSERT_TRUE(test::waitFor([&] { return done; }, 10000)) << made.size() << " of 7 rows made";
        EXPECT_EQ(made, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
        EXPECT_FALSE(turns->building());
    }
}

TEST_F(LedgerTableTest, Screens) {
    // Reported as skipped and not as passed, since without a folder nothing is looked at here.
    if (qEnvironmentVariableIsEmpty("QOR_SHOTS")) GTEST_SKIP() << "set QOR_SHOTS to save the screens";
    auto* title = new LedgerTitle("Transactions",
                                  QStringLiteral("Every bank line and every transaction read from "
                                                 "your statements and receipts."),
                                  QStringLiteral("120 transactions"));
    auto* filters = new LedgerFilters({"All", "Needs Review", "Posted"}, "All");
    title->addAction(filters);
    // The cast holds because SetUp gives the host a QVBoxLayout. The title and the note go above
    // the search field and the table.
    auto* layout = static_cast<QVBoxLayout*>(host.layout());
    layout->insertWidget(0, title);
    layout->insertWidget(1, new LedgerNote("Statement lines that a bank file covers are listed once, as the bank "
                                           "line. Posting them again would count them twice."));
    auto* pager = new LedgerPager(50, 120);
    layout->addWidget(pager);
    table->enableSort(LedgerSort{"Amount", false});
    QApplication::processEvents();
    // The mouse rests on row 4 while the keys below bring the cursor to row 1, so one picture
    // shows hover and cursor on different rows.
    QTest::mouseMove(table->viewport(), rowCentre(4));
    table->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Down);
    shoot("kit-light");
    title->findChild<LedgerHelp*>()->click();
    QApplication::processEvents();
    title->findChild<LedgerHelp*>()->popover()->grab().save(
        QDir(qEnvironmentVariable("QOR_SHOTS")).filePath("kit-help-popover.png"));
    AppAppearances::apply(AppAppearance::dark);
    QApplication::processEvents();
    shoot("kit-dark");
    AppAppearances::apply(AppAppearance::light);
    host.resize(760, 640);
    QApplication::processEvents();
    shoot("kit-narrow");
}

class LedgerRowsLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        store = test::makeLibraryStore();
        // The library is opened in AppTasks before a loader or picker is made, and the row is then
        // written straight into the table. That single row is what the load test counts.
        AppTasks::shared().openLibrary(store);
        store->database().withConnection([](const SQLConnection& c) {
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at) "
                      "VALUES (1, '2026-02-01', 'Caf\xC3\xA9 <b>M\xC3\xBCller</b>', -450, 0, 0)");
        });
    }
    // Closing finishes later through the event loop. The spy is in place before the call so the
    // signal cannot be missed, and waiting for it keeps one test's library out of the next test.
    void TearDown() override {
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        ASSERT_TRUE(closed.wait(60000));
    }
    std::shared_ptr<ImportStore> store;
};

TEST_F(LedgerRowsLoaderTest, OnlyTheNewestLoadIsHandedOver) {
    std::vector<std::size_t> answers;
    // An ASSERT inside the lambda leaves just the lambda; the test itself would then fail at the
    // wait for an answer.
    LedgerRowsLoader loader(false, [&](const Outcome<LedgerRowsLoader::Rows>& outcome) {
        ASSERT_TRUE(outcome.ok());
        answers.push_back(outcome.value().size());
    });
    // Three loads in the same turn: the later ones overtake the first before any answer can be
    // handed over.
    loader.load();
    loader.load();
    loader.load();
    ASSERT_TRUE(test::waitFor([&] { return !answers.empty(); }, 10000));
    // The first answer ends the wait, so some more time is given for an overtaken load to show
    // itself. The expected list is one answer of one row.
    QTest::qWait(200);
    EXPECT_EQ(answers, std::vector<std::size_t>{1});
}

TEST_F(LedgerRowsLoaderTest, ALockedLibrarySaysSo) {
    std::optional<QString> failure;
    LedgerRowsLoader loader(true, [&](const Outcome<LedgerRowsLoader::Rows>& outcome) {
        if (!outcome.ok()) failure = userMessage(outcome.error());
    });
    // The store is closed while AppTasks still has the library open, so the load starts and fails
    // on the way. The failure comes as an outcome and not as an exception.
    store->close();
    loader.load();
    ASSERT_TRUE(test::waitFor([&] { return failure.has_value(); }, 10000));
    EXPECT_EQ(*failure, QString::fromUtf8(libraryLockedText));
}

TEST_F(LedgerRowsLoaderTest, TheClassPickerStoresTheClassUnderTheRowsKey) {
    LedgerTransaction first;
    first.id = "1-0";
    LedgerClassPicker empty(first);
    QSignalSpy emptyLoaded(&empty, &LedgerClassPicker::classesLoaded);
    empty.loadClasses();
    ASSERT_TRUE(emptyLoaded.wait(60000));
    EXPECT_TRUE(empty.isHidden()) << "a library without classes shows no class control";
    EXPECT_EQ(empty.select(), nullptr);

    // An id of 0 makes a new class and returns the id it got. The last argument tells whether the
    // class is active.
    const std::int64_t farm = store->bookRecords().saveClass(0, "Farm", true);
    const std::int64_t old = store->bookRecords().saveClass(0, "Old barn", false);
    const std::int64_t home = store->bookRecords().saveClass(0, "home", true);
    LedgerTransaction row;
    row.id = "import-1";
    // The row is on screen as import-1, but its class is stored under import:1, as the check of
    // transactionClasses() further down shows.
    row.bankImport = BankImport{1, 1, "2026-02-01", "Caf\xC3\xA9", -450, std::nullopt};
    row.classID = old;
    LedgerClassPicker picker(row);
    QSignalSpy loaded(&picker, &LedgerClassPicker::classesLoaded);
    picker.loadClasses();
    ASSERT_TRUE(loaded.wait(60000));
    std::vector<QString> titles;
    for (const PopupOption& o : picker.options()) titles.push_back(o.title);
    // Case does not count in the order: by plain bytes Old barn would stand before home.
    EXPECT_EQ(titles, (std::vector<QString>{"No class", "Farm", "home", "Old barn"}))
        << "the inactive class stays for the row that carries it";
    EXPECT_EQ(picker.chosen(), QString::number(old));

    // The pages hear of the choice from the store once the lane is through with the write.
    LibraryChanges::shared().follow(*store);
    // Both spies are made before the choice, so neither signal can slip by between the write and
    // the wait.
    QSignalSpy changed(&LibraryChanges::shared(), &LibraryChanges::changed);
    QSignalSpy chosen(&picker, &LedgerClassPicker::chosenChanged);
    // The plus sign in front of the number does no harm: the choice is still read as the farm
    // class.
    picker.choose("+" + QString::number(farm));
    ASSERT_TRUE(chosen.wait(60000));
    EXPECT_EQ(store->bookRecords().transactionClasses(), (std::map<std::string, std::int64_t>{{"import:1", farm}}));
    // The change may already have come while the test waited for the choice, and a second wait
    // would then run out, so the count is looked at first.
    ASSERT_TRUE(changed.count() == 1 || changed.wait(60000));
    // Lets events still waiting be delivered, so that a second report of the same write would be
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    // Following ends before the store is closed below, and the next write is not reported.
    LibraryChanges::shared().stopFollowing(*store);
    picker.choose("");
    ASSERT_TRUE(chosen.wait(60000));
    EXPECT_TRUE(store->bookRecords().transactionClasses().empty()) << "no class removes the assignment";

    // Closing the store makes the next write fail, which is the way to the alert.
    store->close();
    picker.choose(QString::number(home));
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(test::waitFor(
        [&] {
            // The alert is a window of its own and is told from other message boxes by its object
            // name. The search can run only because the alert does not hold up the caller while it
            // is open.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == "classPickerAlert")
                    alert = box;
            return alert != nullptr;
        },
        10000));
    EXPECT_EQ(alert->text(), QString::fromUtf8(libraryLockedText));
    // The failed choice is taken back in both places, in the picker's value and in the select that
    // shows it.
    EXPECT_EQ(picker.chosen(), "") << "a failed write keeps the old class";
    EXPECT_EQ(picker.select()->selection(), "");
    alert->close();
}

} // namespace
} // namespace qor
