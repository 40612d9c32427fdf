// The library window's small decisions: the tour's document, the settings links, the page title
// kept for diagnostics, the AI-models action, and the tray icon's state.

#include "appcore/AppNotifications.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "library/LibraryRowList.h"
#include "shell/LibraryView.h"
#include "librarywindow/MenuBarLabel.h"
#include "shell/ProductTour.h"
#include "shell/ShellSidebar.h"
#include "guitesting/TestSupport.h"

#include <store/ImportStore.h>

#include <gtest/gtest.h>

namespace qor {
namespace {

// Sets just the id and the status, all that the tour cases below tell rows apart by.
LibraryRow row(std::int64_t id, ImportStatus status) {
    LibraryRow r;
    r.id = id;
    r.status = status;
    return r;
}

TEST(WindowActionsTest, TheTourShowsTheFirstSavedDocumentOnlyForAStepWithAnEmptyText) {
    const TourStep withText{ShellPage::documents, QStringLiteral("Documents"), QStringLiteral("…"),
                            QStringLiteral("Import a document first.")};
    const TourStep without{ShellPage::documents, QStringLiteral("Documents"), QStringLiteral("…"), std::nullopt};
    // 9 stands before 2, so the result shows that the order of the list decides and not the lower
    // id.
    const std::vector<LibraryRow> rows = {row(4, ImportStatus::queued), row(7, ImportStatus::failed),
                                          row(9, ImportStatus::saved), row(2, ImportStatus::saved)};
    EXPECT_EQ(LibraryView::tourDocument(withText, rows), 9);
    // A step without an empty text gets no document even when saved ones exist, and a step with
    // one gets none when nothing is saved yet.
    EXPECT_FALSE(LibraryView::tourDocument(without, rows));
    EXPECT_FALSE(LibraryView::tourDocument(withText, {row(4, ImportStatus::queued), row(5, ImportStatus::reading)}));
}

TEST(WindowActionsTest, SettingsLinksPageTitlesAndTheAIModelsAction) {
    test::app();
    test::resetShellState();
    EXPECT_FALSE(AppNotifications::shared().openAIModels) << "none outside the library window";
    int settingsOpened = 0;
    LibraryView::Hooks hooks;
    // Counts the requests in place of opening a window, so the test sees each one.
    hooks.openSettings = [&] { ++settingsOpened; };
    {
        // The view sets the shared action while it lives; the inner scope ends its life before the
        // last check.
        LibraryView view(std::make_shared<PaletteStore>(), hooks);
        view.show();
        ASSERT_TRUE(AppNotifications::shared().openAIModels);
        // Takes the same route as openSettingsTab below: the tab is stored under "settings.tab"
        // and the hook is called once.
        AppNotifications::shared().openAIModels();
        EXPECT_EQ(settingsOpened, 1);
        EXPECT_EQ(AppSettings::shared().value(QStringLiteral("settings.tab")).toString(), QStringLiteral("AI Models"));
        view.openSettingsTab(QStringLiteral("Security"));
        EXPECT_EQ(settingsOpened, 2);
        EXPECT_EQ(AppSettings::shared().value(QStringLiteral("settings.tab")).toString(), QStringLiteral("Security"));
        EXPECT_EQ(view.model()->page(), ShellPage::home) << "the settings are a window of their own";

        view.model()->setPage(ShellPage::entities);
        // The title is read through a static call without the view, so it has to follow each
        // change of page.
        EXPECT_EQ(AppNotifications::currentPageTitle(), QStringLiteral("People & Organizations"));
        view.model()->setPage(ShellPage::documents);
        EXPECT_EQ(AppNotifications::currentPageTitle(), QStringLiteral("Documents"));
    }
    // The action must go with the view, or a later call would reach a view that has been
    // destroyed.
    EXPECT_FALSE(AppNotifications::shared().openAIModels);
}

TEST(WindowActionsTest, TheTrayIconTellsLockedReadingFailedAndIdleApart) {
    test::app();
    ImportCounts busy, failed, idle;
    // Holds failed documents as well, so the cases below fix the precedence: locked comes before
    // reading, and reading before failed.
    busy.queued = 1;
    busy.failed = 3;
    failed.failed = 2;
    idle.saved = 12;
    const struct {
        bool unlocked;
        // Without counts an unlocked library shows as idle, just like one that has only saved
        // documents.
        std::optional<ImportCounts> counts;
        const char* symbol;
        const char* text;
    } cases[] = {
        {false, busy, "lock", "Locked"},
        {true, busy, "arrow.triangle.2.circlepath", "Reading documents"},
        {true, failed, "exclamationmark.triangle", "Some documents failed"},
        {true, idle, "doc.text.viewfinder", "Idle"},
        {true, std::nullopt, "doc.text.viewfinder", "Idle"},
    };
    for (const auto& c : cases) {
        const MenuBarLabel::State state = MenuBarLabel::state(c.unlocked, c.counts);
        EXPECT_EQ(state.symbol, QString::fromUtf8(c.symbol)) << c.text;
        EXPECT_EQ(state.text, QString::fromUtf8(c.text));
    }
}

} // namespace
} // namespace qor
