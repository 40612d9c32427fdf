/*
 * Hands made-up steps to a timeline widget and reads its labels and buttons back, then listens to
 * the notices the shared watch sends. The timeline tests keep their own vector of steps and pass
 * the whole of it with each setSteps call, so a change is made in the vector first and shown by
 * the next call.
 */
#include "webagent/TriggersTimeline.h"
#include "webagent/TriggersWatch.h"

#include "guitesting/TestSupport.h"

#include <store/core/ImportStatus.h>

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

TriggerStep step(TriggerStep::Kind kind, std::string detail, std::string result,
                 std::optional<std::pair<std::int64_t, ImportStatus>> document = std::nullopt) {
    return {1'790'000'000, kind, std::move(detail), std::move(result), std::nullopt, document};
}

// findChildren goes through all levels below the widget, so a label counts however deep the row
// nests it.
QStringList textsOf(QWidget* widget) {
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

TEST(TriggersTimeline, EachStepShowsItsKindDetailAndWhatBecameOfIt) {
    app();
    struct Case {
        TriggerStep step;
        const char* kind;
        const char* result;
    } cases[] = {
        {step(TriggerStep::Kind::navigation, "bank.example/login", "Anmelden"), "Page", "Anmelden"},
        {step(TriggerStep::Kind::download, "statement.pdf", "Filed", std::pair{std::int64_t(4), ImportStatus::queued}),
         "Download", "In the library, waiting to be read"},
        {step(TriggerStep::Kind::download, "a.pdf", "Filed", std::pair{std::int64_t(5), ImportStatus::reading}),
         "Download", "In the library, being read"},
        {step(TriggerStep::Kind::download, "b.pdf", "Filed", std::pair{std::int64_t(6), ImportStatus::saved}),
         "Download", "Read and saved in the library"},
        {step(TriggerStep::Kind::download, "c.pdf", "Filed", std::pair{std::int64_t(7), ImportStatus::failed}),
         "Download", "In the library, but it couldn't be read"},
        {step(TriggerStep::Kind::failed, "bank.example", "The page stopped working"), "Failed",
         "The page stopped working"},
        {step(TriggerStep::Kind::action, "Statements", "Clicked"), "Step", "Clicked"},
        {step(TriggerStep::Kind::handoff, "bank.example/verify", "Type the code"), "Your turn", "Type the code"},
        {step(TriggerStep::Kind::scheduled, "Monthly", "Started"), "Schedule", "Started"},
    };
    std::vector<TriggerStep> steps;
    for (const Case& c : cases) steps.push_back(c.step);
    std::vector<std::int64_t> opened;
    TriggersTimeline timeline([&](std::int64_t document) { opened.push_back(document); });
    timeline.setSteps(steps);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        QWidget* row = timeline.row(static_cast<int>(i));
        ASSERT_TRUE(row);
        // The property counts from 0 and the number on the label from 1: the row at index 2 shows
        // 3.
        EXPECT_EQ(row->property("stepPosition").toInt(), static_cast<int>(i));
        const QStringList texts = textsOf(row);
        EXPECT_TRUE(texts.contains(QString::number(i + 1))) << i;
        EXPECT_TRUE(texts.contains(QString::fromUtf8(cases[i].kind))) << cases[i].kind;
        EXPECT_TRUE(texts.contains(QString::fromUtf8(cases[i].result))) << cases[i].result;
    }
    // Nine steps fill rows 0 to 8, so row 9 must be null.
    EXPECT_EQ(timeline.row(static_cast<int>(std::size(cases))), nullptr);
    const auto buttons = timeline.findChildren<QPushButton*>();
    // Of the four documents, 4 to 7, only 6 is saved, so it alone can be opened; the queued,
    // reading and failed ones get no button.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->accessibleName(), QStringLiteral("Open b.pdf"));
    buttons.front()->click();
    EXPECT_EQ(opened, std::vector<std::int64_t>{6});

    // Without a callback there is nothing to open a document with, so even the saved one gets no
    // button.
    TriggersTimeline browsing;
    browsing.setSteps(steps);
    EXPECT_TRUE(browsing.findChildren<QPushButton*>().isEmpty());
}

TEST(TriggersTimeline, AppendedStepsLeaveTheEarlierBoxesInPlace) {
    app();
    TriggersTimeline timeline;
    QWidget* empty = timeline.emptyCard();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(textsOf(empty).contains(QStringLiteral("Pages you open and files you download show here.")));
    // isVisible is false for a child of a window that isn't shown, so the timeline must be shown
    // before the card's visibility means anything.
    timeline.show();
    EXPECT_TRUE(empty->isVisible());
    std::vector<TriggerStep> steps{step(TriggerStep::Kind::navigation, "bank.example", "Loaded")};
    timeline.setSteps(steps);
    EXPECT_FALSE(empty->isVisible());
    QWidget* first = timeline.row(0);
    steps.push_back(step(TriggerStep::Kind::action, "Statements", "Clicked"));
    timeline.setSteps(steps);
    // The same pointer, not just the same text: the second call adds a box and must not rebuild
    // the first.
    EXPECT_EQ(timeline.row(0), first);
    ASSERT_TRUE(timeline.row(1));
    steps[0].result = "Kontoübersicht";
    timeline.setSteps(steps);
    EXPECT_TRUE(textsOf(timeline.row(0)).contains(QStringLiteral("Kontoübersicht")));
    timeline.setSteps({});
    EXPECT_EQ(timeline.row(0), nullptr);
    // This is the card fetched at the start, so the timeline has to hide it while steps show and
    // not delete it.
    EXPECT_TRUE(empty->isVisible());
}

TEST(TriggersWatch, AddedBankLinesAreToldAsANoticeOfTheSite) {
    app();
    QStringList notices;
    QObject::connect(&TriggersWatch::shared(), &TriggersWatch::notice,
                     [&](const QString& site, const QString& text) { notices << site + QStringLiteral(": ") + text; });
    // An empty list must send nothing, which is why three calls leave two notices; one id gives
    // the singular and three the plural.
    TriggersWatch::shared().notifyAdded({}, "Demo Bank", "Girokonto");
    TriggersWatch::shared().notifyAdded({41}, "Demo Bank", "Girokonto");
    TriggersWatch::shared().notifyAdded({41, 42, 43}, "Demo Bank", "Visa");
    EXPECT_EQ(notices, (QStringList{QStringLiteral("Demo Bank: Added 1 transaction to Girokonto"),
                                    QStringLiteral("Demo Bank: Added 3 transactions to Visa")}));
}

} // namespace
} // namespace qor::test
