// The review's parts on their own: a row's emphasis, percentage, spoken label and newest
// documents; the keys and the selection of a changing list; the sure matches bar's thresholds and
// sheet; the group row's ticks, kept name and merge-as menu; and what each decision stores,
// settles and says.
#include "people/EntitiesPage.h"
#include "people/EntityBulkToolbar.h"
#include "people/EntityCardGrid.h"
#include "people/EntityGroupRow.h"
#include "people/EntityReviewDecisions.h"
#include "people/EntityReviewKeys.h"
#include "people/EntityReviewRow.h"
#include "controls/Checkbox.h"

#include "guitesting/MenuClicks.h"
#include "guitesting/TestSupport.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qor::test::reviewparts {
namespace {

// Builds an item without a library. An organization's key stands bare, while other kinds put their
// raw value and a colon before it, so a person's begins with "person:". Documents get the ids 1,
// 2, 3 and so on with names such as doc1.pdf, and no dates; a count of 0 gives an item without
// documents.
EntityItem named(const std::string& name, EntityKind kind = EntityKind::organization, std::size_t documents = 1) {
    EntityItem item;
    item.name = name;
    item.kind = kind;
    const std::string key =
        (kind == EntityKind::organization ? "" : std::string(rawValue(kind)) + ":") + EntityName::key(name);
    item.keys = {key};
    item.readKey = key;
    for (std::size_t i = 0; i < documents; ++i) {
        LibraryRow row;
        row.id = std::int64_t(i + 1);
        row.name = "doc" + std::to_string(i + 1) + ".pdf";
        item.documents.push_back(row);
    }
    return item;
}

TEST(EntityReviewRowTest, PiecesAreEmphasisedWhereTheOtherNameLacksAWord) {
    using P = EntityReviewRow::Piece;
    struct Case {
        std::string name, against;
        std::vector<P> pieces;
    };
    // The flag marks a word the other name lacks. Case and punctuation don't count, so "Corp"
    // finds "corp.", but "Corp." and "Corporation" differ and are marked both ways round. A lone
    // "&" is never marked and matches no word, and a double space yields an empty piece.
    const Case cases[] = {
        {"Acme Corp.", "ACME Corporation", {{"Acme", false}, {"Corp.", true}}},
        {"ACME Corporation", "Acme Corp.", {{"ACME", false}, {"Corporation", true}}},
        {"Acme Corp", "ACME corp.", {{"Acme", false}, {"Corp", false}}},
        {"Smith & Sons", "Jones", {{"Smith", true}, {"&", false}, {"Sons", true}}},
        {"Zoë  Quist", "zoë quist", {{"Zoë", false}, {"", false}, {"Quist", false}}},
        {"Zoë Quist", "&", {{"Zoë", true}, {"Quist", true}}},
    };
    for (const Case& c : cases) EXPECT_EQ(EntityReviewRow::namePieces(c.name, c.against), c.pieces) << c.name;
    // Names from documents are escaped before they reach the rich text.
    const QString shown = EntityReviewRow::nameText("<b>Tom</b> & Co", "tom");
    // The typed tags must come out escaped and in one run with the word between them. As no raw b
    // tag may appear at all, the emphasis on "Co" can't be written with that tag either.
    EXPECT_TRUE(shown.contains("&lt;b&gt;Tom&lt;/b&gt;")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("<b>"));
}

TEST(EntityReviewRowTest, PercentSpokenLabelAndSummary) {
    test::app();
    // The texts below are compared in English, and the default locale is one setting for the whole
    // process, so it is set here and not taken from the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Scores outside 0 to 1 are clamped before they are shown; 0.874 is 87.4 percent and rounds to
    // 87.
    EXPECT_EQ(EntityReviewRow::percent(1.2), "100%");
    EXPECT_EQ(EntityReviewRow::percent(-0.3), "0%");
    EXPECT_EQ(EntityReviewRow::percent(0.874), "87%");
    EntitySuggestion pair{named("Acme Ltd", EntityKind::organization, 3), named("ACME Limited"), 0.87, std::nullopt};
    EXPECT_EQ(EntityReviewRow::spokenLabel(pair), "Acme Ltd and ACME Limited, names 87% alike");
    // A clue follows the percentage as a sentence of its own; without one the label ends at
    // "alike", with no full stop.
    pair.clue = "Both linked to Pat Moss";
    EXPECT_EQ(EntityReviewRow::spokenLabel(pair),
              "Acme Ltd and ACME Limited, names 87% alike. Both linked to Pat Moss");
    EXPECT_EQ(EntityReviewRow::spokenSummary(pair.one), "Acme Ltd, organization, 3 documents");
    EntityItem card = named("Kestrel Café", EntityKind::organization, 0);
    // The flag replaces the document count, so the item isn't announced with 0 documents.
    card.statementOnly = true;
    EXPECT_EQ(EntityReviewRow::spokenSummary(card), "Kestrel Café, organization, seen only on statements");
    EXPECT_EQ(EntityReviewRow::spokenSummary(named("Dana Ruiz", EntityKind::person)), "Dana Ruiz, person, 1 document");
}

TEST(EntityReviewRowTest, NewestThreeByCardDateElseAddedKeepingTies) {
    EntityItem item = named("Acme", EntityKind::organization, 5);
    // Fails loudly on a day that can't be read, since value() throws on an empty optional.
    const auto day = [](const char* d) { return EntityItem::day(std::string(d)).value(); };
    // Document 2 has no readable date and falls back to the day it was added, 2024-06-01. Document
    // 3 has a time, but just its day counts, so the two tie and stay in list order. Documents 1
    // and 5 tie on 2024-03-05; the third place goes to 1, which comes first, and 5 and 4 drop out.
    item.documents[0].date = "2024-03-05";
    item.documents[1].date = "not a date";
    item.documents[1].addedAt = day("2024-06-01");
    item.documents[2].date = "2024-06-01T10:00";
    item.documents[3].date = "2023-01-01";
    item.documents[4].date = "2024-03-05";
    std::vector<std::int64_t> ids;
    for (const LibraryRow& r : EntityReviewRow::newest(item)) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 3, 1})); // 2 and 3 tie on the day; 1 before 5
    test::app();
    // The third member is the function that opens a document. Left empty, it takes away the
    // chevron, which is why callers must test chevron() for null.
    EntityReviewRow bare({{item, named("Acme Co"), 0.9, std::nullopt}, {}, {}, {}, {}});
    EXPECT_EQ(bare.chevron(), nullptr); // no open: no documents to show
    EntityReviewRow row({{item, named("Acme Co"), 0.9, std::nullopt}, {}, [](std::int64_t) {}, {}, {}});
    ASSERT_NE(row.chevron(), nullptr);
    EXPECT_EQ(row.chevron()->accessibleName(), "Show documents");
    row.chevron()->click();
    EXPECT_TRUE(row.isExpanded());
    EXPECT_EQ(row.chevron()->accessibleName(), "Hide documents");
    QMenu menu;
    row.fillMenu(menu);
    QStringList titles;
    // A separator is written as "-", so the comparison covers its place as well as the titles.
    for (QAction* a : menu.actions()) titles << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(titles, (QStringList{"-", "Show Acme", "Show Acme Co"}));
}

TEST(EntityReviewKeysTest, MovesStayInsideAndTheSelectionFollowsAShrinkingList) {
    test::app();
    // The list and the scroll area are declared before the keys that point to them, so they are
    // destroyed after them.
    QWidget list;
    QScrollArea scroll;
    EntityReviewKeys keys(&list, &scroll);
    std::vector<std::string> calls;
    // The letter tells which action ran and the number which row it was given: m for merge, s for
    // keep separate, o for open.
    keys.setActions({[&](int i) { calls.push_back("m" + std::to_string(i)); },
                     [&](int i) { calls.push_back("s" + std::to_string(i)); },
                     [&](int i) { calls.push_back("o" + std::to_string(i)); }});
    // press returns whether the key was used, so false leaves the key for others to handle.
    const auto handled = [&](int key) { return keys.press(key); };
    EXPECT_FALSE(handled(Qt::Key_Down)); // an empty list answers no key
    keys.setCount(10);
    // The selection starts on row 0, so nine presses reach row 9 and the other three stay there.
    // They still count as handled, so a held key doesn't spill over to another widget.
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(handled(Qt::Key_J)); // a held key stops on the last row
    EXPECT_EQ(keys.selected(), 9);
    // K and Up both step back by one, from 9 to 7.
    EXPECT_TRUE(handled(Qt::Key_K));
    EXPECT_TRUE(handled(Qt::Key_Up));
    EXPECT_EQ(keys.selected(), 7);
    EXPECT_TRUE(handled(Qt::Key_M));
    EXPECT_TRUE(handled(Qt::Key_S));
    EXPECT_TRUE(handled(Qt::Key_Return));
    EXPECT_EQ(calls, (std::vector<std::string>{"m7", "s7", "o7"}));
    for (int key : {Qt::Key_Tab, Qt::Key_Space, Qt::Key_Escape, Qt::Key_X}) EXPECT_FALSE(handled(key)) << key;
    // Row 7 no longer exists in a list of four, so the selection moves to the last row, 3. Growing
    // the list again doesn't bring 7 back: the earlier position isn't remembered.
    keys.setCount(4);
    EXPECT_EQ(keys.selected(), 3);
    keys.setCount(10);
    EXPECT_EQ(keys.selected(), 3);
    keys.setSelected(0);
    EXPECT_TRUE(handled(Qt::Key_Up));
    EXPECT_EQ(keys.selected(), 0);
    // An empty list also reports 0, so selected() alone doesn't prove that there is a row.
    keys.setCount(0);
    EXPECT_EQ(keys.selected(), 0);
}

TEST(EntityBulkToolbarTest, WholePercentsDecideEachList) {
    test::app();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    std::vector<EntitySuggestion> pending;
    // As whole percents these are 92, 91, 65, 66, 50 and 49. Each score lies just beside a
    // rounding edge, so comparing the raw numbers would give other lists.
    for (double score : {0.9151, 0.9149, 0.6549, 0.6551, 0.4951, 0.4949})
        pending.push_back({named("A" + std::to_string(score)), named("B" + std::to_string(score)), score, {}});
    const auto scores = [](const std::vector<EntitySuggestion>& list) {
        std::vector<double> out;
        for (const auto& s : list) out.push_back(s.score);
        return out;
    };
    // 92 percent is sure and 91 is not. In the next check 0.4951 shows as 50% and passes a limit
    // of 0.5 although it is smaller, and after it 0.6549 passes a limit of 65% while 0.6551, shown
    // as 66%, doesn't. The order of the pending list is kept.
    EXPECT_EQ(scores(EntityBulkToolbar::sure(pending)), (std::vector<double>{0.9151}));
    EXPECT_EQ(scores(EntityBulkToolbar::atLeast(pending, 0.5)),
              (std::vector<double>{0.9151, 0.9149, 0.6549, 0.6551, 0.4951}));
    EXPECT_EQ(scores(EntityBulkToolbar::atMost(pending, 0.65)), (std::vector<double>{0.6549, 0.4951, 0.4949}));
    // The limits 0 and 1 let every pair through.
    EXPECT_EQ(EntityBulkToolbar::atLeast(pending, 0).size(), pending.size());
    EXPECT_EQ(EntityBulkToolbar::atMost(pending, 1).size(), pending.size());

    std::vector<std::pair<std::size_t, bool>> applied;
    EntityBulkToolbar bar(pending, [&](const std::vector<EntitySuggestion>& l, bool m) {
        applied.push_back({l.size(), m});
    });
    EXPECT_EQ(bar.sureButton()->text(), "Merge 1 Sure Match\u2026");
    bar.setMore(true);
    // Accepting from 50% takes five of the six pairs. The other button's three are those at 65% or
    // below, so the two lists overlap: the pairs at 65% and 50% are in both.
    bar.setAccept(0.5);
    EXPECT_EQ(bar.mergeButton()->text(), "Merge 5 Pairs");
    EXPECT_EQ(bar.separateButton()->text(), "Keep 3 Pairs Separate");
    bar.mergeButton()->click();
    bar.separateButton()->click();
    // The callback gets the list and whether to merge it. The bar doesn't shrink its own lists
    // after a click, so the second click still sends three pairs.
    EXPECT_EQ(applied, (std::vector<std::pair<std::size_t, bool>>{{5, true}, {3, false}}));
    // The one pair here is at 91%, so nothing is sure. Zero takes the plural, and the button is
    // disabled.
    EntityBulkToolbar none({pending[1]}, {});
    EXPECT_EQ(none.sureButton()->text(), "Merge 0 Sure Matches\u2026");
    EXPECT_FALSE(none.sureButton()->isEnabled());

    std::vector<std::size_t> merged;
    // The sheet opens with both pairs ticked, hence "Deselect All".
    EntitySureSheet sheet({pending[0], pending[1]},
                          [&](const std::vector<EntitySuggestion>& l) { merged.push_back(l.size()); });
    EXPECT_EQ(sheet.allButton()->text(), "Deselect All");
    EXPECT_EQ(sheet.mergeButton()->text(), "Merge 2 Pairs");
    // One missing tick is enough to turn the button into "Select All". The next click then ticks
    // both again, and the one after clears both, which disables the merge.
    sheet.setTicked(pending[0].id(), false);
    EXPECT_EQ(sheet.allButton()->text(), "Select All");
    EXPECT_EQ(sheet.mergeButton()->text(), "Merge 1 Pair");
    sheet.allButton()->click();
    EXPECT_EQ(sheet.mergeButton()->text(), "Merge 2 Pairs");
    sheet.allButton()->click();
    EXPECT_FALSE(sheet.mergeButton()->isEnabled());
    // Closing the sheet without merging must not reach the callback.
    sheet.reject();
    EXPECT_TRUE(merged.empty());
}

TEST(EntityGroupRowTest, TicksMoveTheKeptNameAndTheMergeAsMenu) {
    test::app();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EntityMatchGroup group{{named("Acme", EntityKind::organization, 3),
                            named("Acme Widgets", EntityKind::organization, 2),
                            named("Acme Tools", EntityKind::organization, 1)},
                           {}};
    // A group without pairs has no score to show and gives 0%.
    EXPECT_EQ(EntityGroupRow::similarity(group), "0%");
    group.pairs = {{group.members[0], group.members[1], 0.917, {}}, {group.members[1], group.members[2], 0.925, {}}};
    EXPECT_EQ(EntityGroupRow::similarity(group), "92%"); // 92.5 ties to even
    EXPECT_EQ(EntityGroupRow::spokenLabel(group), "Acme, Acme Widgets, Acme Tools, names 92% alike");
    // The ticks live outside the row, which reads and writes them through the two functions passed
    // last. The test can therefore change the set directly between clicks.
    TextSet ticked{group.members[1].id()};
    std::vector<std::pair<std::size_t, std::string>> merges;
    EntityGroupRow row({group,
                        {},
                        [&](const TextSet& t, const std::optional<EntityItem>& keep) {
                            merges.push_back({t.size(), keep ? keep->name : "-"});
                        },
                        {},
                        [&] { return ticked; },
                        [&](const TextSet& t) { ticked = t; }});
    // isVisible is false for a child of a hidden widget, so the row must be shown before the
    // merge-as menu is checked.
    row.show();
    EXPECT_FALSE(row.mergeButton()->isEnabled());
    EXPECT_EQ(row.mergeButton()->text(), "Merge 1 Name");
    EXPECT_FALSE(row.mergeAsMenu()->isVisible());
    // One ticked name leaves nothing to merge, so there is no kept name either.
    EXPECT_FALSE(EntityGroupRow::kept(group, ticked));
    // kept() works from the set it is given. In each step below it returns the ticked name with
    // the most documents, which here is also the first one ticked in the group's order.
    ticked.insert(group.members[2].id());
    EXPECT_EQ(EntityGroupRow::kept(group, ticked)->name, "Acme Widgets");
    ticked.insert(group.members[0].id());
    EXPECT_EQ(EntityGroupRow::kept(group, ticked)->name, "Acme");
    // The boxes come in the order of the members, so the first belongs to Acme.
    const auto ticks = row.findChildren<Checkbox*>();
    ASSERT_EQ(ticks.size(), 3);
    ticks[0]->click(); // unticks Acme: the kept name moves on
    EXPECT_EQ(EntityGroupRow::kept(group, ticked)->name, "Acme Widgets");
    ASSERT_TRUE(row.mergeAsMenu()->isVisible());
    QStringList items;
    for (QAction* a : row.mergeAsMenu()->menu()->actions()) items << a->text();
    // The menu offers the ticked names alone; Acme is missing since its tick was taken away.
    EXPECT_EQ(items, (QStringList{"Merge as \u201CAcme Widgets\u201D", "Merge as \u201CAcme Tools\u201D"}));
    // The plain merge passes no name and leaves the choice to the receiver, while the menu entry
    // passes its own. Both send the two ticked ids.
    row.mergeButton()->click();
    row.mergeAsMenu()->menu()->actions()[1]->trigger();
    EXPECT_EQ(merges, (std::vector<std::pair<std::size_t, std::string>>{{2, "-"}, {2, "Acme Tools"}}));
}

// A merge of ticked names settles only the pairs both of whose names were ticked: the others stay
// on the list.
TEST(EntityReviewDecisionsTest, WhatEachDecisionStoresSettlesAndSays) {
    const EntityItem acme = named("Acme", EntityKind::organization, 3), widgets = named("Acme Widgets"),
                     tools = named("Acme Tools");
    // The two pairs share Acme Widgets, so a merge that leaves Acme Tools unticked covers the
    // first pair and half of the second.
    const EntitySuggestion first{acme, widgets, 0.9, {}}, second{widgets, tools, 0.8, {}};
    struct Case {
        std::vector<EntitySuggestion> pairs;
        bool merged;
        QString text, actionName;
    };
    // One pair is described by its two names, several by their number.
    for (const Case& c :
         {Case{{first}, true, "Merged \u201CAcme\u201D and \u201CAcme Widgets\u201D.", "Merge"},
          Case{{first}, false, "Kept \u201CAcme\u201D and \u201CAcme Widgets\u201D separate.", "Keep Separate"},
          Case{{first, second}, false, "Kept 2 pairs separate.", "Keep Separate"}}) {
        const EntityReviewDecisions::Decision d = EntityReviewDecisions::ofPairs(c.pairs, c.merged);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.actionName, c.actionName);
        ASSERT_EQ(d.decisions.size(), c.pairs.size());
        ASSERT_EQ(d.settled.size(), c.pairs.size());
        for (std::size_t i = 0; i < c.pairs.size(); ++i) {
            // The decisions and the settled pairs keep the order of the pairs given, so index i
            // means the same pair in the three lists.
            EXPECT_EQ(d.decisions[i], EntityDecision::ordered(c.pairs[i].one.id(), c.pairs[i].other.id(), c.merged));
            EXPECT_EQ(d.settled[i].id(), c.pairs[i].id());
        }
    }

    const EntityMatchGroup group{{acme, widgets, tools}, {first, second}};
    // The last argument is the id of the name kept. Two ticked names give one decision, and the
    // second pair isn't settled because Acme Tools wasn't ticked.
    const EntityReviewDecisions::Decision d =
        EntityReviewDecisions::ofTicked(group, {acme.id(), widgets.id()}, widgets.id());
    EXPECT_EQ(d.text, "Merged 2 names into \u201CAcme Widgets\u201D.");
    EXPECT_EQ(d.actionName, "Merge");
    EXPECT_EQ(d.decisions, (std::vector<EntityDecision>{EntityDecision::ordered(acme.id(), widgets.id(), true)}));
    ASSERT_EQ(d.settled.size(), 1u);
    EXPECT_EQ(d.settled[0].id(), first.id());
}

TEST(EntityCardGridTest, ArrowsStepByOneAndThreeClampedAndTypingPicksAName) {
    std::vector<EntityItem> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(named("Name " + std::to_string(i), EntityKind::person));
    const auto id = [&](int i) { return std::optional(ten[std::size_t(i)].id()); };
    struct Case {
        std::optional<std::string> from;
        int step;
        std::optional<std::string> to;
    };
    // A step past either end stops on the first or last name: 1 minus 3 gives 0, and 7 plus 3
    // gives 9. An id that is no longer in the list and no selection at all both count from index
    // 0, so a step of 3 without a selection lands on 3.
    const Case cases[] = {
        {id(1), -3, id(0)},       {id(1), 3, id(4)}, {id(4), 3, id(7)},  {id(7), 3, id(9)},
        {id(9), 3, id(9)},        {id(9), 1, id(9)}, {id(0), -1, id(0)}, {std::string("person:gone"), 1, id(1)},
        {std::nullopt, 3, id(3)},
    };
    for (const Case& c : cases) EXPECT_EQ(EntityCardGrid::moved(ten, c.from, c.step), c.to) << c.from.value_or("-");
    // Without names there is nothing to select, so the result is empty and not an index.
    EXPECT_EQ(EntityCardGrid::moved({}, std::nullopt, 1), std::nullopt);

    const std::vector<EntityItem> people{named("Zoë Quist", EntityKind::person), named("Zed Ames", EntityKind::person),
                                         named("zoltan Berg", EntityKind::person)};
    // The first match in list order wins, so "z" picks Zoë Quist although Zed would sort earlier.
    // Case is ignored, and the text must match from the start of the whole name, which is why "q"
    // doesn't find Quist.
    EXPECT_EQ(EntityCardGrid::typed(people, "z"), people[0].id());
    EXPECT_EQ(EntityCardGrid::typed(people, "zol"), people[2].id());
    EXPECT_EQ(EntityCardGrid::typed(people, "q"), std::nullopt);
    // The prefix grows within a second and starts afresh after a longer pause.
    EXPECT_EQ(EntityCardGrid::prefixAfter("zo", "L", 1000), "zol");
    // The limit is inclusive: 1000 still extends the prefix, 1001 doesn't. A negative time also
    // starts afresh.
    EXPECT_EQ(EntityCardGrid::prefixAfter("zo", "l", 1001), "l");
    EXPECT_EQ(EntityCardGrid::prefixAfter("zo", "l", -1), "l");
}

TEST(EntityCardGridTest, SpokenDescriptionAndTheEntitiesPageTexts) {
    test::app();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EntityItem acme = named("Acme", EntityKind::organization, 3);
    // None of the documents has a date yet, so the text ends at the count.
    EXPECT_EQ(EntityCardDelegate::spokenDescription(acme), "Acme, organization, 3 documents");
    // The later of the two dates is named although it isn't on the last document, and the one
    // without a date is passed over. A label given as second argument goes in front with a colon.
    acme.documents[1].date = "2024-03-05";
    acme.documents[2].date = "2023-12-31";
    EXPECT_EQ(EntityCardDelegate::spokenDescription(acme, QStringLiteral("Sender")),
              "Sender: Acme, organization, 3 documents, newest Mar 5, 2024");
    EntityItem card = named("Kestrel Café", EntityKind::organization, 0);
    card.statementOnly = true;
    EXPECT_EQ(EntityCardDelegate::spokenDescription(card), "Kestrel Café, organization, seen only on statements");

    // The text typed is trimmed and compared without case, accented letters included, and blank
    // text matches any name. It must occur in the name as one run, so the same words in another
    // order don't match.
    EXPECT_TRUE(EntitiesPage::matches(named("Zoë Quist", EntityKind::person), " \tzOË "));
    EXPECT_TRUE(EntitiesPage::matches(named("Zoë Quist", EntityKind::person), "  "));
    EXPECT_FALSE(EntitiesPage::matches(named("Zoë Quist", EntityKind::person), "Quist Zoë"));
    using Texts = std::pair<QString, QString>;
    EXPECT_EQ(EntitiesPage::emptyTexts(std::nullopt, ""),
              Texts("No people, organizations or places yet",
                    "Import a few documents and the people, organizations or places they name appear here, with "
                    "their documents."));
    // A query of blanks counts as none, so the text speaks of an empty list and not of a failed
    // search. A query with letters is quoted just as it was typed, with its outer spaces.
    EXPECT_EQ(EntitiesPage::emptyTexts(EntityKind::place, " ").first, "No places yet");
    EXPECT_EQ(EntitiesPage::emptyTexts(EntityKind::place, " Elm ").second, "No name here contains \u201C Elm \u201D.");
}

// A row's context menu, opened with a right click, while the list is drawn again under it: the
// row goes and its menu with it. Then a new row's menu answers a pick.
TEST(EntityReviewRowTest, ARowsMenuGoesWithTheRowAndAnswersAPick) {
    test::app();
    EntityMatchGroup three{{named("Acme"), named("Acme Widgets"), named("Acme Tools")}, {}};
    three.pairs = {{three.members[0], three.members[1], 0.9, {}}, {three.members[1], three.members[2], 0.9, {}}};
    std::vector<std::string> heard;
    const auto show = [&](const EntityItem& item) { heard.push_back("show " + item.name); };
    const auto keepApart = [&] { heard.emplace_back("keep apart"); };
    struct Case {
        const char* name;
        // Makes a fresh row under the given parent, as each case needs two: one that is deleted
        // under its menu and one that answers the pick.
        std::function<QWidget*(QWidget*)> make;
        QString pick;
        std::string heard;
    };
    const Case cases[] = {
        {"a pair",
         [&](QWidget* parent) {
             return new EntityReviewRow({{named("Acme Ltd"), named("ACME Limited"), 0.87, {}}, show, {}, {}, {}},
                                        parent);
         },
         QStringLiteral("Show ACME Limited"), "show ACME Limited"},
        {"a group",
         [&](QWidget* parent) {
             // Nothing is ticked in this group, and keeping all separate must be on offer all the
             // same.
             return new EntityGroupRow({three, show, {}, keepApart, [] { return TextSet(); }, [](const TextSet&) {}},
                                       parent);
         },
         QStringLiteral("Keep All Separate"), "keep apart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        QWidget list;
        auto* column = new QVBoxLayout(&list);
        list.resize(900, 300);
        // A QPointer turns null when its widget is destroyed, which is what the wait below watches
        // for.
        QPointer<QWidget> row = c.make(&list);
        column->addWidget(row);
        list.show();
        // The right click goes through the window, so the window has to be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        EXPECT_TRUE(withMenuOpen([&] { rightClickThroughWindow(row); },
                                 [&](QMenu*) {
                                     row->hide();
                                     // deleteLater leaves the deletion to the event loop, so the
                                     // wait has to run here, while the menu is still open.
                                     row->deleteLater();
                                     EXPECT_TRUE(waitFor([&] { return !row; }, 5000));
                                 }));
        // No popup may outlive the row it was opened from.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

        row = c.make(&list);
        column->addWidget(row);
        // A row added to a list already shown becomes visible once the layout's events have run,
        // so the click must wait for that.
        ASSERT_TRUE(waitFor([&] { return row->isVisible(); }, 5000));
        EXPECT_TRUE(pickFromMenu([&] { rightClickThroughWindow(row); }, c.pick));
        // heard was cleared at the start of the case, so this also shows that the first menu
        // triggered nothing when it went.
        EXPECT_EQ(heard, std::vector<std::string>{c.heard});
    }
}

} // namespace
} // namespace qor::test::reviewparts
