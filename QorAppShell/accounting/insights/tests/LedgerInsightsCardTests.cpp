// The insights card over the shared cache and the scripted service: its states for one period and
// while another period is made, the transactions behind a note, and two cards sharing notes.

#include "guitesting/InsightsTestSupport.h"

#include "appearance/Announce.h"
#include "appcore/AppSettings.h"
#include "accounting/insights/LedgerInsightsCard.h"
#include "appcore/LedgerText.h"
#include "controls/PageAction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using Json = nlohmann::json;

// The tests drive the card as a person would: they find its visible buttons by name, click them
// and read back the visible labels, while the scripted service supplies the notes. Work passes
// from the card to the shared cache and back to every card on the same facts, so a test may also
// start a make on the cache itself. After a make ends, settle() gives the card time to redraw
// before it is read. The three notes here are samples whose figures match the March facts.
const std::pair<std::string, std::string> groceries{"Groceries came to $420.10",
                                                    "Most of it went to Rewe Markt and Bäckerei Schmidt."};
const std::pair<std::string, std::string> fee{"A fee of $35.00 may be worth a look",
                                              "An overdraft fee may be a one-off; check the account."};
const std::pair<std::string, std::string> fell{"Spending fell 12.5%", "Expenses fell 12.5% against last period."};

// Visibility is judged relative to the card, so a label counts even if the window itself is not on
// screen, but not if it or a parent inside the card is hidden.
QStringList texts(QWidget* card) {
    QStringList all;
    for (QLabel* label : card->findChildren<QLabel*>())
        if (label->isVisibleTo(card) && !label->text().isEmpty()) all << label->text();
    return all;
}

// A button without text is listed by its accessible name, so buttons with only an icon are counted
// too.
QStringList buttons(QWidget* card) {
    QStringList all;
    for (QAbstractButton* button : card->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(card)) all << (button->text().isEmpty() ? button->accessibleName() : button->text());
    return all;
}

// What the listed transactions show and say, in order.
QStringList rowTexts(QWidget* card) {
    QStringList all;
    for (QWidget* row : card->findChildren<QWidget*>(QStringLiteral("insightTransaction")))
        for (QWidget* part : row->findChildren<QWidget*>())
            if (!part->accessibleName().isEmpty()) all << part->accessibleName();
    return all;
}

// Matches either the text or the accessible name and gives the first hit. Null means no such
// visible button, which some tests expect.
QAbstractButton* buttonNamed(QWidget* card, const QString& text) {
    for (QAbstractButton* button : card->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(card) && (button->text() == text || button->accessibleName() == text)) return button;
    return nullptr;
}

class InsightsCardTest : public InsightsTest {
protected:
    void SetUp() override {
        InsightsTest::SetUp();
        window = std::make_unique<QMainWindow>();
        window->resize(640, 700);
        auto* host = new QWidget;
        column = new QVBoxLayout(host);
        window->setCentralWidget(host);
    }
    // The window owns the cards, so it is destroyed before the base fixture takes down what they
    // use.
    void TearDown() override {
        window.reset();
        InsightsTest::TearDown();
    }
    // The window owns the card and the caller only borrows the pointer. Each document the card
    // asks to open leaves its id in opened.
    LedgerInsightsCard* addCard(std::vector<InsightFact> facts) {
        auto* card = new LedgerInsightsCard(
            std::move(facts), [this](std::int64_t id) { opened.push_back(id); }, window.get());
        column->addWidget(card);
        window->show();
        return card;
    }
    // Runs the events that are already queued. It does not wait for the service: that takes
    // waitFor.
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    std::unique_ptr<QMainWindow> window;
    QVBoxLayout* column = nullptr;
    std::vector<std::int64_t> opened;
};

TEST_F(InsightsCardTest, APeriodWithoutFactsOffersNoMake) {
    script(Json::array());
    LedgerInsightsCard* card = addCard({});
    EXPECT_TRUE(texts(card).contains(QStringLiteral("No income or spending in this period. Pick another period.")));
    EXPECT_EQ(buttons(card), QStringList());
    // With no facts there is no header button at all, so callers of headerButton() must allow for
    // null.
    EXPECT_EQ(card->headerButton(), nullptr);
}

TEST_F(InsightsCardTest, WithoutModelsTheCardSaysWhyAndOnlyTheMainWindowOffersTheSettings) {
    script(Json::array());
    // Taken away before the card is built, so its first content already carries the reason.
    models.reset();
    LedgerInsightsCard* card = addCard(marchFacts());
    EXPECT_EQ(card->blockedReason(), InsightCache::needsModelsText());
    EXPECT_TRUE(texts(card).contains(InsightCache::needsModelsText()));
    // No button yet: nothing in this window has offered a way to reach the settings.
    EXPECT_EQ(buttons(card), QStringList());

    std::vector<ShellPage> went;
    LibraryActions actions;
    actions.go = [&](ShellPage page) { went.push_back(page); };
    FocusedValues::of(window.get())->setLibraryActions(actions);
    // Hiding and showing the card runs its showEvent, after which it offers the button that the
    // new actions make possible.
    card->hide();
    card->show();
    QAbstractButton* openModels = buttonNamed(card, QStringLiteral("Open AI Models"));
    ASSERT_NE(openModels, nullptr);
    openModels->click();
    // The click does two things: it stores the tab to open and then goes to the settings page.
    // Without the stored tab, the page alone would not say where to look.
    EXPECT_EQ(AppSettings::shared().value(SettingKeys::settingsTab).toString(), QStringLiteral("AI Models"));
    EXPECT_EQ(went, std::vector<ShellPage>{ShellPage::settings});
}

// The library has its model functions, but the files are missing: the card says so and offers no
// make until the one model-files state finds them ready, and Refresh waits while they are gone.
TEST_F(InsightsCardTest, TheCardWaitsForTheModelFilesAndOffersTheMakeOnceTheyAreReady) {
    script(Json::array({notesReply({groceries})}));
    modelFiles.reset();
    LedgerInsightsCard* card = addCard(marchFacts());
    EXPECT_EQ(card->blockedReason(), InsightCache::needsModelsText());
    EXPECT_TRUE(texts(card).contains(InsightCache::needsModelsText()));
    EXPECT_EQ(buttonNamed(card, QStringLiteral("Make Insights")), nullptr);

    modelFiles = std::make_unique<ModelFilesHere>();
    ASSERT_TRUE(modelFiles->ready);
    // Looked up anew on each try, because the card may replace its buttons when it rebuilds.
    const auto makeOffered = [&] {
        QAbstractButton* make = buttonNamed(card, QStringLiteral("Make Insights"));
        return make && make->isEnabled();
    };
    ASSERT_TRUE(waitFor(makeOffered, 10000)) << texts(card).join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(texts(card).contains(InsightCache::needsModelsText()));
    buttonNamed(card, QStringLiteral("Make Insights"))->click();
    ASSERT_TRUE(waitFor([&] { return cache().made(card->facts()) != nullptr; }, 10000));
    settle();
    ASSERT_NE(card->headerButton(), nullptr);
    EXPECT_TRUE(card->headerButton()->isEnabled());

    modelFiles.reset();
    // The null check matters here, since the button is asked for again on every turn while the
    // card may be rebuilding.
    ASSERT_TRUE(waitFor([&] { return card->headerButton() && !card->headerButton()->isEnabled(); }, 10000));
    EXPECT_EQ(card->headerButton()->toolTip(), InsightCache::needsModelsText());
    // Missing files block only new makes: the notes already made stay on screen beside the reason.
    EXPECT_TRUE(texts(card).contains(QString::fromStdString(groceries.first)));
    EXPECT_TRUE(texts(card).contains(InsightCache::needsModelsText()));
}

TEST_F(InsightsCardTest, MakingShowsStopAndTheProgressRowUntilStopped) {
    // The first make leaves a note; the second, through Refresh, hangs so that the Stop button can
    // be seen.
    script(Json::array({notesReply({groceries}), Json{{"hang", true}}}));
    LedgerInsightsCard* card = addCard(marchFacts());
    QAbstractButton* make = buttonNamed(card, QStringLiteral("Make Insights"));
    ASSERT_NE(make, nullptr);
    make->click();
    ASSERT_TRUE(waitFor([&] { return cache().made(card->facts()) != nullptr; }, 10000));
    settle();
    ASSERT_NE(card->headerButton(), nullptr);
    EXPECT_EQ(card->headerButton()->text(), QStringLiteral("Refresh"));
    EXPECT_TRUE(card->headerButton()->isEnabled());

    card->headerButton()->click();
    ASSERT_TRUE(waitFor([&] { return scripted->calls("generate").size() == 2; }, 10000));
    EXPECT_EQ(card->headerButton()->text(), QStringLiteral("Stop"));
    EXPECT_EQ(card->headerButton()->toolTip(), QStringLiteral("Stop writing insights"));
    EXPECT_TRUE(texts(card).contains(QStringLiteral("Reading this period's figures\u2026")));
    // The earlier note is hidden while its replacement is written, and it is back once the make is
    // stopped.
    EXPECT_FALSE(texts(card).contains(QString::fromStdString(groceries.first)));

    card->headerButton()->click();
    ASSERT_TRUE(waitFor([] { return !cache().working(); }, 10000));
    settle();
    EXPECT_EQ(card->headerButton()->text(), QStringLiteral("Refresh"));
    EXPECT_TRUE(texts(card).contains(QString::fromStdString(groceries.first)));
    // Stopping is the person's choice, so no problem label may appear.
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("insightsProblem")), nullptr);
}

TEST_F(InsightsCardTest, WhileAnotherPeriodIsMadeNothingStartsHere) {
    const std::pair<std::string, std::string> aprilNote{"April's spending came to $990.00", "Mostly rent."};
    Json slow = notesReply({aprilNote});
    // The reply hangs and still carries its note, so stopping it later ends the make with
    // something to show.
    slow["hang"] = true;
    script(Json::array({notesReply({fee}), slow}));
    const auto march = marchFacts();
    // Amounts are in cents: 99000 is the $990.00 that the April note names, so that note is kept.
    const std::vector<InsightFact> april{{"Expenses, this period", InsightFact::Money{99000}, {}}};
    LedgerInsightsCard* card = addCard(march);
    ASSERT_TRUE(makeAndWait(march));
    // Started on the cache and not on the card, as another page would do it. The card keeps
    // showing March.
    cache().make(april);
    settle();
    ASSERT_NE(card->headerButton(), nullptr);
    EXPECT_FALSE(card->headerButton()->isEnabled());
    EXPECT_EQ(card->headerButton()->toolTip(), LedgerInsightsCard::waitingText);
    // The waiting text comes last, below the March notes, which stay readable.
    EXPECT_EQ(texts(card).last(), LedgerInsightsCard::waitingText);

    // These facts have neither notes nor a make of their own, so the waiting text is shown and no
    // button is offered. The card is read at once, without settle(), because setFacts changes it
    // directly.
    card->setFacts({{"Revenue, this period", InsightFact::Money{5}, {}}});
    EXPECT_TRUE(texts(card).contains(LedgerInsightsCard::waitingText));
    EXPECT_EQ(buttons(card), QStringList());

    // Back on the period being made, and once it ends its notes show there. Stopped before its
    // request reaches the model, a make has no notes to keep, so the stop waits for that request.
    card->setFacts(april);
    // The header button follows the facts on the card: the make that only blocked March can be
    // stopped from here.
    EXPECT_EQ(card->headerButton()->text(), QStringLiteral("Stop"));
    ASSERT_TRUE(waitFor([&] { return scripted->calls("generate").size() == 2; }, 60000))
        << scripted->calls("generate").size() << " generate calls";
    card->headerButton()->click();
    ASSERT_TRUE(waitFor([] { return !cache().working(); }, 60000));
    settle();
    EXPECT_TRUE(texts(card).contains(QString::fromStdString(aprilNote.first)));
}

TEST_F(InsightsCardTest, ANoteListsTheTransactionsBehindItsFiguresOneNoteAtATime) {
    script(Json::array({notesReply({groceries, fee, fell})}));
    const auto facts = marchFacts();
    LedgerInsightsCard* card = addCard(facts);
    ASSERT_TRUE(makeAndWait(facts));
    settle();
    // Three notes but two buttons: the note about the 12.5% fall has no transactions behind it.
    EXPECT_EQ(card->findChildren<QPushButton*>(QStringLiteral("insightTransactions")).size(), 2);
    // The accessible name adds the note's title, which tells the buttons apart when they are read
    // aloud, while the visible text stays short.
    QAbstractButton* first = buttonNamed(card, QStringLiteral("Show 2 transactions for Groceries came to $420.10"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), QStringLiteral("Show 2 transactions"));
    first->click();
    settle();
    EXPECT_EQ(card->shown(), 0);
    ASSERT_NE(buttonNamed(card, QStringLiteral("Hide transactions")), nullptr);
    EXPECT_EQ(card->findChildren<QWidget*>(QStringLiteral("insightTransaction")).size(), 2);
    // The first row gives four names and the second three, since only the first has a button for
    // its document. The amounts are in cents, so 12050 is $120.50.
    EXPECT_EQ(rowTexts(card),
              (QStringList{QStringLiteral("Rewe Markt"), payablesDisplayDate(QStringLiteral("2026-03-04")),
                           ledgerMoneyText(12050, false), QStringLiteral("Open Document, Rewe Markt"),
                           QStringLiteral("Bäckerei Schmidt"), payablesDisplayDate(QStringLiteral("2026-03-11")),
                           ledgerMoneyText(3460, false)}));
    // The receipt opens its document; the bakery line has none to open.
    QAbstractButton* document = buttonNamed(card, QStringLiteral("Open Document, Rewe Markt"));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(buttonNamed(card, QStringLiteral("Open Document, Bäckerei Schmidt")), nullptr);
    document->click();
    // The id handed to the callback is that of the row's document, and one click hands it over
    // once.
    EXPECT_EQ(opened, std::vector<std::int64_t>{11});

    // Opening the second note closes the first, so one row is left and not three.
    buttonNamed(card, QStringLiteral("Show 1 transaction for A fee of $35.00 may be worth a look"))->click();
    settle();
    EXPECT_EQ(card->shown(), 1);
    EXPECT_EQ(card->findChildren<QWidget*>(QStringLiteral("insightTransaction")).size(), 1);
    // A line without a merchant shows a dash.
    EXPECT_EQ(rowTexts(card).front(), QStringLiteral("\u2014"));
    // This name is enough to find the button because no more than one note is open at a time.
    buttonNamed(card, QStringLiteral("Hide transactions"))->click();
    EXPECT_EQ(card->shown(), std::nullopt);
}

TEST_F(InsightsCardTest, TwoCardsOnOneFactListShareTheirNotes) {
    // There is one reply for two cards, so the second card can only have its notes from the shared
    // cache.
    script(Json::array({notesReply({groceries, fell})}));
    const auto facts = marchFacts();
    LedgerInsightsCard* dashboard = addCard(facts);
    LedgerInsightsCard* reports = addCard(facts);
    buttonNamed(dashboard, QStringLiteral("Make Insights"))->click();
    // Read right after the click, without running events: the other card has already changed to
    // Stop.
    EXPECT_EQ(reports->headerButton()->text(), QStringLiteral("Stop"));
    ASSERT_TRUE(waitFor([] { return !cache().working(); }, 10000));
    settle();
    const QStringList shown = texts(reports);
    EXPECT_EQ(texts(dashboard), shown);
    EXPECT_TRUE(shown.contains(QString::fromStdString(fell.first)));
    // Only the start of the line is compared, because the rest depends on when the notes were
    // made.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [](const QString& t) { return t.startsWith(QStringLiteral("Made ")); }));
}

TEST_F(InsightsCardTest, NoMatchedNoteAndAFailureAreSaid) {
    // The first make ends well but keeps no note, as $120.00 is in no fact. The second fails.
    script(Json::array({notesReply({{"Rent rose", "Rent rose by $120.00."}}), Json{{"error", "out of memory"}}}));
    const auto facts = marchFacts();
    LedgerInsightsCard* card = addCard(facts);
    ASSERT_TRUE(makeAndWait(facts));
    settle();
    EXPECT_TRUE(texts(card).contains(
        QStringLiteral("None of the AI's notes matched your figures, so none are shown. Refresh to try again.")));
    // Refresh is offered even though no note was kept, because an empty result still counts as
    // made.
    card->headerButton()->click();
    ASSERT_TRUE(waitFor([] { return !cache().working(); }, 10000));
    settle();
    auto* problem = card->findChild<QLabel*>(QStringLiteral("insightsProblem"));
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem->text(), InsightCache::failedText);
    // The failure is also announced, so a person who cannot see the label learns of it.
    EXPECT_EQ(lastAnnouncement(), InsightCache::failedText);
    // The failed make leaves the earlier empty result in place, so both messages stand on the card
    // together.
    EXPECT_TRUE(texts(card).contains(
        QStringLiteral("None of the AI's notes matched your figures, so none are shown. Refresh to try again.")));
}

} // namespace
} // namespace qor::test
