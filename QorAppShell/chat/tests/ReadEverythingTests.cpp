// The read-everything button of a notebook chat: at once on mains, behind the battery warning on
// battery, with the estimate counted from the chat's sources in the library.

#include "appearance/AppStyle.h"
#include "chat/ChatModel.h"
#include "chat/ChatPane.h"
#include "guitesting/ChatTestSupport.h"
#include "chat/ReadEverythingButton.h"
#include "guitesting/TestSupport.h"

#include <QorInference/AIMode.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace qor::test {
namespace {

// Covers the way from a press of the read-everything button to the question: sources are counted
// into parts, parts become a reading time, and the power supply decides between asking at once and
// warning first. The fixture points the button at a temporary folder of power supplies, so power()
// chooses the path a press takes. The outcome of a press can come later on the event loop, so the
// tests wait for the pending question or the alert. The last test saves pictures and runs just
// when an environment variable names a folder for them.
TEST(ReadingTime, MinutesRoundHalvesUpAndOneIsAMinute) {
    struct Case {
        std::int64_t parts;
        AIMode mode;
        const char* text;
    };
    // The remark on a row is the time in minutes before rounding. In precise mode a part takes
    // 0.0315 minutes, so 39 parts make 1.2285 and read "a minute"; 117 parts in fast mode make
    // 1.5015 and read "2 minutes". No parts at all still read "a minute".
    const Case cases[] = {
        {100, AIMode::precise, "3 minutes"},                                     // 3.15
        {100, AIMode::fast, "a minute"},                                         // 1.28
        {117, AIMode::fast, "2 minutes"},                                        // 1.5015
        {39, AIMode::precise, "a minute"},                                       // 1.2285
        {0, AIMode::precise, "a minute"},    {1000, AIMode::fast, "13 minutes"}, // 12.83
    };
    for (const Case& c : cases) EXPECT_EQ(readingTimeText(c.parts, c.mode), QString::fromUtf8(c.text)) << c.parts;
}

// Paragraphs of about 7,000 characters, each its own part.
std::string longText(int paragraphs) {
    std::string text;
    for (int i = 0; i < paragraphs; ++i) {
        std::string paragraph;
        while (paragraph.size() < 7000) paragraph += "Die Kündigungsfrist beträgt drei Monate zum Quartalsende.\n";
        // The blank line goes between paragraphs and not before the first, so the text has no
        // empty beginning.
        text += (text.empty() ? "" : "\n\n") + paragraph;
    }
    return text;
}

class ReadEverythingTest : public ChatLibraryTest {
protected:
    void SetUp() override {
        ChatLibraryTest::SetUp();
        ASSERT_TRUE(supplies.isValid());
        // Has to be set before a test presses a button, or the press would depend on the power
        // state of the machine running the tests.
        ReadEverythingButton::setPowerSupplies(supplies.path());
    }
    void TearDown() override {
        // The folder is a static setting that outlives the fixture, so the one Linux uses is put
        // back for the tests that follow.
        ReadEverythingButton::setPowerSupplies(QStringLiteral("/sys/class/power_supply"));
        ChatLibraryTest::TearDown();
    }
    // Lays out the files as Linux does, one directory for each supply. Mains and battery are
    // written to agree with each other, and each stream is closed at the end of its statement, so
    // the files are complete on return.
    void power(bool mainsOnline) {
        const std::string root = supplies.path().toStdString();
        std::filesystem::create_directories(root + "/AC");
        std::filesystem::create_directories(root + "/BAT0");
        std::ofstream(root + "/AC/type") << "Mains\n";
        std::ofstream(root + "/AC/online") << (mainsOnline ? "1\n" : "0\n");
        std::ofstream(root + "/BAT0/type") << "Battery\n";
        std::ofstream(root + "/BAT0/status") << (mainsOnline ? "Charging\n" : "Discharging\n");
    }
    ChatModel& notebookChat() {
        const std::int64_t contract = addSaved("Mietvertrag.pdf", longText(3));
        const std::int64_t note = addSaved("note.pdf", "Kurz.");
        ChatModel& chat = makeModel();
        // The list of sources is what makes this a notebook chat; without it the model counts as
        // the library's chat.
        chat.sources = std::vector<std::int64_t>{contract, note};
        return chat;
    }

    QTemporaryDir supplies;
};

TEST_F(ReadEverythingTest, PartsAreCountedFromTheSourcesThatCanBeRead) {
    const std::int64_t contract = addSaved("Mietvertrag.pdf", longText(3));
    const std::int64_t note = addSaved("note.pdf", "Kurz.");
    // Three parts come from the contract and none from the short note, and the unknown number is
    // passed over without an error: 3 + 0 + 0.
    EXPECT_EQ(ChatModel::partsToRead(*store, {contract, note, 987654}), 3);
    EXPECT_EQ(ChatModel::partsToRead(*store, {note}), 0);
    EXPECT_EQ(ChatModel::partsToRead(*store, {}), 0);
}

TEST_F(ReadEverythingTest, OnMainsItAsksAtOnce) {
    power(true);
    ChatModel& chat = notebookChat();
    ReadEverythingButton button(&chat, QStringLiteral("Wann endet der Vertrag?"));
    QSignalSpy ended(&chat, &ChatModel::answerEnded);
    button.click();
    ASSERT_TRUE(waitFor([&] { return chat.pending().has_value(); }, 5000));
    EXPECT_FALSE(button.warning());
    EXPECT_EQ(*chat.pending(), QStringLiteral("Wann endet der Vertrag?"));
    EXPECT_TRUE(chat.readsEverything());
    // The answer is allowed to end before the button and the spy go out of scope.
    ASSERT_TRUE(ended.count() > 0 || ended.wait(10000));
}

TEST_F(ReadEverythingTest, OnBatteryItWarnsAndAsksOnlyWhenConfirmed) {
    power(false);
    ChatModel& chat = notebookChat();
    QWidget window;
    auto* button = new ReadEverythingButton(&chat, QStringLiteral("Wann endet der Vertrag?"), &window);
    window.show();

    // Cancel asks nothing and the warning goes.
    button->click();
    ASSERT_TRUE(waitFor([&] { return button->alert() != nullptr; }, 5000));
    EXPECT_EQ(button->alert()->windowTitle(), QStringLiteral("Your computer is on battery"));
    // Just the words around the estimate are compared; the estimate has its own test above.
    EXPECT_TRUE(button->warning()->startsWith(QStringLiteral("Reading every part takes about ")));
    EXPECT_TRUE(button->warning()->endsWith(QStringLiteral(" and uses a lot of power. Plug in to save battery.")));
    EXPECT_EQ(button->alert()->text(), *button->warning());
    button->click(); // a press while the warning shows changes nothing
    const auto answer = [&](const QString& title) {
        // Returns right after the click, because the click closes the alert whose buttons the loop
        // is going through.
        for (QAbstractButton* choice : button->alert()->buttons())
            if (choice->text() == title) return choice->click();
        FAIL() << title.toStdString();
    };
    answer(QStringLiteral("Cancel"));
    EXPECT_FALSE(button->warning());
    EXPECT_FALSE(button->alert());
    // Gives a question that was wrongly queued the chance to show itself before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(chat.pending());

    // Confirming asks with every part read.
    button->click();
    ASSERT_TRUE(waitFor([&] { return button->alert() != nullptr; }, 5000));
    QSignalSpy ended(&chat, &ChatModel::answerEnded);
    answer(QStringLiteral("Read Everything"));
    EXPECT_FALSE(button->warning());
    // No wait is needed here: confirming asks within the click itself.
    ASSERT_TRUE(chat.pending());
    EXPECT_TRUE(chat.readsEverything());
    ASSERT_TRUE(ended.count() > 0 || ended.wait(10000));
}

TEST_F(ReadEverythingTest, OnlyTheLastAnswerOfANotebookChatOffersIt) {
    power(true);
    const auto offered = [](ChatPane& pane) {
        return pane.findChildren<ReadEverythingButton*>(QStringLiteral("notebook.readEverything")).size();
    };
    ChatModel& chat = notebookChat();
    ASSERT_TRUE(askAndWait(QStringLiteral("Erste Frage?")));
    ASSERT_TRUE(askAndWait(QStringLiteral("Zweite Frage?")));
    ChatPane pane(&chat, {}, new QWidget);
    // Two answers are shown but one button, so the earlier answer has none.
    ASSERT_TRUE(waitFor([&] { return offered(pane) == 1; }, 5000));
    chat.sources.reset();
    ChatPane library(&chat, {}, new QWidget);
    // An absence cannot be waited for, so the pending events are run once before counting.
    QCoreApplication::processEvents();
    EXPECT_EQ(offered(library), 0);
}

TEST_F(ReadEverythingTest, Screens) {
    const QString folder = qEnvironmentVariable("QOR_CHAT_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "QOR_CHAT_SHOTS names no folder";
    // On battery the press below opens the warning, which is the second picture.
    power(false);
    ChatModel& chat = notebookChat();
    ASSERT_TRUE(askAndWait(QStringLiteral("Wann endet der Mietvertrag?")));
    for (const bool dark : {false, true}) {
        AppAppearances::apply(dark ? AppAppearance::dark : AppAppearance::light);
        const QString suffix = dark ? QStringLiteral("-dark") : QString();
        // Built anew in each round, after the appearance has been applied.
        ChatPane pane(&chat, {}, new QWidget);
        pane.resize(760, 560);
        pane.show();
        ASSERT_TRUE(waitFor([&] { return pane.findChild<ReadEverythingButton*>() != nullptr; }, 5000));
        QCoreApplication::processEvents();
        pane.grab().save(folder + QStringLiteral("/read-everything") + suffix + QStringLiteral(".png"));
        auto* button = pane.findChild<ReadEverythingButton*>();
        button->click();
        ASSERT_TRUE(waitFor([&] { return button->alert() != nullptr; }, 5000));
        QCoreApplication::processEvents();
        button->alert()->grab().save(folder + QStringLiteral("/battery-warning") + suffix + QStringLiteral(".png"));
        // Dismissed without confirming, so the second round starts from the same chat with no
        // question under way.
        button->alert()->reject();
    }
    // The appearance belongs to the whole application, so it is set to light again after the dark
    // round.
    AppAppearances::apply(AppAppearance::light);
}

} // namespace
} // namespace qor::test
