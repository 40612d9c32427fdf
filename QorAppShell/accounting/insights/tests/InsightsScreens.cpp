// The insights card as a person sees it, saved as pictures into the folder QOR_SHOTS names: while
// it is being made, without the model files, with notes and a note's transactions, and after no
// note matched, light, dark and in a narrow window.

#include "guitesting/InsightsTestSupport.h"

#include "appearance/AppStyle.h"
#include "accounting/insights/LedgerInsightsCard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QVBoxLayout>

namespace qor::test {
namespace {

using Json = nlohmann::json;

// Walks one card through its states in a real window and saves three pictures of each. The states
// come from the scripted replies, from taking the model files away and from making notes on the
// shared cache, so their order in the test has to match the order of the replies. Without
// QOR_SHOTS the test is skipped before anything is set up.
class InsightsScreens : public InsightsTest {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running, but TearDown still runs, which is why it
        // asks for the same variable.
        if (qEnvironmentVariableIsEmpty("QOR_SHOTS")) GTEST_SKIP() << "set QOR_SHOTS to save the screens";
        InsightsTest::SetUp();
        AppAppearances::apply(AppAppearance::light);
        window = std::make_unique<QMainWindow>();
        window->resize(1100, 620);
        auto* host = new QWidget;
        auto* column = new QVBoxLayout(host);
        column->setContentsMargins(24, 24, 24, 24);
        card = new LedgerInsightsCard(marchFacts(), [](std::int64_t) {});
        column->addWidget(card);
        column->addStretch(1);
        window->setCentralWidget(host);
        window->show();
    }
    void TearDown() override {
        AppAppearances::apply(AppAppearance::light);
        // The window takes the card with it, so it goes while the fixture's services are still
        // there. After a skip it is null and this does nothing.
        window.reset();
        if (!qEnvironmentVariableIsEmpty("QOR_SHOTS")) InsightsTest::TearDown();
    }
    static void shoot(QWidget* widget, const QString& name) {
        // A few rounds of events let pending layout and restyling finish, so the picture does not
        // catch a half-built card.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        widget->grab().save(QDir(qEnvironmentVariable("QOR_SHOTS")).filePath(name + QStringLiteral(".png")));
    }
    void shootThree(const QString& name) {
        shoot(window.get(), name + QStringLiteral("-light"));
        AppAppearances::apply(AppAppearance::dark);
        shoot(window.get(), name + QStringLiteral("-dark"));
        // Back to light before the narrow picture, and back to the old size after it, so each
        // state starts from the same look.
        AppAppearances::apply(AppAppearance::light);
        const QSize size = window->size();
        window->resize(760, size.height());
        shoot(window.get(), name + QStringLiteral("-narrow"));
        window->resize(size);
    }

    std::unique_ptr<QMainWindow> window;
    LedgerInsightsCard* card = nullptr;
};

TEST_F(InsightsScreens, MakingNotesAndNoneMatched) {
    // The first reply is held for the "making" pictures and then stopped, the second gives three
    // notes that match, and the third gives one whose $120.00 matches nothing.
    script(Json::array({Json{{"hang", true}},
                        notesReply({{"Groceries came to $420.10",
                                     "Most of it went to Rewe Markt and Bäckerei Schmidt, two long-standing "
                                     "favourites for the weekly shop."},
                                    {"A fee of $35.00 may be worth a look",
                                     "An overdraft fee may be a one-off; check the account it came from."},
                                    {"Spending fell 12.5%", "Expenses fell 12.5% against the previous period."}}),
                        notesReply({{"Rent rose", "Rent rose by $120.00."}})}));
    shootThree(QStringLiteral("insights-empty"));
    modelFiles.reset();
    // The card learns of the missing files with a delay, so the picture waits until it gives a
    // reason.
    ASSERT_TRUE(waitFor([&] { return card->blockedReason().has_value(); }, 10000));
    shootThree(QStringLiteral("insights-no-model-files"));
    modelFiles = std::make_unique<ModelFilesHere>();
    ASSERT_TRUE(modelFiles->ready);
    cache().make(card->facts());
    ASSERT_TRUE(waitFor([&] { return scripted->calls("generate").size() == 1; }, 10000));
    shootThree(QStringLiteral("insights-making"));
    cache().stop();
    ASSERT_TRUE(waitFor([] { return !cache().working(); }, 10000));

    ASSERT_TRUE(makeAndWait(card->facts()));
    // Opens the rows of the first note, the one about groceries, for the next pictures.
    card->toggleTransactions(0);
    shootThree(QStringLiteral("insights-notes"));
    // The same facts again: the empty result takes the place of the three notes.
    ASSERT_TRUE(makeAndWait(card->facts()));
    shootThree(QStringLiteral("insights-none-matched"));
}

} // namespace
} // namespace qor::test
