// The model files' views over a scripted store: the banner in each state, the download's line, the
// consent sheet at the edge of the free space, the AI Models pane and the settings window's tabs.
#include "models/tests/ScriptedModelFiles.h"

#include <QorInference/ModelStore.h>

#include "appcore/AppSettings.h"
#include "appcore/ByteCountText.h"
#include "feedback/FeedbackBundle.h"
#include "guitesting/PageScreens.h"
#include "guitesting/TestSupport.h"
#include "models/AIModeSection.h"
#include <QorInference/AIMode.h>
#include "models/ModelsBanner.h"
#include "models/ModelsConsentView.h"
#include "models/ModelsModel.h"
#include "models/ModelsSettingsView.h"
#include "models/TooLittleMemoryView.h"
#include "sheets/SheetFooter.h"
#include "shell/SettingsWindow.h"

#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qor {
namespace {

using test::ScriptedModelFiles;
using test::waitFor;

// Every text the widget shows, in order, joined by " | ".
QString shownTexts(const QWidget* widget) {
    // Labels come first and buttons after them, wherever they stand in the layout, so a banner
    // reads "text | [Download…]". Expected strings have to follow that order.
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        // Visibility is asked relative to the window, so a label hidden on purpose is left out
        // even though its text is still set.
        if (!label->isVisibleTo(widget->window()) || label->text().isEmpty()) continue;
        // Rich text is reduced to its words, so the expected strings hold no markup.
        texts << (label->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                                      : label->text());
    }
    for (const QPushButton* button : widget->findChildren<QPushButton*>()) {
        if (button->isVisibleTo(widget->window())) texts << QStringLiteral("[") + button->text() + QStringLiteral("]");
    }
    return texts.join(QStringLiteral(" | "));
}

// Views are built over real models and a scripted store; a test that needs a clean store for each
// case replaces the shared pointer and makes a new model from it.
class ModelsViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::clearSettings();
        // Sizes are written with the default locale's decimal sign, so the expected texts hold
        // only under a fixed one.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The condition is never true, so this waits its full time and lets queued view updates run.
    // The result is ignored on purpose.
    void settle() {
        waitFor([] { return false; }, 50);
    }
    template <class Operation>
    void await(Operation operation) {
        // Set by the operation's callback, whether that runs at once or later from the event loop.
        bool over = false;
        operation([&] { over = true; });
        ASSERT_TRUE(waitFor([&] { return over; }, 10000));
    }

    std::shared_ptr<ScriptedModelFiles> files = std::make_shared<ScriptedModelFiles>();
};

TEST(ByteCountText, FilesInDecimalUnitsAndMemoryInPowersOf1024) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Kilobytes have no decimals, megabytes up to one, gigabytes up to two, and trailing zeros are
    // dropped. The unit is chosen after rounding: 999,499 stays "999 KB", while 999,500 would
    // round to 1000 KB and becomes "1 MB".
    const std::pair<std::int64_t, const char*> fileCases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {12'345'678, "12.3 MB"},
        {10'000'000'000, "10 GB"},
        {29'412'345'678, "29.41 GB"},
        {83'000'000'000, "83 GB"},
        {2'500'000'000'000, "2.5 TB"},
    };
    for (const auto& [bytes, text] : fileCases) EXPECT_EQ(ByteCountText::file(bytes), QString::fromUtf8(text)) << bytes;
    // 64 GB is 64 × 1024³ = 68,719,476,736 bytes; the third case is one byte less and still rounds
    // to 64 rather than dropping to 63.
    const std::pair<std::uint64_t, const char*> memoryCases[] = {
        {0, "Zero KB"},
        {34'359'738'368, "32 GB"},
        {68'719'476'735, "64 GB"},
        {137'438'953'472, "128 GB"},
    };
    for (const auto& [bytes, text] : memoryCases) EXPECT_EQ(ByteCountText::memory(bytes), QString::fromUtf8(text));
    // The decimal sign follows the locale: the same bytes that gave "12.3 MB" now give a comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ByteCountText::file(12'345'678), QStringLiteral("12,3 MB"));
    // The default locale belongs to the whole process and this test has no fixture to set it
    // again.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST_F(ModelsViewsTest, TheBannerTellsEachStateWithItsOneAction) {
    const QString missing = QStringLiteral("The AI models aren't on this computer yet.");
    struct Case {
        const char* state;
        QString shows;
        bool hidden;
    };
    // A button shows up in brackets at the end of the text. The start failure and the outdated
    // state have none, because the person must act outside the banner.
    const Case cases[] = {
        {"ready", {}, true},
        {"startFailed",
         QStringLiteral("The AI model couldn't start. Another app may be using the computer's memory: quit it, then "
                        "choose Retry Failed on the Import page."),
         false},
        {"missing", missing + QStringLiteral(" Imports wait for them. | [Download…]"), false},
        {"sizeFailed",
         missing + QStringLiteral(" Couldn't get the download size. Check the internet connection and "
                                  "try again. (The network connection was lost.) | [Try Again…]"),
         false},
        {"damaged", QStringLiteral("An AI model file is damaged. Imports wait until it's repaired. | [Repair]"), false},
        {"outdated", ModelsModel::outdatedMessage(), false},
    };
    for (const auto& [state, shows, hidden] : cases) {
        SCOPED_TRACE(state);
        files = std::make_shared<ScriptedModelFiles>();
        const std::string name = state;
        // The two states that begin without files are left empty; all others need every pack
        // present before the check.
        if (name != "missing" && name != "sizeFailed") files->bringAll();
        if (name == "damaged" || name == "outdated") files->badPacks = {ModelsModel::modelSet().front()};
        if (name == "outdated") files->stillDamaged = true;
        if (name == "sizeFailed") files->failing = "size";
        ModelsModel model(files);
        // The same call serves all states: with packs missing it returns at once, and otherwise it
        // finds the packs good or damaged.
        await([&](auto then) { model.check(true, then); });
        if (name == "startFailed") model.modelStarted(false);
        if (name == "sizeFailed") await([&](auto then) { model.loadSize(then); });
        // The repair removes and fetches the bad pack, and its files fail again, which turns
        // damaged into outdated.
        if (name == "outdated") await([&](auto then) { model.repair(then); });
        QWidget window;
        auto* banner = new ModelsBanner(model, &window);
        window.show();
        // The banner is read only after pending updates have run.
        settle();
        EXPECT_EQ(banner->isVisibleTo(&window), !hidden);
        if (!hidden) {
            EXPECT_EQ(shownTexts(banner), shows);
        }
    }
}

TEST_F(ModelsViewsTest, TheDownloadLineCountsTheBytesDoneOnceTheSizeIsKnown) {
    ModelsModel model(files);
    files->holdDownloads = true;
    // No size has been loaded, so the line can give a percentage but no bytes.
    model.download();
    EXPECT_EQ(ModelsDownloadProgress::text(model), QStringLiteral("Downloading the AI models… 0%"));
    ASSERT_TRUE(waitFor([&] { return files->downloadWaiting.load(); }));
    files->release();
    ASSERT_TRUE(waitFor([&] { return !model.progress(); }));

    // The first download brought the packs; emptying the store gives the second one something to
    // fetch.
    files->here.clear();
    model.refresh();
    await([&](auto then) { model.loadSize(then); });
    files->holdDownloads = true;
    model.download();
    // Reported progress isn't shown at once, so the test waits for it. Half of the scripted 30 GB
    // then gives 15 GB.
    model.reportProgress(0.5);
    ASSERT_TRUE(waitFor([&] { return model.progress() == 0.5; }));
    EXPECT_EQ(ModelsDownloadProgress::text(model), QStringLiteral("Downloading the AI models… 50%, 15 GB of 30 GB"));
    ASSERT_TRUE(waitFor([&] { return files->downloadWaiting.load(); }));
    files->release();
    ASSERT_TRUE(waitFor([&] { return !model.progress(); }));
}

// The room a download needs is its size and a tenth more, rounded down; one byte less refuses it.
TEST_F(ModelsViewsTest, TheConsentSheetAllowsTheDownloadOnlyWithRoomForIt) {
    // A tenth of 30,000,000,000 is 3,000,000,000, so the limit is exactly 33,000,000,000 bytes.
    files->size = 30'000'000'000;
    for (const auto& [space, allowed] : {std::pair{33'000'000'000LL, true}, std::pair{32'999'999'999LL, false}}) {
        files->space = space;
        ModelsModel model(files);
        QWidget window;
        window.show();
        auto* sheet = ModelsConsentView::present(model, &window);
        auto* download = sheet->findChild<QPushButton*>(QStringLiteral("models.consent.download"));
        // The button stays off until the size is known, because only then can the space be judged.
        EXPECT_FALSE(download->isEnabled()) << "no size yet";
        // The test never asks for the size itself: presenting the sheet starts that query.
        ASSERT_TRUE(waitFor([&] { return model.downloadBytes().has_value(); }));
        settle();
        EXPECT_EQ(download->isEnabled(), allowed) << space;
        EXPECT_EQ(sheet->sizeLine(),
                  QStringLiteral("Download: 30 GB. Free space: ") + ByteCountText::file(space) + QStringLiteral("."));
        EXPECT_EQ(sheet->warning(), allowed ? std::nullopt : std::optional(ModelsModel::spaceMessage(files->size)));
        // Stands for Cancel. Neither an agreement nor a download may be left behind, in the case
        // with enough room too.
        sheet->reject();
        EXPECT_FALSE(AppSettings::shared().boolValue(ModelsModel::agreedKey)) << "Cancel stores nothing";
        EXPECT_TRUE(files->downloads.empty());
    }
}

TEST_F(ModelsViewsTest, ThePaneListsEachPackWithItsStateAndOffersTheActionThatFits) {
    ModelsModel model(files);
    ModelsSettingsView pane(model);
    pane.show();
    const auto pack = QString::fromStdString(ModelsModel::modelSet().front());
    // A button that exists but is hidden counts as not offered, so the pane is free to hide one or
    // to remove it.
    const auto button = [&](const char* id) {
        auto* found = pane.findChild<QPushButton*>(QString::fromLatin1(id));
        return found && found->isVisibleTo(&pane);
    };
    settle();
    EXPECT_EQ(ModelsSettingsView::pillText(model, pack), QStringLiteral("Not downloaded"));
    EXPECT_TRUE(button("models.download"));
    // The pill text is worked out at each call from the store's answer, so this switch shows
    // without a refresh of the model.
    files->downloadsHere = false;
    EXPECT_EQ(ModelsSettingsView::pillText(model, pack), QStringLiteral("Not on this computer"));
    files->downloadsHere = true;
    files->bringAll();
    model.refresh();
    settle();
    // Present files are not called checked or damaged until a check has run.
    EXPECT_EQ(ModelsSettingsView::pillText(model, pack), QStringLiteral("On this computer"));
    EXPECT_TRUE(button("models.check"));
    files->badPacks = {pack.toStdString()};
    await([&](auto then) { model.check(true, then); });
    settle();
    EXPECT_EQ(ModelsSettingsView::pillText(model, pack), QStringLiteral("Damaged"));
    EXPECT_TRUE(button("models.repair"));
    // With this set, the repair's new files fail as well and the pane moves from damaged to
    // outdated, where another repair would bring the same files again.
    files->stillDamaged = true;
    await([&](auto then) { model.repair(then); });
    settle();
    EXPECT_FALSE(button("models.repair")) << "an outdated file gets no button";
    EXPECT_FALSE(button("models.check"));
    EXPECT_TRUE(shownTexts(&pane).contains(ModelsModel::outdatedMessage()));
}

// A build without a models address downloads nothing: the views say where the files go and offer
// no download, nothing asks a server, and the files a person puts there make the models ready.
TEST_F(ModelsViewsTest, ABuildThatDownloadsNothingSaysWhereTheFilesGoAndAsksNoServer) {
    QTemporaryDir folder;
    files->downloadsHere = false;
    files->place = folder.path().toStdString();
    // An agreement is stored on purpose, to show that resuming still starts nothing in such a
    // build.
    AppSettings::shared().setValue(ModelsModel::agreedKey, true);
    ModelsModel model(files);
    // The list of missing files is filled by a look at the folder that ends some time after the
    // model is made, so the views are built only once it is there.
    ASSERT_TRUE(waitFor([&] { return !model.missingFiles().isEmpty(); }, 20000)) << "no look at the folder";
    QWidget window;
    auto* banner = new ModelsBanner(model, &window);
    window.show();
    // Both calls still run their callbacks although they do nothing; a caller waiting for the end
    // isn't left hanging.
    await([&](auto then) { model.loadSize(then); });
    await([&](auto then) { model.resumeIfAgreed(then); });
    settle();
    EXPECT_EQ(files->sizeQueries.load(), 0);
    EXPECT_TRUE(files->downloads.empty());
    EXPECT_FALSE(model.problem());
    EXPECT_EQ(shownTexts(banner), QStringLiteral("The AI models aren't on this computer yet. This build doesn't "
                                                 "download them: put their files in ") +
                                      folder.path() + QStringLiteral(". Imports wait for them."));

    ModelsSettingsView pane(model);
    pane.show();
    settle();
    const auto* offered = pane.findChild<QPushButton*>(QStringLiteral("models.download"));
    EXPECT_FALSE(offered && offered->isVisibleTo(&pane));
    const auto* hand = pane.findChild<QLabel*>(QStringLiteral("models.handPlaced"));
    ASSERT_NE(hand, nullptr);
    const QStringList names = model.missingFiles();
    // The model names single files, not packs, so the count is compared with the files of the
    // whole set.
    EXPECT_EQ(names.size(), static_cast<qsizetype>(ModelStore::files(ModelsModel::modelSet()).size()));
    for (const QString& name : names) EXPECT_TRUE(hand->text().contains(name)) << name.toStdString();
    EXPECT_TRUE(hand->text().contains(folder.path()));

    // Empty files are enough here: they change the folder, and the scripted store says below that
    // the packs are present.
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    files->bringAll();
    // Nobody calls refresh or check after the files appear. The model has to notice them itself
    // and become ready, which also hides the banner.
    ASSERT_TRUE(waitFor([&] { return model.ready(); }, 20000)) << shownTexts(&pane).toStdString();
    EXPECT_FALSE(banner->isVisibleTo(&window));
}

// A mode card tells the files of the set its mode runs: the product's set's own estimate, or the
// small development set where it is in use, which every mode runs; so does the section's footer.
TEST_F(ModelsViewsTest, AModeCardTellsTheSizeOfTheSetInUse) {
    // Added before the model list's first look starts reading it on a worker: adding a variable
    // moves the environment, which a getenv on another thread may be walking; changing one in
    // place, as the cases below do, does not.
    const QByteArray before = qgetenv("QOR_SMALL_MODELS");
    qputenv("QOR_SMALL_MODELS", before);
    // The wording depends on whether this build can download, so the expected text is chosen by
    // the same question and the test holds in both kinds of build.
    const QString product = ModelsModel::shared().canDownload() ? QStringLiteral("About 29 GB to download")
                                                                : QStringLiteral("About 29 GB of files");
    QTemporaryDir small;
    const struct {
        const char* what;
        QString smallModels;
        QString size;
        bool footerNamesTheSmallSet;
    } cases[] = {
        {"the product's set", QString(), product, false},
        {"the small set", small.path(), QStringLiteral("Runs the small development models: about 500 MB of files"),
         true},
    };
    for (const auto& c : cases) {
        // Set before the section is built, so that its cards and footer are made for this case's
        // set.
        qputenv("QOR_SMALL_MODELS", c.smallModels.toUtf8());
        AIModeSection section({AIMode::fast});
        QStringList said;
        // Looks inside the one card, so a size shown elsewhere in the section can't satisfy the
        // test.
        for (const QLabel* label :
             section.findChild<QWidget*>(QStringLiteral("settings.mode.fast"))->findChildren<QLabel*>())
            if (!label->text().isEmpty()) said << label->text();
        EXPECT_TRUE(said.contains(c.size)) << c.what << ": " << said.join(QStringLiteral(" | ")).toStdString();
        // The footer is found by its opening words and there must be exactly one; a change to
        // those words has to be made here too.
        QStringList footer;
        for (const QLabel* label : section.findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Switching keeps"))) footer << label->text();
        ASSERT_EQ(footer.size(), 1) << c.what;
        EXPECT_EQ(footer.front().contains(QStringLiteral("small development models")), c.footerNamesTheSmallSet)
            << c.what << ": " << footer.front().toStdString();
    }
    // Put back for the tests that run later in the same process.
    qputenv("QOR_SMALL_MODELS", before);
}

// A check proves only files whose digest the build knows: the others are here, never checked.
TEST_F(ModelsViewsTest, APackWithoutKnownDigestsIsNeverToldAsChecked) {
    const auto set = ModelsModel::modelSet();
    // The first and the last pack stand for a pack without known digests and one with them, so the
    // set needs at least two.
    const QString first = QString::fromStdString(set.front()), second = QString::fromStdString(set.back());
    struct Case {
        const char* what;
        std::vector<std::string> unpinned;
        QString firstPill, secondPill;
        bool checkOffered;
        QString summary;
    };
    // With only the first pack unknown, its pill stays at "On this computer" after the check while
    // the last says "Checked", and checking is still offered. With none known a check could prove
    // nothing, so the button goes.
    const Case cases[] = {
        {"all known",
         {},
         QStringLiteral("Checked"),
         QStringLiteral("Checked"),
         true,
         QStringLiteral("all present and verified")},
        {"one unknown",
         {set.front()},
         QStringLiteral("On this computer"),
         QStringLiteral("Checked"),
         true,
         QStringLiteral("all present; not verified: Page reader (no known fingerprints)")},
        {"none known", set, QStringLiteral("On this computer"), QStringLiteral("On this computer"), false,
         QStringLiteral("all present, none verified (no known fingerprints)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files = std::make_shared<ScriptedModelFiles>();
        files->bringAll();
        files->unpinnedPacks = c.unpinned;
        ModelsModel model(files);
        await([&](auto then) { model.check(true, then); });
        // Packs without known digests don't hold back reading: the model is ready in all three
        // cases, and only the wording differs.
        ASSERT_TRUE(model.ready());
        ModelsSettingsView pane(model);
        pane.show();
        settle();
        EXPECT_EQ(ModelsSettingsView::pillText(model, first), c.firstPill);
        EXPECT_EQ(ModelsSettingsView::pillText(model, second), c.secondPill);
        const auto* check = pane.findChild<QPushButton*>(QStringLiteral("models.check"));
        EXPECT_EQ(check && check->isVisibleTo(&pane), c.checkOffered);
        // The explaining label takes the place of the check button, so exactly one of the two is
        // there.
        EXPECT_EQ(pane.findChild<QLabel*>(QStringLiteral("models.unprovable")) != nullptr, !c.checkOffered);
        EXPECT_EQ(FeedbackBundle::modelsSummary(model), c.summary);
    }
}

TEST_F(ModelsViewsTest, TheSettingsWindowFollowsItsStoredTab) {
    SettingsWindow window;
    window.show();
    EXPECT_EQ(window.tab(), SettingsPage::Tab::general);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("General"));
    // Writing the setting is enough to move the window; no method of the window is called.
    AppSettings::shared().setValue(SettingKeys::settingsTab, QStringLiteral("AI Models"));
    EXPECT_EQ(window.tab(), SettingsPage::Tab::models);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("AI Models"));
    EXPECT_TRUE(window.findChild<ModelsSettingsView*>()->isVisibleTo(&window));
    // A stored name that matches no tab falls back to General instead of leaving the last tab
    // open.
    AppSettings::shared().setValue(SettingKeys::settingsTab, QStringLiteral("No such tab"));
    EXPECT_EQ(window.tab(), SettingsPage::Tab::general);
    // The other direction: choosing a tab stores its name. The enum value is used as the tab's
    // index, so the enum and the tabs must keep the same order.
    window.findChild<QTabWidget*>()->setCurrentIndex(static_cast<int>(SettingsPage::Tab::custody));
    EXPECT_EQ(AppSettings::shared().value(SettingKeys::settingsTab).toString(), QStringLiteral("Chain of Custody"));
    EXPECT_GE(window.height(), 240);
    EXPECT_LE(window.height(), 600 + 60);
}

TEST_F(ModelsViewsTest, TheUnsupportedCardSaysHowMuchMemoryThisComputerHas) {
    // 34,359,738,368 bytes are 32 × 1024³, hence "32 GB" at the end.
    EXPECT_EQ(
        TooLittleMemoryView::explanation(34'359'738'368),
        QStringLiteral("Quorrel reads your documents with AI models that run on this computer, never online. They "
                       "need a computer with 64 GB of memory or more; this computer has 32 GB."));
}

// The screens of the model files as a person sees them, into QOR_SHOTS.
class ModelsScreens : public test::PageScreens<ModelsViewsTest> {};

TEST_F(ModelsScreens, BannersConsentPaneAndUnsupportedCard) {
    // Takes the picture of one banner state. Each has its own store and model, and prepare brings
    // them into the state before the banner is built.
    const auto bannerIn = [&](const QString& name, auto prepare) {
        auto scripted = std::make_shared<ScriptedModelFiles>();
        ModelsModel model(scripted);
        prepare(*scripted, model);
        QWidget window;
        window.resize(900, 60);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new ModelsBanner(model, &window));
        window.show();
        settle();
        shootThree(&window, QStringLiteral("banner-") + name);
        // A state may be pictured in the middle of a held download or check. Two releases cover a
        // download and the check that closes it, and the wait lets the model come to rest before
        // it is destroyed.
        scripted->release();
        scripted->release();
        waitFor([&] { return !model.progress() && !model.checking(); }, 5000);
    };
    bannerIn(QStringLiteral("missing"), [](ScriptedModelFiles&, ModelsModel&) {});
    bannerIn(QStringLiteral("problem"), [&](ScriptedModelFiles& scripted, ModelsModel& model) {
        scripted.failing = "size";
        await([&](auto then) { model.loadSize(then); });
    });
    bannerIn(QStringLiteral("downloading"), [&](ScriptedModelFiles& scripted, ModelsModel& model) {
        await([&](auto then) { model.loadSize(then); });
        scripted.holdDownloads = true;
        model.download();
        model.reportProgress(0.42);
        // The reported value arrives later, so the picture waits for it; otherwise it could show
        // 0%.
        waitFor([&] { return model.progress() == 0.42; });
    });
    bannerIn(QStringLiteral("checking"), [&](ScriptedModelFiles& scripted, ModelsModel& model) {
        scripted.bringAll();
        model.refresh();
        scripted.holdChecks = true;
        // Not awaited: the held check can't end before the picture is taken.
        model.check(true);
    });
    bannerIn(QStringLiteral("damaged"), [&](ScriptedModelFiles& scripted, ModelsModel& model) {
        scripted.bringAll();
        scripted.badPacks = {ModelsModel::modelSet().front()};
        model.refresh();
        await([&](auto then) { model.check(true, then); });
    });
    bannerIn(QStringLiteral("start-failed"), [&](ScriptedModelFiles& scripted, ModelsModel& model) {
        scripted.bringAll();
        model.refresh();
        await([&](auto then) { model.check(true, then); });
        model.modelStarted(false);
    });

    // The size and space are set before the model is made, so the consent sheet shows these
    // figures with plenty of room.
    files->size = 29'400'000'000;
    files->space = 120'000'000'000;
    ModelsModel model(files);
    QWidget window;
    window.resize(720, 600);
    window.show();
    auto* sheet = ModelsConsentView::present(model, &window);
    waitFor([&] { return model.downloadBytes().has_value(); });
    shootThree(sheet, QStringLiteral("consent"));
    sheet->reject();

    // Ensures the size is known, so the pane can count bytes beside its percentage.
    await([&](auto then) { model.loadSize(then); });
    files->holdDownloads = true;
    model.download();
    model.reportProgress(0.37);
    waitFor([&] { return model.progress() == 0.37; });
    ModelsSettingsView pane(model);
    pane.resize(720, 820);
    pane.show();
    shootThree(&pane, QStringLiteral("pane-downloading"));
    // Lets the held download end before the pane and its model go out of scope.
    files->release();
    files->release();
    waitFor([&] { return !model.progress(); }, 5000);

    // False builds the card as it stands in place of the application, not in the settings window.
    TooLittleMemoryView card(false);
    card.resize(720, 600);
    card.show();
    shootThree(&card, QStringLiteral("unsupported"));
}

} // namespace
} // namespace qor
