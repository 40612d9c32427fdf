/*
 * Drives the mail rules page over a real store, from the user's action to the stored result. A
 * test adds its rules, opens the page, then acts through the model, a row button, a menu, a key or
 * the page itself. It waits for the list to be read again before comparing the store's rules, the
 * model's texts, the announcement and the page's problem. Rules go in before the page opens, as
 * opening waits for the first load. The reload count is taken before each change, because the wait
 * is measured from it.
 */
#include "appearance/Announce.h"
#include "mailrules/tests/IntakeRulesFixture.h"
#include "guitesting/PageScreens.h"
#include "mailrules/IntakePresets.h"
#include "mailrules/IntakeRuleSheet.h"
#include "mailrules/IntakeRuleTable.h"
#include "mailrules/IntakeRuleTester.h"
#include "mailrules/IntakeRulesView.h"
#include "mailrules/RulePatterns.h"
#include "states/LoadedView.h"
#include "states/QueryError.h"
#include "theme/Theme.h"

#include <store/ImportStore.h>
#include <store/records/MailStore.h>

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>

#include <memory>

namespace qor::test {
namespace {

// A drag of row s dropped at position d (counted before the row leaves) moves it to d - 1 when
// it goes down and to d when it goes up; the announcement names the final position.
TEST_F(IntakeRulesTest, DraggingARowMovesItToTheDropPlace) {
    struct Case {
        // Rows and drop places count from 0, while the spoken position counts from 1.
        int source, drop;
        std::vector<std::string> order;
        const char* spoken;
    };
    // In {0, 3}, A leaves row 0 and lands in row 3 - 1 = 2, giving B, C, A, D and "position 3".
    // The last two cases drop a row on its own lower and upper edge: {1, 2} ends in row 1 and {2,
    // 2} in row 2. The order stays, yet the page must still reload and announce the position.
    const Case cases[] = {
        {0, 3, {"B", "C", "A", "D"}, "Rule moved to position 3"},
        {3, 0, {"D", "A", "B", "C"}, "Rule moved to position 1"},
        {1, 4, {"A", "C", "D", "B"}, "Rule moved to position 4"},
        {1, 2, {"A", "B", "C", "D"}, "Rule moved to position 2"},
        {2, 2, {"A", "B", "C", "D"}, "Rule moved to position 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spoken);
        // The cases share one library, so the rules left by the case before must go or patterns()
        // would list them too.
        for (const MailRule& rule : store->mail().mailRules()) store->mail().deleteMailRule(rule.id);
        addRules({{Kind::subject, "A", Action::accept},
                  {Kind::subject, "B", Action::reject},
                  {Kind::sender, "C", Action::accept},
                  {Kind::domain, "D", Action::reject}});
        openPage();
        const qint64 before = page->reloads();
        // The empty parents stand for the top level of the model. Calling moveRows directly tests
        // the move without a simulated mouse drag.
        page->table()->ruleModel()->moveRows({}, c.source, 1, {}, c.drop);
        ASSERT_TRUE(reloaded(before));
        EXPECT_EQ(patterns(), c.order);
        EXPECT_EQ(lastAnnouncement(), QString::fromLatin1(c.spoken));
        EXPECT_EQ(page->problem(), std::nullopt);
    }
}

TEST_F(IntakeRulesTest, ADropPointNamesThePlaceBetweenRows) {
    addRules({{Kind::subject, "A", Action::accept},
              {Kind::subject, "B", Action::accept},
              {Kind::subject, "C", Action::accept}});
    openPage();
    IntakeRuleList* list = page->table()->list();
    // The points are built from the delegate's row height, so they keep their place within a row
    // if that height changes.
    const int row = IntakeRuleDelegate::rowHeight;
    // A point goes to the nearest edge between rows. With rows 40 high, y = 22 is in the lower
    // half of the first row and y = 45 in the upper half of the second, so both give 1. y = 117
    // gives 3, and so does y = 126 below the last row, which means the end of the list.
    const std::pair<int, int> cases[] = {
        {5, 0}, {row / 2 + 2, 1}, {row + 5, 1}, {2 * row + row - 3, 3}, {3 * row + 6, 3}};
    for (const auto& [y, position] : cases) {
        SCOPED_TRACE(y);
        EXPECT_EQ(list->dropPosition(QPoint(40, y)), position);
    }
}

TEST_F(IntakeRulesTest, TurningOffAndOnAndDeletingAfterConfirming) {
    addRules({{Kind::subject, ".*newsletter.*", Action::reject}, {Kind::sender, "^a@b\\.com$", Action::accept}});
    openPage();
    qint64 before = page->reloads();
    rowButton(0, "rules.toggle")->click();
    ASSERT_TRUE(reloaded(before));
    EXPECT_FALSE(store->mail().mailRules()[0].enabled);
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Rule turned off"));
    // The status column tells the present state, while the button names what a click would do
    // next, so a disabled rule offers "Enable".
    EXPECT_EQ(page->table()->ruleModel()->index(0, IntakeRuleColumns::status).data().toString(),
              QStringLiteral("Disabled"));
    EXPECT_EQ(rowButton(0, "rules.toggle")->text(), QStringLiteral("Enable"));
    before = page->reloads();
    // The button is looked up again after the reload instead of being kept in a pointer, so the
    // test doesn't rely on row widgets outliving a reload.
    rowButton(0, "rules.toggle")->click();
    ASSERT_TRUE(reloaded(before));
    EXPECT_TRUE(store->mail().mailRules()[0].enabled);
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Rule turned on"));

    // Cancel deletes nothing; Delete deletes the row's rule.
    rowButton(1, "rules.delete")->click();
    // The click has returned with the dialog still open, so asking must not block; with a nested
    // exec() the test would never get here.
    QMessageBox* ask = page->table()->deleteDialog();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->text(), QStringLiteral("Delete This Rule?"));
    EXPECT_EQ(ask->informativeText(),
              QStringLiteral("Sender Address is a@b.com stops applying to new emails. This can't be undone."));
    for (QAbstractButton* button : ask->buttons())
        if (ask->buttonRole(button) == QMessageBox::RejectRole) button->click();
    // The table may let go of the closed dialog only once events run, hence the wait before the
    // next question is opened.
    EXPECT_TRUE(waitFor([&] { return page->table()->deleteDialog() == nullptr; }));
    EXPECT_EQ(store->mail().mailRules().size(), 2u);

    rowButton(1, "rules.delete")->click();
    ask = page->table()->deleteDialog();
    ASSERT_NE(ask, nullptr);
    // Taken with the dialog open, right before the confirming click, so that only a reload after
    // the confirmation counts.
    before = page->reloads();
    for (QAbstractButton* button : ask->buttons())
        if (ask->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
    ASSERT_TRUE(reloaded(before));
    ASSERT_EQ(patterns(), std::vector<std::string>{".*newsletter.*"});
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Rule deleted"));

    // The Delete key asks only for a selected row.
    page->table()->list()->clearSelection();
    page->table()->list()->setFocus();
    // clearSelection() leaves the current index alone, so this checks that the key goes by the
    // selection and not by the current row.
    QTest::keyClick(page->table()->list(), Qt::Key_Delete);
    EXPECT_EQ(page->table()->deleteDialog(), nullptr);
    page->table()->list()->selectRow(0);
    QTest::keyClick(page->table()->list(), Qt::Key_Delete);
    ASSERT_NE(page->table()->deleteDialog(), nullptr);
    // Closed by rejecting, so the one remaining rule is kept.
    page->table()->deleteDialog()->reject();
}

TEST_F(IntakeRulesTest, TheContextMenuMovesOnlyWhereThereIsRoom) {
    addRules({{Kind::subject, "A", Action::accept},
              {Kind::subject, "B", Action::accept},
              {Kind::subject, "C", Action::accept}});
    openPage();
    // Lists a row menu's entries as text and enabled state, without separators. The menu is never
    // shown, and it is deleted here once it has been read.
    const auto enabled = [&](std::int64_t id) {
        QMenu* menu = page->table()->rowMenu({id});
        std::vector<std::pair<QString, bool>> items;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) items.emplace_back(action->text(), action->isEnabled());
        delete menu;
        return items;
    };
    // A copy, so the ids stay at hand after a move makes the page load a new list.
    const std::vector<MailRule> rules = *page->rules();
    using Items = std::vector<std::pair<QString, bool>>;
    const QString edit = QStringLiteral("Edit\u2026"), off = QStringLiteral("Disable"), up = QStringLiteral("Move Up"),
                  down = QStringLiteral("Move Down"), del = QStringLiteral("Delete\u2026");
    EXPECT_EQ(enabled(rules[0].id), (Items{{edit, true}, {off, true}, {up, false}, {down, true}, {del, true}}));
    EXPECT_EQ(enabled(rules[1].id), (Items{{edit, true}, {off, true}, {up, true}, {down, true}, {del, true}}));
    EXPECT_EQ(enabled(rules[2].id), (Items{{edit, true}, {off, true}, {up, true}, {down, false}, {del, true}}));
    // An id that is not in the list gives no menu at all, so a caller has to check for null.
    EXPECT_EQ(page->table()->rowMenu({9999}), nullptr);

    // The menu key opens the current row's menu.
    IntakeRuleList* list = page->table()->list();
    list->setCurrentIndex(page->table()->ruleModel()->index(2, IntakeRuleColumns::type));
    // The event's point is near the top of the list while the current row is the last one. A menu
    // chosen by position would therefore belong to another row, and its Move Down would be
    // enabled.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), list->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(list, &key);
    QMenu* shown = nullptr;
    // The menus read above are already deleted, so the search can't find one of them instead of
    // the menu the key opened.
    ASSERT_TRUE(waitFor([&] { return (shown = page->table()->findChild<QMenu*>()) && shown->isVisible(); }));
    EXPECT_FALSE(shown->actions()[4]->isEnabled()); // Move Down, on the last row
    shown->close();

    // Move Up on the last row, through the menu's own action.
    QMenu* menu = page->table()->rowMenu({rules[2].id});
    const qint64 before = page->reloads();
    // Here the index counts separators, unlike the lists above: Move Up is 3 and Move Down 4. The
    // menu is deleted right after the trigger, so the move has to finish without it.
    menu->actions()[3]->trigger();
    delete menu;
    ASSERT_TRUE(reloaded(before));
    EXPECT_EQ(patterns(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Rule moved to position 2"));
}

TEST_F(IntakeRulesTest, RowsSayWhatEachRuleMatches) {
    struct Case {
        // The rule to store, the text of its pattern column, and the accessible text of its row.
        RuleSpec rule;
        const char* matches;
        const char* label;
    };
    // Anchors read as "is", and a literal with .* around it or with no anchors as "contains". A
    // pattern with live special characters, such as (oice)?, is shown raw after "matches".
    const Case cases[] = {
        {{Kind::subject, "^Receipt$", Action::accept}, "is Receipt", "Accept: Subject is Receipt, enabled"},
        {{Kind::subject, ".*newsletter.*", Action::reject},
         "contains newsletter",
         "Reject: Subject contains newsletter, enabled"},
        {{Kind::subject, "^inv(oice)?$", Action::accept},
         "matches ^inv(oice)?$",
         "Accept: Subject matches ^inv(oice)?$, enabled"},
        {{Kind::domain, "^shop\\.de$", Action::reject, false},
         "is shop.de",
         "Reject: Sender Domain is shop.de, disabled"},
        {{Kind::sender, "müller@straße\\.de", Action::accept},
         "contains müller@straße.de",
         "Accept: Sender Address contains müller@straße.de, enabled"},
    };
    // Added one by one in table order, so row n of the model shows case n.
    for (const Case& c : cases) addRules({c.rule});
    openPage();
    IntakeRuleModel* model = page->table()->ruleModel();
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        SCOPED_TRACE(row);
        // The expected texts hold ü and ß as UTF-8, which fromLatin1 would garble.
        EXPECT_EQ(model->index(row, IntakeRuleColumns::pattern).data().toString(),
                  QString::fromUtf8(cases[row].matches));
        EXPECT_EQ(model->index(row, IntakeRuleColumns::type).data(Qt::AccessibleTextRole).toString(),
                  QString::fromUtf8(cases[row].label));
        // Cuts the action and the state off the label: "Reject: Subject contains newsletter,
        // enabled" leaves "Subject contains newsletter". A case whose pattern has a comma would be
        // cut short here.
        const QString description =
            QString::fromUtf8(cases[row].label).section(QStringLiteral(": "), 1).section(u',', 0, 0);
        EXPECT_EQ(rowButton(row, "rules.edit")->accessibleName(), QStringLiteral("Edit, ") + description);
        EXPECT_EQ(rowButton(row, "rules.delete")->accessibleName(), QStringLiteral("Delete, ") + description);
    }
}

TEST_F(IntakeRulesTest, TheListGrowsWithItsRulesAndAdvancedShowsPriority) {
    for (int i = 0; i < 10; ++i) addRules({{Kind::subject, "x", Action::accept}});
    openPage();
    IntakeRuleTable* table = page->table();
    // The expected height belongs to the ten rules added above; another number of rules needs
    // another value.
    EXPECT_EQ(table->list()->height(), 568);
    EXPECT_TRUE(table->list()->isColumnHidden(IntakeRuleColumns::priority));
    EXPECT_NE(page->presets(), nullptr);

    page->advancedSwitch()->click();
    // The switch takes effect within the click, so no wait is needed. The presets are gone in
    // advanced mode, so a pointer to them must not be kept across a switch.
    EXPECT_EQ(page->presets(), nullptr);
    EXPECT_FALSE(table->list()->isColumnHidden(IntakeRuleColumns::priority));
    // Priority is the row number counted from 1, so row 2 shows "3".
    EXPECT_EQ(table->ruleModel()->index(2, IntakeRuleColumns::priority).data().toString(), QStringLiteral("3"));
    EXPECT_TRUE(page->tester()->isVisible());

    // The grid comes back with every card closed.
    page->advancedSwitch()->click();
    ASSERT_NE(page->presets(), nullptr);
    EXPECT_EQ(page->presets()->active(), std::nullopt);
}

TEST_F(IntakeRulesTest, ANewLibraryShowsTheEmptyTable) {
    openPage();
    // An empty list is a finished load; before a load, or after a failed one, rules() has no
    // value.
    EXPECT_TRUE(page->rules()->empty());
    const QList<QLabel*> labels = page->table()->findChildren<QLabel*>();
    // Visibility counts as well as the text, since a hidden label could hold the same words.
    const bool said = std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->isVisible() &&
               label->text() == QStringLiteral("No rules yet. Every email is imported unless it looks like spam.");
    });
    EXPECT_TRUE(said);
}

// A change the store refuses is reported and announced in place of its success, and the list is
// read again all the same; the failed read shows the failure panel with a retry.
TEST_F(IntakeRulesTest, AFailedChangeIsReportedAndTheListReadAgain) {
    addRules({{Kind::subject, "A", Action::accept}});
    openPage();
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    // wait() sees only a signal that arrives after it starts, so this relies on the closing being
    // reported through the event loop.
    ASSERT_TRUE(closed.wait(60000));

    const qint64 before = page->reloads();
    // The page still holds the list read before the closing, which gives the change a rule to act
    // on.
    page->toggle(page->rules()->front());
    // Waits for the count alone: reloaded() would also want the list to be shown, and this read is
    // meant to fail.
    ASSERT_TRUE(waitFor([&] { return page->reloads() > before; }, 5000));
    const QString failed = QStringLiteral("Couldn't change the rules: The library is locked.");
    EXPECT_EQ(page->problem(), failed);
    EXPECT_EQ(lastAnnouncement(), failed);
    auto* line = page->findChild<QLabel*>(QStringLiteral("rules.problem"));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), failed);
    // The count rises when the read starts, but the panel appears only when its failure comes
    // back, so this needs a wait of its own.
    ASSERT_TRUE(waitFor([&] { return qobject_cast<QueryError*>(page->rulesView()->current()) != nullptr; }, 5000));
    EXPECT_EQ(page->rules(), std::nullopt);

    // Retry once a library is open again brings its list; the problem stays until a change succeeds.
    store = makeLibraryStore();
    // The fixture's store is replaced first, because addRules() and patterns() work on it. The
    // rule goes in before the library is opened, so the retry finds it.
    addRules({{Kind::subject, "B", Action::reject}});
    AppTasks::shared().openLibrary(store);
    // Takes the first button found in the failure panel, so a second button there could be clicked
    // in place of the retry.
    auto* retry = page->rulesView()->current()->findChild<QPushButton*>();
    ASSERT_NE(retry, nullptr);
    retry->click();
    ASSERT_TRUE(waitFor([&] { return page->rules().has_value(); }, 5000));
    EXPECT_EQ(page->rulesView()->current(), page->table());
    EXPECT_EQ(patterns(), std::vector<std::string>{"B"});
    // A successful read doesn't clear the problem, as it says nothing about the change that
    // failed.
    EXPECT_EQ(page->problem(), failed);
    const qint64 again = page->reloads();
    page->toggle(page->rules()->front());
    ASSERT_TRUE(reloaded(again));
    EXPECT_EQ(page->problem(), std::nullopt);
    EXPECT_FALSE(line->isVisible());
}

} // namespace
} // namespace qor::test
