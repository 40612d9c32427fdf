// The Accounts tab: the filter, the attention count and the CSV file's bytes; on a real library the
// row's events, sources and copies, and the sections, filters and empty states.
#include "accountspage/CalendarAccountSection.h"
#include "accountspage/tests/AccountsTestSupport.h"
#include "guitesting/WholeControls.h"
#include "helpers/LedgerCSVExport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace qor::test {
namespace {

// Runs each filter over the same three accounts and compares the institutions left, in list order.
// Search, type and status must all agree: "oak" together with the savings type finds nothing.
TEST(AccountFilter, SearchTypeAndStatus) {
    CalendarAccount maple = account("MAPLE BANK");
    maple.number = "XXXX1234";
    // Present so that the search for "juniper" shows that the holder's name is not searched.
    maple.holder = "Juniper Ortiz";
    CalendarAccount savings = account("Maple Savings", "savings");
    savings.status = CalendarAccount::Status::unknown;
    CalendarAccount mortgage = account("Oak Homes", "mortgage");
    // The capital Ü is matched by a small one in the search, so ignoring case has to work beyond
    // ASCII, and the summary has to be searched.
    mortgage.summary = "Escrow Überblick for 2025";
    const std::vector<CalendarAccount> all = {maple, savings, mortgage};
    // Gives institutions rather than account ids, which keeps the expected lists readable.
    const auto ids = [&](const CalendarAccountFilter& filter) {
        std::vector<std::string> out;
        for (const CalendarAccount& a : filter.apply(all)) out.push_back(a.institution);
        return out;
    };
    using Names = std::vector<std::string>;
    struct Case {
        CalendarAccountFilter filter;
        Names names;
    };
    // The fields are search, type and status; those left out keep defaults that let every account
    // through. Spaces and tabs around the search are ignored, so "   " finds all three, but a line
    // break is not. Of the number XXXX1234, "1234" is found and "xxxx" is not.
    const Case cases[] = {
        {{QStringLiteral("   ")}, {"MAPLE BANK", "Maple Savings", "Oak Homes"}},
        {{QStringLiteral("maple \t")}, {"MAPLE BANK", "Maple Savings"}},
        {{QStringLiteral("1234")}, {"MAPLE BANK"}},
        {{QStringLiteral("xxxx")}, {}},
        {{QStringLiteral("juniper")}, {}},
        {{QStringLiteral("überblick")}, {"Oak Homes"}},
        {{QStringLiteral("maple\n")}, {}},
        {{QString(), QStringLiteral("mortgage")}, {"Oak Homes"}},
        {{QString(), QStringLiteral("all"), QStringLiteral("unknown")}, {"Maple Savings"}},
        {{QStringLiteral("oak"), QStringLiteral("savings")}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(c.filter), c.names) << c.filter.search.toStdString();
}

// Only Late counts. Its event is two days overdue, Later's is ten days off and so beyond the seven
// that need attention, and Soon's is three days overdue but completed.
TEST(AccountAttentionCount, CountsOverdueAndThisWeekOnly) {
    CalendarAccount late = account("Late");
    // The source's first value is the document's id, and an event belongs to the account whose
    // source has the event's id: 1 here, 2 and 3 below.
    late.sources = {{1, "late.pdf", std::nullopt}};
    CalendarAccount later = account("Later");
    later.sources = {{2, "later.pdf", std::nullopt}};
    CalendarAccount soon = account("Soon");
    soon.sources = {{3, "soon.pdf", std::nullopt}};
    CalendarEvent done = dueInDays(-3, "invoice", 3);
    // The state has to be created before its status can be set through the arrow.
    done.state = EventState{};
    done.state->status = EventStatus::completed;
    const std::vector<CalendarEvent> events = {dueInDays(-2, "invoice", 1), dueInDays(10, "invoice", 2), done};
    EXPECT_EQ(CalendarAccountsTab::attentionCount({late, later, soon}, events, now), 1);
    EXPECT_EQ(CalendarAccountsTab::attentionCount({late, later, soon}, {}, now), 0);
}

TEST_F(HomeDollars, CSVBytesOfEveryAccount) {
    // A spreadsheet would read a leading equals sign as a formula, so the export puts an
    // apostrophe before it. The quotes inside are doubled, as CSV requires.
    CalendarAccount dinar = account("=HYPERLINK(\"x\")", "credit_card");
    dinar.number = "\u2022\u2022\u2022\u2022 9876";
    dinar.holder = "Zoë Brandt";
    // Written at the dinar's three decimals and without a thousands separator: 1234.567.
    dinar.balanceCents = 1234567;
    dinar.currency = "KWD";
    dinar.summary = "Line one\nline \"two\"";
    CalendarAccount home = account("Birch Utility", "utility");
    // Has no currency of its own, so the row takes the fixture's home currency, USD, and -1005
    // becomes -10.05.
    home.status = CalendarAccount::Status::unknown;
    home.balanceCents = -1005;
    // Without a balance the field stays empty rather than 0.00, while the currency is still filled
    // in.
    CalendarAccount bare = account("Oak", "merchant");
    const QByteArray bytes =
        csvFileData(csvText(CalendarAccountsTab::csvHeader(), CalendarAccountsTab::csvRows({dinar, home, bare})));
    // The bytes begin with UTF-8's byte order mark. Rows are parted by a line feed with none after
    // the last, and the summary's own line break stays inside its quotes.
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "\"Institution\",\"Type\",\"Account Number\",\"Account Name\",\"Holder\",\"Status\",\"Opened\",\"Closed\","
        "\"Balance\",\"Currency\",\"Summary\",\"Access Info\",\"Contact\"\n"
        "\"'=HYPERLINK(\"\"x\"\")\",\"credit_card\",\"\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2 9876\",\"\","
        "\"Zo\xC3\xAB Brandt\",\"active\",\"\",\"\",\"1234.567\",\"KWD\",\"Line one\nline \"\"two\"\"\",\"\",\"\"\n"
        "\"Birch Utility\",\"utility\",\"\",\"\",\"\",\"unknown\",\"\",\"\",\"-10.05\",\"USD\",\"\",\"\",\"\"\n"
        "\"Oak\",\"merchant\",\"\",\"\",\"\",\"active\",\"\",\"\",\"\",\"USD\",\"\",\"\",\"\"";
    EXPECT_EQ(bytes.toStdString(), expected.toStdString());
    // Month and day are padded to two digits, and a minute before midnight still names the same
    // day.
    EXPECT_EQ(CalendarAccountsTab::exportName(QDateTime(QDate(2025, 3, 9), QTime(23, 59))),
              QStringLiteral("accounts-export-2025-03-09.csv"));
}

// A narrow window puts the header's buttons under the titles and wraps a row's chips onto further
// lines: the tab fits the window, the list never scrolls sideways, the titles, the subtitle and the
// buttons are whole and each row's expand button stays in view.
TEST_F(AccountsTabTest, ANarrowTabWrapsItsHeaderAndRowsInsteadOfCuttingThem) {
    CalendarAccountsTab& t = shown();
    // One overdue event gives the attention label and Maple's row something to show, so their
    // widths are tested with text in place.
    CalendarEvent late;
    late.id = mapleJune;
    late.title = "Maple payment";
    late.cardType = "bank_statement";
    // Counted from the real today and not from now, because the tab is handed no day to count
    // from.
    late.dueDate = QDate::currentDate().addDays(-2).toString(Qt::ISODate).toStdString();
    t.setEvents(std::vector<CalendarEvent>{late});
    auto* count = t.findChild<QLabel*>(QStringLiteral("accounts.count"));
    auto* subtitle = t.findChild<QLabel*>(QStringLiteral("accounts.subtitle"));
    ASSERT_TRUE(count && subtitle);
    // Every width from wide to narrow, so that no width between the arrangements cuts anything.
    for (int width = 1000; width >= 360; width -= 40) {
        window->resize(width, 760);
        // One round of events can post further layout work, so several are run. Widgets given to
        // deleteLater are deleted explicitly, as processEvents may leave them waiting and they
        // would still turn up among the tab's children.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_LE(t.width(), window->width()) << width;
        // The arrangement is pinned at these two widths only: at 1000 the button does not start
        // below the count label's bottom edge, at 480 it does. The label's edge is mapped into the
        // tab's coordinates for the comparison.
        if (width == 1000 || width == 480) {
            EXPECT_EQ(t.exportButton()->y() > count->mapTo(&t, QPoint(0, count->height())).y(), width == 480)
                << "the buttons under the titles";
        }
        // These two are checked by width: narrower than its size hint, a label would cut its text.
        for (QLabel* label : {count, t.attentionLabel()})
            EXPECT_GE(label->width(), label->sizeHint().width()) << width << " " << label->text().toStdString();
        // The subtitle may wrap, so what tells whether it is whole is the height its text needs at
        // the width it got.
        EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width())) << width;
        for (QPushButton* button : t.findChildren<QPushButton*>()) {
            // Hidden buttons have no meaningful place, and those without text have no words to
            // cut.
            if (!button->isVisible() || button->text().isEmpty()) continue;
            EXPECT_GE(button->width(), button->sizeHint().width()) << width << " " << button->text().toStdString();
            EXPECT_LE(button->mapTo(&t, QPoint(button->width(), 0)).x(), t.width()) << width;
        }
        // The list is made anew with each change of its rows: the one around them.
        ASSERT_FALSE(t.rows().empty());
        // Climbs from a row to the scroll area that holds it; the check above makes sure there is
        // a first row.
        QWidget* around = t.rows().front();
        while (around && !qobject_cast<QScrollArea*>(around)) around = around->parentWidget();
        auto* list = qobject_cast<QScrollArea*>(around);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->objectName(), QStringLiteral("accounts.list"));
        // A scroll bar whose maximum is 0 has nowhere to go, so nothing in the list is wider than
        // its viewport.
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << width << " " << list->viewport()->width();
        for (CalendarAccountRow* r : t.rows()) {
            auto* expand = r->findChild<QToolButton*>(QStringLiteral("accounts.expand"));
            ASSERT_NE(expand, nullptr);
            // The expand button's rectangle in the viewport's coordinates; inside this loop the
            // name hides the fixture's shown().
            const QRect shown(expand->mapTo(list->viewport(), QPoint(0, 0)), expand->size());
            EXPECT_LE(shown.right(), list->viewport()->width()) << width << " " << r->account().institution;
            for (QLabel* part : r->findChildren<QLabel*>()) {
                if (!part->isVisible()) continue;
                // Each visible label has to end at or before the expand button's left edge, so no
                // chip runs beneath it.
                EXPECT_LE(part->mapTo(list->viewport(), QPoint(part->width(), 0)).x(), shown.left())
                    << width << " " << part->text().toStdString();
            }
        }
    }
}

// The search field stands whole at the 32 points it is given beside the choices, also while it has
// the focus and its thicker ring.
TEST_F(AccountsTabTest, TheSearchFieldIsWholeAtItsHeightFocusedOrNot) {
    CalendarAccountsTab& t = shown();
    auto* search = t.findChild<QLineEdit*>(QStringLiteral("accounts.search"));
    ASSERT_TRUE(search);
    // The helper returns a list of flaws, so an empty list is the pass and a failure prints what
    // was found.
    EXPECT_EQ(test::fieldFlawsFocusedOrNot(search, 32), QStringList());
}

TEST_F(AccountsTabTest, RowsShowEventsSourcesAndCopies) {
    CalendarAccountsTab& t = shown();
    std::vector<CalendarEvent> events;
    // Six events fall on yesterday, today and the four days after. They alternate between the two
    // Maple statements, which share one account, so all six land in one row.
    for (int i = 0; i < 6; ++i) {
        CalendarEvent e;
        e.id = i % 2 ? maple : mapleJune;
        e.title = "Maple payment " + std::to_string(i);
        e.cardType = "bank_statement";
        e.dueDate = QDate::currentDate().addDays(i - 1).toString(Qt::ISODate).toStdString();
        events.push_back(e);
    }
    t.setEvents(events);
    // Accounts are counted and not events: six events on one account give 1.
    EXPECT_EQ(t.attentionLabel()->text(), QStringLiteral("(1 needs attention)"));
    CalendarAccountRow* r = row("checking:maple bank");
    ASSERT_NE(r, nullptr);
    auto* badge = r->findChild<QLabel*>(QStringLiteral("accounts.attention"));
    ASSERT_NE(badge, nullptr);
    // Yesterday's event decides the badge, although five more fall due within the week.
    EXPECT_EQ(badge->accessibleName(), QStringLiteral("Overdue: Payment Due"));
    // The statements were saved with "DE44 1234"; the row's account holds only the last four
    // digits behind bullets.
    EXPECT_EQ(r->account().number, "\u2022\u2022\u2022\u2022 1234");
    // The newest statement's closing balance is zero: still a balance.
    auto* balance = r->findChild<QLabel*>(QStringLiteral("accounts.balance"));
    ASSERT_NE(balance, nullptr);
    EXPECT_TRUE(balance->text().startsWith(QStringLiteral("Balance on "))) << balance->text().toStdString();
    EXPECT_TRUE(balance->text().endsWith(QStringLiteral("0.00"))) << balance->text().toStdString();

    r->expandButton()->click();
    ASSERT_TRUE(r->isExpanded());
    // Five of the six events are listed at first, and the sixth waits behind "+1 more".
    EXPECT_EQ(r->details()->findChildren<QPushButton*>(QStringLiteral("accounts.event")).size(), 5);
    EXPECT_EQ(r->details()->findChildren<QLabel*>(QStringLiteral("accounts.overdue")).size(), 1);
    auto* more = r->details()->findChild<QToolButton*>(QStringLiteral("accounts.more"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), QStringLiteral("+1 more"));
    more->click();
    EXPECT_EQ(r->details()->findChildren<QPushButton*>(QStringLiteral("accounts.event")).size(), 6);
    // The list begins with the earliest event, yesterday's, which has index 0 and therefore
    // mapleJune's id.
    r->details()->findChildren<QPushButton*>(QStringLiteral("accounts.event")).front()->click();
    EXPECT_EQ(opened, (std::vector<std::int64_t>{mapleJune}));

    // A reload keeps the row's states.
    t.reload();
    // Compares the pointer as well, since the same row widget has to outlive the reload, not just
    // an equal one.
    ASSERT_TRUE(waitFor([&] { return row("checking:maple bank") == r && r->details()->isVisible(); }, 10000));
    QApplication::processEvents();
    EXPECT_TRUE(r->isExpanded());
    EXPECT_EQ(r->details()->findChildren<QPushButton*>(QStringLiteral("accounts.event")).size(), 6);

    // Two sources open a list; choosing one opens it after the list closes.
    ASSERT_EQ(r->sourcesButton()->text(), QStringLiteral("2 Sources"));
    QMenu* list = r->sourceList();
    ASSERT_EQ(list->actions().size(), 3); // the heading and two documents
    // Index 0 is the heading and the newer June statement comes first, so index 2 is the May one.
    list->actions()[2]->trigger();
    ASSERT_TRUE(waitFor([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.back(), maple);
    // The test deletes the menu it was given, here and for the context menus below.
    delete list;
    // One source opens at once.
    CalendarAccountRow* utility = row("utility:city power");
    ASSERT_EQ(utility->sourcesButton()->text(), QStringLiteral("Source"));
    utility->sourcesButton()->click();
    // Checked right after the click without waiting, since no list has to close first.
    EXPECT_EQ(opened.back(), power);

    QMenu* menu = r->contextMenu();
    QStringList titles;
    for (QAction* action : menu->actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Copy Name"), QStringLiteral("Copy Number"),
                                   QStringLiteral("Copy Balance")}));
    // Index 2 is "Copy Balance", by the order checked above; it puts the dated balance text on the
    // clipboard.
    menu->actions()[2]->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Balance on ")));
    delete menu;
    menu = utility->contextMenu();
    EXPECT_EQ(menu->actions().size(), 1) << "no number, no balance: only the name";
    delete menu;
}

TEST_F(AccountsTabTest, SectionsFiltersAndEmptyStates) {
    CalendarAccountsTab& t = shown();
    // Looks the sections up anew at each call, because a filter replaces them. The accessible name
    // carries the title and the number of accounts.
    const auto sections = [&] {
        QStringList labels;
        for (auto* section : t.loadedView()->current()->findChildren<CalendarAccountSection*>())
            labels << section->headerButton()->accessibleName();
        return labels;
    };
    // Maple's two statements make one account, so Banking holds Maple and Birch.
    EXPECT_EQ(sections(), (QStringList{QStringLiteral("Banking, 2"), QStringLiteral("Services, 1")}));
    // Birch's only statement is 400 days old.
    EXPECT_EQ(row("checking:birch bank")->findChild<QLabel*>(QStringLiteral("accounts.status"))->text(),
              QStringLiteral("No recent documents"));

    auto* banking = t.loadedView()->current()->findChildren<CalendarAccountSection*>().front();
    QTest::mouseClick(banking->headerButton(), Qt::LeftButton);
    EXPECT_TRUE(banking->isCollapsed());
    // isVisibleTo asks whether the section itself hides its content, whatever the state of the
    // widgets around it.
    EXPECT_FALSE(banking->content()->isVisibleTo(banking));
    EXPECT_EQ(banking->headerButton()->accessibleDescription(), QStringLiteral("Collapsed"));

    // The filter takes the Banking section away, so the pointer banking must not be used from here
    // on.
    t.setFilter({QString(), QStringLiteral("utility")});
    EXPECT_EQ(sections(), (QStringList{QStringLiteral("Services, 1")}));
    t.setFilter({QStringLiteral("no such bank")});
    EXPECT_TRUE(sections().isEmpty());
    // The sections are gone at once, but the empty state's text is waited for.
    ASSERT_TRUE(waitFor([&] {
        for (QLabel* label : t.findChildren<QLabel*>())
            if (label->text() == QStringLiteral("No accounts match") && label->isVisible()) return true;
        return false;
    }));
    QPushButton* clear = nullptr;
    // The button is found by its words, and the visibility test passes over one belonging to a
    // state not on show.
    for (QPushButton* button : t.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Clear Filters") && button->isVisible()) clear = button;
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_EQ(sections().size(), 2);
    // Clearing has to bring back the default filter as a whole, not merely an empty search.
    EXPECT_EQ(t.filter(), CalendarAccountFilter{});
    // The Banking section went away and came back: it opens expanded again.
    EXPECT_FALSE(t.loadedView()->current()->findChildren<CalendarAccountSection*>().front()->isCollapsed());
    EXPECT_TRUE(t.exportButton()->isEnabled());
}

} // namespace
} // namespace qor::test
