/*
 * Checks how the steps of a run become a status and a line of counts, and how the cards and the
 * history list show them. Status and counts are functions of a run alone and are checked from a
 * table; the card and list tests create widgets, so they call test::app() first. The list takes
 * whole sets of runs through setRuns and matches them to its cards by id, which lets an open card
 * stay open across a reload.
 */
#include "fetchpage/TriggersHistoryTab.h"
#include "fetchpage/TriggersRunCard.h"

#include "guitesting/TestSupport.h"
#include "webagent/TriggersTimeline.h"

#include <store/core/ImportStatus.h>

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace qor {
namespace {

using Kind = TriggerStep::Kind;

TriggerStep step(Kind kind, const std::string& detail = "bank.example/",
                 std::optional<ImportStatus> filed = std::nullopt) {
    TriggerStep made;
    made.at = 1'700'000'000;
    made.kind = kind;
    made.detail = detail;
    made.result = "Opened";
    // Two filed steps in one case share document id 7 and still count as two downloads, because
    // their details differ.
    if (filed) made.document = std::pair{std::int64_t{7}, *filed};
    return made;
}

// A download the session turned down, with the words it logged.
TriggerStep refused(const std::string& detail, const std::string& result) {
    TriggerStep made = step(Kind::download, detail);
    // A refused download has the same kind as a taken one; the result's wording alone tells them
    // apart, so these words must stay in step with what the session logs.
    made.result = result;
    return made;
}

TriggerRun run(std::int64_t id, std::vector<TriggerStep> steps) {
    return TriggerRun{id, std::nullopt, "Bank", 1'700'000'000, std::move(steps)};
}

// The cases fix an order. A document being read beats a failed one, a failed one beats a download
// with no document yet, and such a download beats a later failed step, which gives Failed where no
// download came before it.
TEST(TriggersRunCard, StatusAndCounts) {
    struct Case {
        const char* name;
        std::vector<TriggerStep> steps;
        QString status;
        PillStyle style;
        QString counts;
    };
    // Pages count per visit, downloads per distinct detail: two equal navigations, Auszug.pdf
    // twice and Umsätze.csv give 2 pages and 2 downloads. Refused downloads add nothing, and
    // scheduled and handoff steps enter neither number.
    const std::vector<Case> cases{
        {"no steps", {}, QStringLiteral("No download"), PillStyle::outline, QStringLiteral("0 pages · 0 downloads")},
        {"one saved, one queued: done",
         {step(Kind::download, "a.pdf", ImportStatus::queued), step(Kind::download, "b.pdf", ImportStatus::saved)},
         QStringLiteral("Done"),
         PillStyle::success,
         QStringLiteral("0 pages · 2 downloads")},
        {"reading before failed",
         {step(Kind::download, "a.pdf", ImportStatus::failed), step(Kind::download, "b.pdf", ImportStatus::reading)},
         QStringLiteral("Importing"),
         PillStyle::secondary,
         QStringLiteral("0 pages · 2 downloads")},
        {"a failed document before a download step",
         {step(Kind::navigation), step(Kind::download, "a.pdf", ImportStatus::failed), step(Kind::download, "b.pdf")},
         QStringLiteral("Failed"),
         PillStyle::destructive,
         QStringLiteral("1 page · 2 downloads")},
        {"downloads without a document yet",
         {step(Kind::navigation), step(Kind::navigation), step(Kind::download, "a.pdf"), step(Kind::failed)},
         QStringLiteral("Downloaded"),
         PillStyle::outline,
         QStringLiteral("2 pages · 1 download")},
        {"navigated, then failed",
         {step(Kind::navigation), step(Kind::failed)},
         QStringLiteral("Failed"),
         PillStyle::destructive,
         QStringLiteral("1 page · 0 downloads")},
        {"same file twice counts once, repeated page twice",
         {step(Kind::navigation), step(Kind::navigation), step(Kind::download, "Auszug.pdf"),
          step(Kind::download, "Auszug.pdf"), step(Kind::download, "Umsätze.csv")},
         QStringLiteral("Downloaded"),
         PillStyle::outline,
         QStringLiteral("2 pages · 2 downloads")},
        {"a page whose only download was refused",
         {step(Kind::navigation), refused("statement.pdf", "Not imported: the file isn't a PDF")},
         QStringLiteral("No download"),
         PillStyle::outline,
         QStringLiteral("1 page · 0 downloads")},
        {"a download too large, one not kept, then a taken one",
         {refused("all.csv", "Not imported: the file is over 20 MB"), refused("ad.pdf", "Discarded: not kept"),
          step(Kind::download, "Auszug.pdf")},
         QStringLiteral("Downloaded"),
         PillStyle::outline,
         QStringLiteral("0 pages · 1 download")},
        {"automatic run",
         {step(Kind::scheduled, "Automatic run"), step(Kind::navigation), step(Kind::handoff)},
         QStringLiteral("No download"),
         PillStyle::outline,
         QStringLiteral("Automatic · 1 page · 0 downloads")},
    };
    for (const Case& c : cases) {
        const TriggerRun shown = run(1, c.steps);
        EXPECT_EQ(TriggersRunCard::status(shown).text, c.status) << c.name;
        EXPECT_EQ(TriggersRunCard::status(shown).style, c.style) << c.name;
        EXPECT_EQ(TriggersRunCard::counts(shown), c.counts) << c.name;
    }
}

TEST(TriggersRunCard, ExpandsToItsStepsAndOffersDeleteOnlyWhenGiven) {
    test::app();
    // The last argument is the delete action; left empty, it keeps Delete Run… out of the menu.
    TriggersRunCard bare(run(1, {}), {}, {});
    EXPECT_EQ(bare.menuTitles(), QStringList{QStringLiteral("Show Steps")});
    EXPECT_EQ(bare.summary()->accessibleDescription(), QStringLiteral("Collapsed"));
    bare.summary()->click();
    ASSERT_NE(bare.timeline(), nullptr);
    EXPECT_FALSE(bare.timeline()->emptyCard()->isHidden()); // a run without steps shows the empty timeline
    EXPECT_EQ(bare.summary()->accessibleDescription(), QStringLiteral("Expanded"));
    EXPECT_EQ(bare.menuTitles(), QStringList{QStringLiteral("Hide Steps")});

    int removed = 0;
    TriggersRunCard card(run(2, {step(Kind::navigation)}), {}, [&] { ++removed; });
    EXPECT_EQ(card.menuTitles(), (QStringList{QStringLiteral("Show Steps"), QStringLiteral("Delete Run…")}));
    // The accessible name closes with the counts, so they can be heard without opening the card.
    EXPECT_TRUE(card.summary()->accessibleName().endsWith(QStringLiteral("1 page · 0 downloads")));
}

TEST(TriggersHistoryTab, CardsKeepTheirStateAcrossReloads) {
    test::app();
    std::vector<std::int64_t> asked;
    TriggersHistoryTab tab({[](std::int64_t) {}, [&](const TriggerRun& r) { asked.push_back(r.id); }, [] {}, [] {}});
    EXPECT_FALSE(tab.emptyCard()->isHidden());
    // The tab itself is never shown, so isVisible would be false in any case; isVisibleTo tells
    // whether the button would appear with it.
    EXPECT_FALSE(tab.clearButton()->isVisibleTo(&tab)); // no clearing of an empty history

    tab.setRuns({run(3, {step(Kind::navigation)}), run(2, {})});
    EXPECT_TRUE(tab.emptyCard()->isHidden());
    EXPECT_TRUE(tab.clearButton()->isVisibleTo(&tab));
    tab.card(3)->setExpanded(true);
    // A reload: run 3's document was read, run 2 went, run 4 came.
    tab.setRuns({run(4, {}), run(3, {step(Kind::download, "a.pdf", ImportStatus::saved)})});
    // Runs 2, 3 and 4 have been passed in, but cards exist just for the latest list, so asking for
    // run 2 gives null.
    EXPECT_EQ(tab.cardCount(), 2);
    EXPECT_EQ(tab.card(2), nullptr);
    EXPECT_TRUE(tab.card(3)->expanded());
    EXPECT_FALSE(tab.card(4)->expanded());
    // Card 3 stayed open but holds the new run: its page visit was replaced by a saved download,
    // which turns No download into Done.
    EXPECT_EQ(TriggersRunCard::status(tab.card(3)->run()).text, QStringLiteral("Done"));

    tab.setRuns({});
    EXPECT_FALSE(tab.emptyCard()->isHidden());
}

} // namespace
} // namespace qor
