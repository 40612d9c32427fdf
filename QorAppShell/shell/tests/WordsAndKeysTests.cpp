// Texts and keys as a person meets them, in every window over a library with a receipt and its
// copy: no text names another platform's computer, phone, file manager, store or keys; every key
// Help, the tour and a tooltip name is the key of an action the window has; no two actions that
// answer at once share a key; and a name with "Mac" inside a word comes out as it went in.

#include "accounting/AccountingPage.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appcore/CommandKeys.h"
#include "appcore/LibraryLock.h"
#include "appcore/ShellModel.h"
#include "controls/CopyBanner.h"
#include "feedback/FeedbackSheet.h"
#include "help/HelpContent.h"
#include "models/TooLittleMemoryView.h"
#include "shell/LibraryRootView.h"
#include "shell/LibraryView.h"
#include "shell/MainWindow.h"
#include "shell/ProductTour.h"
#include "shell/QuorrelScenes.h"
#include "shell/SettingsWindow.h"
#include "shell/tests/ApplicationSources.h"
#include "webagent/AgentRunPanel.h"
#include "webagent/AgentRunner.h"
#include "webagent/AgentTask.h"
#include "guitesting/TestSupport.h"
#include "guitesting/WindowShortcuts.h"

#include <intake/ImportIntake.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/CopyStore.h>
#include <store/documents/LibraryRowStore.h>
#include <database/LibraryDatabase.h>
#include <QorPages/SamplePDF.h>

#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace qor;

namespace {

// The other platform's computers, phones, file manager, store, settings and key glyphs, as whole
// words: "Machine" and "Macro" are not among them.
const QRegularExpression& foreignWords() {
    static const QRegularExpression words(QStringLiteral(
        "\\b(?:Macs?|MacBook|iMac|macOS|OS X|iPhones?|iPads?|Finder|App Store|Apple|[Kk]eychain|Spotlight|"
        "Touch ID|System Settings|System Preferences|Cmd|Command-|Option-)\\b|[\u2318\u2325\u2303\u21E7]"));
    return words;
}

// The keys a text names as this desktop writes them: "Ctrl+Shift+L", "Ctrl+,", "Ctrl++", "F1".
QStringList namedKeys(const QString& text) {
    static const QRegularExpression key(
        QStringLiteral("(?<![\\w+])(?:(?:Ctrl|Alt|Shift|Meta)\\+)+(?:[A-Za-z0-9]+|[^\\sA-Za-z0-9])|\\bF[0-9]{1,2}\\b"));
    QStringList found;
    for (auto it = key.globalMatch(text); it.hasNext();) found << it.next().captured();
    return found;
}

const SamplePDF::Lines receipt = {
    "Macro Mart", "12 Machine Street, Springfield", "Milk 2 percent organic 4.50", "Bread loaf 3.25",
    "TOTAL 7.75", "Thank you for shopping with us"};

class WordsAndKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetShellState();
        // A library of its own, with a receipt and its copy in it before the window opens.
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        ASSERT_TRUE(closed.wait(60000));
        store = test::makeLibraryStore();
        original = import("Macro Mart receipt.pdf", receipt);
        // Printed again with a line more; the reading found the same text.
        SamplePDF::Lines again = receipt;
        again.push_back("Reprinted copy");
        copy = import("Macro Mart receipt (1).pdf", again);
        store->copies().refreshDuplicates();
        ASSERT_EQ(duplicateOf(copy), original) << "the copy is flagged";
        LibraryLock::shared().open(store);
        AppSettings::shared().setValue(SettingKeys::accountingSimple, false);
        AppSettings::shared().setValue(QStringLiteral("calendar.monthView"), true);
        scenes = std::make_unique<QuorrelScenes>();
        window()->resize(1280, 860);
        window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        // As an unlock hands the window its library.
        library()->setLibrary(store);
    }
    void TearDown() override { scenes.reset(); }

    std::int64_t import(const std::string& name, const SamplePDF::Lines& lines) {
        const QString path = files.filePath(QString::fromStdString(name));
        SamplePDF::write({lines}, path.toStdString(), 12, false);
        ImportIntake::intake({path.toStdString()}, *store, "picked");
        std::int64_t id = 0;
        for (const LibraryRow& row : store->rows().libraryRows())
            if (row.name == name) id = row.id;
        std::string text;
        for (const std::string& line : receipt) text += line + "\n";
        store->documents().setPageCount(1, id);
        store->documents().savePage(id, 1, text, std::nullopt, std::nullopt, "text", std::nullopt, 0, std::nullopt);
        store->documents().finishDocument(id);
        return id;
    }
    std::int64_t duplicateOf(std::int64_t id) {
        return store->database().withConnection([&](const SQLConnection& c) {
            const SQLRows rows = c.query("SELECT duplicate_of FROM documents WHERE id = ?1", {SQLValue(id)});
            return rows.empty() ? -1 : rows[0][0].intValue().value_or(-1);
        });
    }
    MainWindow* window() { return scenes->mainWindow(); }
    LibraryView* library() { return window()->root()->library(); }
    QAction* action(const QString& id) { return window()->commands()->action(id); }

    // What a window shows and answers in the state it is in now.
    void look(const QWidget* at, const QString& where) {
        clashes << test::shortcutClashes(at, where);
        for (const QString& text : test::widgetTexts(at)) texts << where + QStringLiteral(": ") + text;
        for (const test::ShortcutOwner& owner : test::windowShortcuts(at)) keys << owner.keys;
    }
    // Every page of the main window through the Go menu and Help, every accounting section, the
    // feedback sheet, a document's own window with its copy banner, every tab of Settings and the
    // notice of a computer with too little memory.
    void lookEverywhere() {
        for (ShellPage page : ShellPages::enabledInOrder()) {
            if (page == ShellPage::settings || page == ShellPage::help) continue;
            action(QStringLiteral("go.") + ShellPages::caseName(page))->trigger();
            EXPECT_TRUE(test::waitFor([&] { return library()->model()->page() == page; }, 10000));
            if (page == ShellPage::duplicates) {
                EXPECT_TRUE(test::waitFor(
                    [&] {
                        auto* compare = window()->findChild<QPushButton*>(QStringLiteral("duplicates.compare"));
                        return compare && compare->isVisible();
                    },
                    20000))
                    << "the copy waits on the Duplicates page with its Compare";
            }
            if (page == ShellPage::accounting) {
                for (AccountingTab tab : AccountingTabs::sidebarTabs(false)) {
                    library()->model()->setAccountingTab(tab);
                    EXPECT_TRUE(test::waitFor(
                        [&] {
                            const auto* area = window()->findChild<AccountingPage*>();
                            return area && area->section() && area->section()->isVisible();
                        },
                        10000))
                        << "the section of " << AccountingTabs::rawValue(tab).toStdString() << " was never shown";
                    look(window(), ShellPages::title(page) + QStringLiteral(" > ") + AccountingTabs::title(tab));
                }
                continue;
            }
            QApplication::processEvents();
            look(window(), ShellPages::title(page));
        }
        action(QStringLiteral("help.help"))->trigger();
        EXPECT_TRUE(test::waitFor([&] { return library()->model()->page() == ShellPage::help; }, 10000));
        look(window(), QStringLiteral("Help"));

        scenes->openDocumentWindow(copy);
        const QPointer<QMainWindow> document = scenes->documentWindow(copy);
        ASSERT_TRUE(document);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(document));
        EXPECT_TRUE(test::waitFor(
            [&] {
                auto* banner = document->findChild<CopyBanner*>();
                return banner && banner->isVisible();
            },
            20000))
            << "the copy's window shows the banner with its Compare";
        look(document, QStringLiteral("Document window"));
        document->close();

        scenes->openSettings();
        auto* settings = scenes->settingsWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
        // Quit's keys answer while the settings window has the focus too.
        const auto quits = settings->findChildren<QAction*>(QStringLiteral("app.quit"));
        ASSERT_EQ(quits.size(), 1);
        EXPECT_EQ(quits[0]->shortcuts(), CommandKeys::keys(QStringLiteral("app.quit")));
        EXPECT_FALSE(quits[0]->shortcuts().isEmpty());
        auto* tabs = settings->findChild<QTabWidget*>();
        ASSERT_TRUE(tabs);
        for (int index = 0; index < tabs->count(); ++index) {
            tabs->setCurrentIndex(index);
            QApplication::processEvents();
            look(settings, QStringLiteral("Settings > ") + tabs->tabText(index));
        }
        settings->close();

        TooLittleMemoryView notice(false);
        notice.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&notice));
        look(&notice, QStringLiteral("Too little memory"));

        // Last: the sheet's diagnostics start the vault session, which finds no vault here and leaves
        // the library.
        action(QStringLiteral("go.feedback"))->trigger();
        window()->findChild<QPushButton*>(QStringLiteral("feedback.new"))->click();
        QPointer<FeedbackSheet> sheet;
        ASSERT_TRUE(test::waitFor(
            [&] {
                sheet = window()->findChild<FeedbackSheet*>();
                return sheet && sheet->isVisible();
            },
            10000));
        look(sheet, QStringLiteral("Feedback sheet"));
        sheet->close();
    }

    QTemporaryDir files;
    std::shared_ptr<ImportStore> store;
    std::int64_t original = 0, copy = 0;
    std::unique_ptr<QuorrelScenes> scenes;
    QStringList clashes, texts;
    QList<QKeySequence> keys;
};

} // namespace

// A key that two actions answer at once starts neither: no window gives one key to two of them,
// on any page (Redo's Ctrl+Y and the copy's Compare were one such pair).
TEST_F(WordsAndKeysTest, NoTwoActionsOfAWindowShareAKey) {
    lookEverywhere();
    EXPECT_GE(keys.size(), 40) << "the windows were walked";
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join(QLatin1Char('\n')).toStdString();
}

// Help's pages, the tour and every text of every window name only keys that an action has: each is
// named from its command's key, so none can name a key the menus lack.
TEST_F(WordsAndKeysTest, EveryKeyHelpTheTourAndTheTooltipsNameIsAnActionsKey) {
    lookEverywhere();
    // The web agent's run panel while a run works, as its browser window shows it.
    AgentRunner runner;
    runner.start("Fetching your statement", [](std::shared_ptr<AgentRunState> run) -> Async<std::string> {
        co_await AgentSleep(run, 600'000);
        co_return "done";
    });
    {
        AgentRunPanel panel(runner);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        ASSERT_TRUE(test::waitFor([&] {
            auto* stop = panel.findChild<QPushButton*>(QStringLiteral("Stop"));
            return stop && stop->isVisible();
        }));
        look(&panel, QStringLiteral("Run panel"));
    }
    runner.stop();

    QStringList named;
    for (const HelpSection& section : helpSections())
        for (const QString& key : namedKeys(section.searchText()))
            named << QStringLiteral("Help, ") + section.title + QStringLiteral(": ") + key;
    for (const TourStep& step : TourStep::all())
        for (const QString& key : namedKeys(step.text + QLatin1Char(' ') + step.emptyText.value_or(QString())))
            named << QStringLiteral("Tour, ") + step.title + QStringLiteral(": ") + key;
    for (const QString& text : std::as_const(texts))
        for (const QString& key : namedKeys(text.section(QStringLiteral(": "), 1)))
            named << text.section(QStringLiteral(": "), 0, 0) + QStringLiteral(": ") + key;
    ASSERT_GE(named.size(), 30) << named.join(QLatin1Char('\n')).toStdString();

    QStringList missing;
    for (const QString& entry : std::as_const(named)) {
        const QString text = entry.section(QStringLiteral(": "), -1);
        const QKeySequence key = QKeySequence::fromString(text, QKeySequence::NativeText);
        if (key.isEmpty() || !keys.contains(key)) missing << entry;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
    for (const HelpSection& section : helpSections())
        EXPECT_FALSE(section.searchText().contains(QRegularExpression(QStringLiteral("\\{[a-z]+\\.\\w+\\}"))))
            << section.id.toStdString() << ": a command Help names has no key";
}

// Every text of every window, its tooltips and accessible names, Help's pages and the tour are in
// this computer's words; the receipt's merchant, "Macro Mart", is shown as it is.
TEST_F(WordsAndKeysTest, NoWindowHelpOrTourNamesAnotherPlatform) {
    lookEverywhere();
    for (const HelpSection& section : helpSections())
        texts << QStringLiteral("Help, ") + section.title + QStringLiteral(": ") + section.searchText();
    for (const TourStep& step : TourStep::all())
        texts << QStringLiteral("Tour: ") + step.title + QLatin1Char(' ') + step.text + QLatin1Char(' ') +
                     step.emptyText.value_or(QString());
    ASSERT_GE(texts.size(), 500);
    QStringList foreign;
    for (const QString& text : std::as_const(texts))
        if (text.contains(foreignWords())) foreign << text;
    EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& text) {
        return text.contains(QStringLiteral("Macro Mart receipt"));
    })) << "the documents' names are shown as they are";
}

// Every page the window goes to, locked and opened, is one its stack holds: Qt says nothing of a
// page shown from outside its stack.
TEST_F(WordsAndKeysTest, EveryPageShownIsOneItsStackHolds) {
    static QStringList said;
    said.clear();
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.contains(QLatin1String("not contained in stack"))) said << text;
        });
    lookEverywhere();
    qInstallMessageHandler(before);
    EXPECT_TRUE(said.isEmpty()) << said.size() << " times, first: " << said.value(0).toStdString();
}

// Notifications and error sentences are not all on screen at once: no text literal of the
// application's sources names another platform either. Names kept for stored settings are not texts.
TEST(WordsOfTheSources, NoTextOfTheApplicationNamesAnotherPlatform) {
    static const QRegularExpression literal(QStringLiteral("\"(?:[^\"\\\\\\n]|\\\\.)*\""));
    static const QRegularExpression escapedGlyph(QStringLiteral("\\\\u(?:2318|2325|2303|21E7)"));
    const QStringList stored = {QStringLiteral("\"iPhone & iPad\"")};
    QStringList found;
    int files = 0;
    for (const auto& [path, code] :
         test::applicationSources({"QorAppShell", "QorLibrary", "QorInference", "QorPages", "QorLink", "vault",
                                   "services", "platform", "theme", "assets-extension", "app"})) {
        ++files;
        int number = 0;
        for (const QString& line : code.split(QLatin1Char('\n'))) {
            ++number;
            for (auto match = literal.globalMatch(line); match.hasNext();) {
                const QString text = match.next().captured();
                if (stored.contains(text)) continue;
                if (text.contains(foreignWords()) || text.contains(escapedGlyph))
                    found << QStringLiteral("%1:%2: %3").arg(path.section(QLatin1Char('/'), -2)).arg(number).arg(text);
            }
        }
    }
    EXPECT_GE(files, 500);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The commands' keys as texts name them, and what is not a known command's name stays as written,
// "Mac" inside a word too.
TEST(CommandKeysNamed, KnownCommandsOnlyAndWordsUnchanged) {
    test::app();
    const struct {
        const char* written;
        QString shown;
    } cases[] = {
        {"Press **{help.help}**", QStringLiteral("Press **F1**")},
        {"{app.lock} locks, {go.previous} steps", QStringLiteral("Ctrl+Shift+L locks, Ctrl+PgUp steps")},
        {"{view.zoomIn} and {app.settings}", QStringLiteral("Ctrl++ and Ctrl+,")},
        {"Macro Machine's {no.such} {file} {FILE.NEW}", QStringLiteral("Macro Machine's {no.such} {file} {FILE.NEW}")},
        {"", QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandKeys::named(QString::fromUtf8(c.written)), c.shown) << c.written;
    EXPECT_EQ(
        CommandKeys::keys(QStringLiteral("edit.redo")),
        (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}));
    EXPECT_EQ(CommandKeys::text(QStringLiteral("go.chat")), QStringLiteral("Ctrl+8"));
    EXPECT_TRUE(CommandKeys::text(QStringLiteral("go.triggers")).isEmpty()) << "the ninth page has no key";
}

// The README's table of shortcuts is the command table's own, so no key goes unlisted or stays
// listed after it changed.
TEST(CommandKeysReadme, TheReadmesTableIsTheCommandTable) {
    test::app();
    QFile readme(QStringLiteral(QOR_SOURCE_ROOT "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const QString head = QStringLiteral("| Command | Menu | Shortcut | Note |\n");
    const qsizetype start = text.indexOf(head);
    ASSERT_GE(start, 0) << "the README has no table of shortcuts";
    const qsizetype end = text.indexOf(QStringLiteral("\n\n"), start);
    const QString listed = text.sliced(start, (end < 0 ? text.size() : end + 1) - start);
    EXPECT_EQ(listed, CommandKeys::readmeTable()) << "the table the README should hold:\n"
                                                  << CommandKeys::readmeTable().toStdString();
}
