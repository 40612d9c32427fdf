/*
 * Drives the rule editor, the tester and the presets with clicks and keys, then checks the stored
 * rules, the announcements and what the widgets show. A change is answered later, so a test notes
 * page->reloads() before acting and waits with reloaded() before it reads the page's list. The
 * matcher's answers are tested apart from any page, by calling ruleTestAnswer directly. The last
 * test takes pictures of the page and the editor in several states.
 */
#include "appearance/Announce.h"
#include "guitesting/PageScreens.h"
#include "mailrules/IntakePresets.h"
#include "mailrules/IntakeRuleSheet.h"
#include "mailrules/IntakeRuleTester.h"
#include "mailrules/tests/IntakeRulesFixture.h"
#include "theme/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>

#include <functional>
#include <optional>

namespace qor::test {
namespace {

// The editor opens a stored rule in its mode and text, saves nothing while the text is blank,
// and otherwise writes the pattern again from the mode and the trimmed text.
TEST_F(IntakeRulesTest, TheEditorOpensInItsModeAndSavesOnlyAText) {
    // The stored rule is opened in the editor, mode, text and fieldTitle are what the sheet must
    // show before steps runs, and saved is what the store must hold afterwards.
    struct Case {
        const char* name;
        RuleSpec stored;
        const char* mode;
        const char* text;
        const char* fieldTitle;
        std::function<void(IntakeRuleSheet&)> steps;
        std::optional<MailRule> saved; // none: the sheet stays open and nothing is written
    };
    // Builds a step that replaces the text and presses Return, so these cases commit from the
    // field and not with the Save button.
    const auto type = [](const char* text) {
        return [text](IntakeRuleSheet& sheet) {
            sheet.textField()->setText(QString::fromUtf8(text));
            QTest::keyClick(sheet.textField(), Qt::Key_Return);
        };
    };
    const auto save = [](IntakeRuleSheet& sheet) { sheet.saveButton()->click(); };
    // The id 0 only fills the place; the check below puts in the id the store gave.
    const auto rule = [](Kind kind, const char* pattern, Action action) {
        return MailRule{0, kind, pattern, action, true};
    };
    // Of the rules saved untouched, only the bare literal comes back different: it opens as
    // "contains" and is written as .*invoice.*. A pattern that cannot be read as literal text
    // opens in pattern mode, where saving keeps it as it was.
    const Case cases[] = {
        {"is, unchanged",
         {Kind::subject, "^Receipt$", Action::accept},
         "is",
         "Receipt",
         "Text",
         save,
         rule(Kind::subject, "^Receipt$", Action::accept)},
        {"a backslash before a letter",
         {Kind::subject, "^\\d$", Action::accept},
         "matches the pattern",
         "^\\d$",
         "Pattern",
         save,
         rule(Kind::subject, "^\\d$", Action::accept)},
        {"a bare literal",
         {Kind::subject, "invoice", Action::reject},
         "contains",
         "invoice",
         "Text",
         save,
         rule(Kind::subject, ".*invoice.*", Action::reject)},
        {"a special between anchors",
         {Kind::sender, "^a|b$", Action::accept},
         "matches the pattern",
         "^a|b$",
         "Pattern",
         save,
         rule(Kind::sender, "^a|b$", Action::accept)},
        {"any text",
         {Kind::subject, ".*", Action::accept},
         "matches the pattern",
         ".*",
         "Pattern",
         save,
         rule(Kind::subject, ".*", Action::accept)},
        {"blank text",
         {Kind::subject, "^Receipt$", Action::accept},
         "is",
         "Receipt",
         "Text",
         type(" \t\u00A0"),
         std::nullopt},
        {"trimmed and escaped",
         {Kind::subject, "^Receipt$", Action::accept},
         "is",
         "Receipt",
         "Text",
         type("  a.b (2)\t"),
         rule(Kind::subject, "^a\\.b \\(2\\)$", Action::accept)},
        {"the mode changes, the text stays",
         {Kind::subject, ".*invoice.*", Action::accept},
         "contains",
         "invoice",
         "Text",
         [](IntakeRuleSheet& sheet) {
             // Index 2 is the pattern mode. The text stays "invoice" but is no longer wrapped, so
             // the rule is saved as a bare invoice without .* on either side.
             sheet.matchPicker()->setCurrentIndex(2);
             EXPECT_EQ(sheet.textField()->text(), QStringLiteral("invoice"));
             EXPECT_EQ(sheet.textTitle()->text(), QStringLiteral("Pattern"));
             sheet.commit();
         },
         rule(Kind::subject, "invoice", Action::accept)},
        {"only the kind and the action",
         {Kind::sender, "^a\\.b$", Action::accept},
         "is",
         "a.b",
         "Text",
         [](IntakeRuleSheet& sheet) {
             // Index 1 is the domain kind. The text is left alone, so the pattern must come
             // through the change of kind and action as it was.
             sheet.kindPicker()->setCurrentIndex(1);
             sheet.rejectButton()->click();
             sheet.commit();
         },
         rule(Kind::domain, "^a\\.b$", Action::reject)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty list, so front() below is the case's own rule.
        for (const MailRule& old : store->mail().mailRules()) store->mail().deleteMailRule(old.id);
        addRules({c.stored});
        openPage();
        page->table()->edit(page->rules()->front());
        IntakeRuleSheet* sheet = page->table()->editor();
        // An assertion rather than an expectation, since the lines below use the sheet.
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->matchPicker()->currentText(), QString::fromUtf8(c.mode));
        EXPECT_EQ(sheet->textField()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(sheet->textTitle()->text(), QString::fromUtf8(c.fieldTitle));
        // Taken before the steps run, because a save raises the count.
        const qint64 before = page->reloads();
        c.steps(*sheet);
        if (!c.saved) {
            EXPECT_FALSE(sheet->saveButton()->isEnabled());
            EXPECT_EQ(page->table()->editor(), sheet);
            EXPECT_TRUE(sheet->isVisible());
            // Lets queued events run first, so that a save wrongly under way would have the chance
            // to show up as a reload.
            QApplication::processEvents();
            EXPECT_EQ(page->reloads(), before);
            // Closes the sheet that blank text kept open, before the next case opens its own.
            sheet->reject();
            continue;
        }
        // The table lets go of its editor only after the sheet has closed, so this waits instead
        // of checking at once.
        EXPECT_TRUE(waitFor([&] { return page->table()->editor() == nullptr; }));
        ASSERT_TRUE(reloaded(before));
        MailRule expected = *c.saved;
        // The store chooses the id, so it is copied from the reloaded page; every other member
        // must match the case.
        expected.id = page->rules()->front().id;
        // Comparing the whole list also catches an edit that added a second rule instead of
        // changing the first.
        EXPECT_EQ(store->mail().mailRules(), std::vector<MailRule>{expected});
        EXPECT_EQ(lastAnnouncement(), QStringLiteral("Rule changed"));
    }
}

TEST_F(IntakeRulesTest, ADoubleClickOpensTheEditorAndCancelWritesNothing) {
    addRules({{Kind::subject, "^Receipt$", Action::accept}});
    openPage();
    IntakeRuleList* list = page->table()->list();
    // visualRect gives viewport coordinates, which is why the mouse events below go to the
    // viewport and not to the list.
    const QPoint cell = list->visualRect(page->table()->ruleModel()->index(0, IntakeRuleColumns::pattern)).center();
    // The order a window system gives: a click, then a press that becomes the double-click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, cell);
    QMouseEvent twice(QEvent::MouseButtonDblClick, cell, list->viewport()->mapToGlobal(cell), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the event can live on the stack and the editor is
    // there to be read right after.
    QApplication::sendEvent(list->viewport(), &twice);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, cell);
    IntakeRuleSheet* sheet = page->table()->editor();
    ASSERT_NE(sheet, nullptr);
    // Changes the text first, so that Escape has an edit to throw away; the stored pattern must
    // still be ^Receipt$ at the end.
    sheet->textField()->setText(QStringLiteral("other"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return page->table()->editor() == nullptr; }));
    EXPECT_EQ(patterns(), std::vector<std::string>{"^Receipt$"});
}

// One sender and subject, with the exact text and tone ruleTestAnswer has to return for them.
struct TesterCase {
    const char* name;
    const char* from;
    const char* subject;
    const char* answer;
    Theme::Color tone;
};

// The answers come from the screening's own matcher, so they are what the intake does.
TEST(IntakeRuleTesterAnswers, FollowTheScreeningsMatcher) {
    // The order matters, as the first match decides. Rule 1 is not a valid expression and must be
    // passed over without stopping the search. Rule 4 is switched off, and rule 5 accepts a sender
    // that has no domain.
    const std::vector<MailRule> rules = {
        {1, Kind::subject, "(", Action::reject, true},
        {2, Kind::subject, ".*newsletter.*", Action::reject, true},
        {3, Kind::sender, "^billing@shop\\.com$", Action::accept, true},
        {4, Kind::domain, "^spam\\.example$", Action::reject, false},
        {5, Kind::domain, "^$", Action::accept, true},
        {6, Kind::domain, "^d\\.com$", Action::reject, true},
    };
    const char* none = "No rule matches. The email is imported unless it looks like spam.";
    // In the first case the address is taken from the brackets without its spaces and matches rule
    // 3 whatever its capitals. In the second, rules 2 and 3 both match and the higher one rejects.
    // The answer quotes the rule's text, not the typed one, hence the small letters.
    const TesterCase cases[] = {
        {"display name, capitals, spaces", "Shop Billing < BILLING@Shop.com >", "Your bill",
         "Accept: Sender Address is billing@shop.com", Theme::Color::success},
        {"the higher rule wins", "billing@shop.com", "Monthly NEWSLETTER", "Reject: Subject contains newsletter",
         Theme::Color::destructiveText},
        {"a disabled rule is passed over", "x@spam.example", "Hello", none, Theme::Color::warning},
        {"no at sign: the domain is empty", "nobody", "Hello", "Accept: Sender Domain matches ^$",
         Theme::Color::success},
        {"only a subject", "", "Hello", "Accept: Sender Domain matches ^$", Theme::Color::success},
        {"the last pair of brackets", "\"a <x@y.org>\" <c@d.com>", "Hi", "Reject: Sender Domain is d.com",
         Theme::Color::destructiveText},
        {"the domain after the last at sign", "a@b@d.com", "Hi", "Reject: Sender Domain is d.com",
         Theme::Color::destructiveText},
    };
    for (const TesterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RuleTestAnswer answer = ruleTestAnswer(rules, QString::fromUtf8(c.from), QString::fromUtf8(c.subject));
        EXPECT_EQ(answer.text, QString::fromUtf8(c.answer));
        EXPECT_EQ(answer.tone, c.tone);
    }
}

TEST_F(IntakeRulesTest, TheTesterAnswersForTheListAsLoaded) {
    // Two rules with one pattern and opposite actions, so the answer's first word tells which of
    // them stands higher.
    addRules({{Kind::subject, ".*invoice.*", Action::accept}, {Kind::subject, ".*invoice.*", Action::reject}});
    // This tester is never given any rules, as on a page whose list has not arrived: test()
    // returns early and no answer appears.
    IntakeRuleTester loading;
    loading.fromField()->setText(QStringLiteral("a@b.com"));
    loading.test();
    EXPECT_EQ(loading.result(), std::nullopt);

    openPage();
    IntakeRuleTester* tester = page->tester();
    EXPECT_FALSE(tester->testButton()->isEnabled());
    // Spaces and tabs alone count as blank and leave the button off.
    tester->subjectField()->setText(QStringLiteral(" \t"));
    EXPECT_FALSE(tester->testButton()->isEnabled());
    // Return tests even blank fields: an empty subject meets no rule here.
    QTest::keyClick(tester->subjectField(), Qt::Key_Return);
    EXPECT_EQ(tester->result(), QStringLiteral("No rule matches. The email is imported unless it looks like spam."));

    // Setting the text fires textChanged, which clears the answer given for the blank fields.
    tester->subjectField()->setText(QStringLiteral("Invoice 12"));
    EXPECT_EQ(tester->result(), std::nullopt);
    tester->testButton()->click();
    EXPECT_EQ(tester->result(), QStringLiteral("Accept: Subject contains invoice"));
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Accept: Subject contains invoice"));

    // An unchanged list keeps the answer; moving the winner down clears it, and Test then answers anew.
    qint64 before = page->reloads();
    // Moving a rule to its own place still causes a reload, but the tester receives an equal list
    // and keeps its answer.
    page->move(1, 1);
    ASSERT_TRUE(reloaded(before));
    EXPECT_EQ(tester->result(), QStringLiteral("Accept: Subject contains invoice"));
    before = page->reloads();
    // Puts the accepting rule below the rejecting one. The list now differs, so the old answer
    // goes and the next test rejects.
    page->move(0, 1);
    ASSERT_TRUE(reloaded(before));
    EXPECT_EQ(tester->result(), std::nullopt);
    tester->testButton()->click();
    EXPECT_EQ(tester->result(), QStringLiteral("Reject: Subject contains invoice"));
}

// The tester's fields and a preset's field stand 32 high as laid out, in either appearance and
// with the focus: the sheet each takes at a switch must not undo the height set in code.
TEST_F(IntakeRulesTest, TheTesterAndPresetFieldsAreThirtyTwoHigh) {
    openPage();
    IntakePresetCard* preset = page->presets()->card(QStringLiteral("block-domain"));
    // A preset's field is shown only while its card is open, so the card is opened before the
    // field is measured.
    preset->button()->click();
    IntakeRuleTester* tester = page->tester();
    const std::pair<const char*, QLineEdit*> fields[] = {
        {"From address", tester->fromField()}, {"Subject", tester->subjectField()}, {"preset", preset->field()}};
    // Light comes twice so that the switch back from dark is covered as well as the switch to it.
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(appearance);
        for (const auto& [name, field] : fields) {
            field->setFocus(Qt::OtherFocusReason);
            // Waits for the height, because the layout may settle only some time after the new
            // appearance is applied.
            EXPECT_TRUE(test::waitFor([&] { return field->height() == 32; }, 5000))
                << name << " is " << field->height() << " high in "
                << (appearance == AppAppearance::dark ? "dark" : "light");
        }
    }
}

// Each preset stores its kind and action with the trimmed text under its writer.
TEST_F(IntakeRulesTest, PresetsAddTheirRules) {
    struct Case {
        const char* id;
        const char* typed;
        MailRule stored;
    };
    // The e-mail and domain presets anchor their text, while the subject preset puts .* on both
    // sides. Capitals and the ä are stored as typed; only special characters get a backslash, so
    // a.b becomes ^a\.b$.
    const Case cases[] = {
        {"accept-domain", " shop.example.com\t", {0, Kind::domain, "^shop\\.example\\.com$", Action::accept, true}},
        {"accept-email", "Billing@Shop.com", {0, Kind::sender, "^Billing@Shop\\.com$", Action::accept, true}},
        {"accept-subject", "Rechnung (März)", {0, Kind::subject, ".*Rechnung \\(März\\).*", Action::accept, true}},
        {"block-sender", "news@x.org", {0, Kind::sender, "^news@x\\.org$", Action::reject, true}},
        {"block-domain", "a.b", {0, Kind::domain, "^a\\.b$", Action::reject, true}},
    };
    // The page opens once and the rules pile up from case to case, so the final comparison covers
    // their order too.
    openPage();
    std::vector<MailRule> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        IntakePresetCard* card = page->presets()->card(QString::fromLatin1(c.id));
        ASSERT_NE(card, nullptr);
        card->button()->click();
        EXPECT_EQ(page->presets()->active(), QString::fromLatin1(c.id));
        EXPECT_TRUE(card->field()->isVisible());
        EXPECT_TRUE(card->button()->isChecked());
        // An opened card has an empty field, so its Add button stays off until there is text.
        EXPECT_FALSE(card->addButton()->isEnabled());
        card->field()->setText(QString::fromUtf8(c.typed));
        EXPECT_TRUE(card->addButton()->isEnabled());
        const qint64 before = page->reloads();
        QTest::keyClick(card->field(), Qt::Key_Return);
        // Return closes the card at once, without waiting for the store, so this is checked before
        // the reload.
        EXPECT_EQ(page->presets()->active(), std::nullopt);
        EXPECT_FALSE(card->field()->isVisible());
        ASSERT_TRUE(reloaded(before));
        EXPECT_EQ(lastAnnouncement(), QStringLiteral("Rule added"));
        expected.push_back(c.stored);
        // A new rule goes to the end of the list, so back() is the one just added and supplies the
        // id.
        expected.back().id = page->rules()->back().id;
    }
    EXPECT_EQ(store->mail().mailRules(), expected);
}

TEST_F(IntakeRulesTest, APresetRowOpensEmptyAndClosesOnEscape) {
    openPage();
    IntakePresets* presets = page->presets();
    IntakePresetCard* domain = presets->card(QStringLiteral("block-domain"));
    domain->button()->click();
    // Blank text must neither enable the button nor be added by Return, and the row stays open for
    // more typing.
    QTest::keyClicks(domain->field(), QStringLiteral(" \t "));
    EXPECT_FALSE(domain->addButton()->isEnabled());
    QTest::keyClick(domain->field(), Qt::Key_Return);
    EXPECT_EQ(presets->active(), QStringLiteral("block-domain"));

    domain->field()->setText(QStringLiteral("typed"));
    QTest::keyClick(domain->field(), Qt::Key_Escape);
    EXPECT_EQ(presets->active(), std::nullopt);
    // Escape closes the row but leaves its text in place. The field is emptied on the next
    // opening, as the end of this test shows.
    EXPECT_EQ(domain->field()->text(), QStringLiteral("typed"));
    IntakePresetCard* subject = presets->card(QStringLiteral("accept-subject"));
    subject->button()->click();
    EXPECT_TRUE(subject->field()->text().isEmpty());
    // Opening one row closes the other, so at most one preset field is on show.
    EXPECT_FALSE(domain->field()->isVisible());
    domain->button()->click();
    EXPECT_TRUE(domain->field()->text().isEmpty());
    EXPECT_FALSE(subject->field()->isVisible());
}

// Changes asked for one after the other, without waiting, are all stored in order, and each is
// answered and followed by its reload; the same text twice gives two rules.
TEST_F(IntakeRulesTest, QuickChangesAreAllStoredInOrder) {
    openPage();
    const qint64 before = page->reloads();
    // The loop doesn't wait for any answer, so the second and third additions may be asked for
    // while an earlier one is still running.
    for (const char* typed : {"one.com", "two.com", "two.com"}) {
        IntakePresetCard* card = page->presets()->card(QStringLiteral("accept-domain"));
        // Return closed the card in the round before, so each round has to open it again, which
        // also empties the field.
        card->button()->click();
        QTest::keyClicks(card->field(), QString::fromLatin1(typed));
        QTest::keyClick(card->field(), Qt::Key_Return);
    }
    // Waits for three reloads, one for each change, so the list read below includes the last
    // addition.
    ASSERT_TRUE(reloaded(before, 3));
    EXPECT_EQ(patterns(), (std::vector<std::string>{"^one\\.com$", "^two\\.com$", "^two\\.com$"}));
    EXPECT_EQ(page->table()->rules().size(), 3u);
}

using IntakeRulesScreens = PageScreens<IntakeRulesTest>;

TEST_F(IntakeRulesScreens, RulesPage) {
    // The list mixes an accepting, a rejecting and a switched-off rule, a non-ASCII pattern, and a
    // long one that reads as "matches" because its special characters are bare.
    addRules({{Kind::domain, "^shop\\.example\\.com$", Action::accept},
              {Kind::subject, ".*newsletter.*", Action::reject},
              {Kind::sender, "^billing@energie-müller\\.de$", Action::accept, false},
              {Kind::subject, "^(invoice|receipt) #[0-9]+ for a very long customer account name$", Action::accept}});
    const auto framed = [&](QScrollArea& frame) {
        // Created without a parent; setWidget below gives the view to the scroll area, which
        // deletes it.
        auto* view = new IntakeRulesView(store);
        frame.setWidgetResizable(true);
        frame.setWidget(view);
        frame.resize(1040, 1180);
        frame.show();
        // The load starts with show(), so the wait has to come after it. An empty list also has a
        // value and ends the wait.
        EXPECT_TRUE(waitFor([&] { return view->rules().has_value(); }, 5000));
        return view;
    };
    QScrollArea frame;
    IntakeRulesView* view = framed(frame);
    IntakePresetCard* card = view->presets()->card(QStringLiteral("accept-email"));
    card->button()->click();
    // The text is left unfinished and not submitted, so the card stays open for the picture.
    QTest::keyClicks(card->field(), QStringLiteral("bills@"));
    // The domain shop.example.com meets the first rule and the subject meets the second. The first
    // decides, so the picture shows an accepting answer although the subject is a newsletter's.
    view->tester()->fromField()->setText(QStringLiteral("Shop <News@Shop.example.com>"));
    view->tester()->subjectField()->setText(QStringLiteral("Our newsletter"));
    view->tester()->testButton()->click();
    shootThree(&frame, QStringLiteral("rules-page"));

    // Turning the switch on retires the preset grid, so the card pointer from above must not be
    // used after this.
    view->advancedSwitch()->click();
    shootThree(&frame, QStringLiteral("rules-advanced"));

    // Index 1 is the newsletter rule, which opens as "contains" with the text newsletter.
    view->table()->edit(view->rules()->at(1));
    IntakeRuleSheet* sheet = view->table()->editor();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return sheet->isVisible(); }));
    shoot(sheet, QStringLiteral("rule-editor-light"));
    AppAppearances::apply(AppAppearance::dark);
    shoot(sheet, QStringLiteral("rule-editor-dark"));
    // Back to light, so the dark picture of the editor does not change how the later ones start.
    AppAppearances::apply(AppAppearance::light);
    sheet->reject();

    // Deletes straight through the store, which bypasses the open view. The empty state is
    // therefore taken from a second view that loads the list afresh.
    for (const MailRule& rule : store->mail().mailRules()) store->mail().deleteMailRule(rule.id);
    QScrollArea empty;
    framed(empty);
    shootThree(&empty, QStringLiteral("rules-empty"));
}

} // namespace
} // namespace qor::test
