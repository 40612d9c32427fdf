// The Notebooks page over a real library: the panes row at the widths where panes come and go,
// the list's search and order, the sources pane's find and except with its dimmed rows, a running
// job with Stop, and the screens a person sees.

#include "appearance/AppStyle.h"
#include "appcore/AppSettings.h"
#include "chat/ChatPane.h"
#include "guitesting/ChatTestSupport.h"
#include "guitesting/PageScreens.h"
#include "guitesting/WholeControls.h"
#include "notebooks/NotebookAddSources.h"
#include "notebooks/NotebookList.h"
#include "notebooks/NotebookSourceDetails.h"
#include "notebooks/NotebookModel.h"
#include "notebooks/NotebookSourcesPane.h"
#include "notebooks/NotebookView.h"

#include <store/documents/DocumentStore.h>
#include <theme/Theme.h>
#include <store/records/NotebookStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

#include <cstring>

namespace qor::test {
namespace {

// The numbers are the widths of the sources, the middle and the studio, then whether the middle is
// narrow. At 1000 they are 260, 460 and 280; one pixel less drops the studio and leaves 739. Focus
// gives the whole width to the middle. At 500 the middle keeps 360 rather than the 240 left over,
// so the row is then wider than its space.
TEST(NotebookPanes, TheStudioNeedsAThousandAndTheMiddleIsNarrowBelowSevenHundred) {
    struct Case {
        int width;
        bool sourcesHidden, studioHidden, focused;
        NotebookView::Widths shown;
    };
    const Case cases[] = {
        {999, false, false, false, {260, 739, 0, false}},   {1000, false, false, false, {260, 460, 280, true}},
        {1200, false, false, false, {260, 660, 280, true}}, {1200, true, false, false, {0, 920, 280, false}},
        {1200, false, false, true, {0, 1200, 0, false}},    {800, false, true, false, {260, 540, 0, true}},
        {500, false, false, false, {260, 360, 0, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotebookView::widths(c.width, c.sourcesHidden, c.studioHidden, c.focused), c.shown) << c.width;
}

// The search is trimmed and finds parts of words, so "tax" also gives "Taxes". "RÉSUMÉ" finds both
// ways of writing the accents, composed and decomposed, while "resume" finds neither.
TEST(NotebookListOrder, SearchIgnoresCaseNotAccentsAndNamesSortByTheirNumbers) {
    const std::vector<Notebook> owned{
        {1, "Zebra"},    {2, "Notebook 10"}, {3, "notebook 2"},  {4, "Résumé"},
        {5, "Tax 2024"}, {6, "Taxes"},       {7, "Notebook 10"}, {8, "Re\u0301sume\u0301 old"}};
    const auto ids = [](const std::vector<Notebook>& shown) {
        std::vector<std::int64_t> found;
        for (const Notebook& notebook : shown) found.push_back(notebook.id);
        return found;
    };
    using Sort = NotebookList::Sort;
    EXPECT_EQ(ids(NotebookList::visible(owned, QStringLiteral("  tax "), Sort::updated)),
              (std::vector<std::int64_t>{5, 6}));
    EXPECT_EQ(ids(NotebookList::visible(owned, QStringLiteral("resume"), Sort::updated)),
              (std::vector<std::int64_t>{}));
    EXPECT_EQ(ids(NotebookList::visible(owned, QStringLiteral("RÉSUMÉ"), Sort::updated)),
              (std::vector<std::int64_t>{4, 8}));
    EXPECT_EQ(ids(NotebookList::visible(owned, QStringLiteral("   "), Sort::updated)).size(), owned.size());
    const auto byName = ids(NotebookList::visible(owned, QString(), Sort::name));
    // Compares places instead of the whole order, so the test says nothing about where the
    // accented names belong. By number, "notebook 2" comes before "Notebook 10"; letter by letter
    // it would come after.
    const auto at = [&](std::int64_t id) { return std::find(byName.begin(), byName.end(), id) - byName.begin(); };
    EXPECT_LT(at(3), at(2));
    EXPECT_LT(at(2), at(7)); // the same names stay in the owner's order
    EXPECT_LT(at(7), at(1));
}

// Builds the page over a library with known sources. makeView() leaves it on the list of
// notebooks, open() goes on to one of them, and model() finds the model the view owns.
class NotebookViewTest : public ChatLibraryTest {
protected:
    // Both panes start unhidden whatever an earlier test or run stored, since the settings are
    // shared and the width tests depend on them.
    void SetUp() override {
        ChatLibraryTest::SetUp();
        AppSettings::shared().setValue(QStringLiteral("notebookSourcesHidden"), false);
        AppSettings::shared().setValue(QStringLiteral("notebookStudioHidden"), false);
    }
    // The gate is opened first; then the view goes and takes its model with it, while the library
    // the model reads is still there.
    void TearDown() override {
        gate.open();
        view.reset();
        ChatLibraryTest::TearDown();
    }
    // With sources it makes "Steuern 2025" with four documents and "Wohnung" with none. Without
    // them the notebooks are whatever the test put in the store.
    NotebookView& makeView(bool withSources = true) {
        if (withSources) {
            const std::int64_t id = store->notebooks().createNotebook("Steuern 2025");
            store->notebooks().addNotebookSources(
                {addSaved("Tax return 2023", "Einkommensteuer 2023"), addSaved("Surtax notice", "Solidaritätszuschlag"),
                 addSaved("Café receipt", "Void. Cappuccino 3,20 €"), addSaved("Lease 2024", "Rent 900 €")},
                id);
            store->notebooks().createNotebook("Wohnung");
        }
        // The asker looks at ready when it is called, so a test can change it after the view is
        // built.
        auto* model = new NotebookModel(
            store, [this]() -> std::optional<Asker> { return ready ? std::optional<Asker>(asker()) : std::nullopt; });
        view = std::make_unique<NotebookView>(model, NotebookView::Hooks{});
        // From here the view owns the model, and model() relies on finding it among the view's
        // children.
        model->setParent(view.get());
        EXPECT_TRUE(waitFor([model] { return !model->loading(); }, 5000));
        // Wide enough for all three panes, so a test that wants fewer has to make the window
        // narrower.
        view->resize(1200, 760);
        view->show();
        return *view;
    }
    NotebookModel& model() { return *view->findChild<NotebookModel*>(); }
    // Opens by name. A name that no notebook has opens nothing, and the wait then still succeeds.
    // The ASSERT ends this helper alone, not the test that called it.
    void open(const std::string& name) {
        for (const Notebook& notebook : model().notebooks())
            if (notebook.name == name) {
                model().open(notebook.id);
                // Opening a notebook in the model does not by itself leave the list in this
                // helper's use; the page is switched here.
                view->setListing(false);
            }
        ASSERT_TRUE(waitFor([this] { return !model().loading(); }, 5000));
    }
    // One value for each source row, in the order the rows are found: 1.0 for a picked row, 0.45
    // for a dimmed one. The cast relies on each row carrying an opacity effect.
    std::vector<double> opacities() {
        std::vector<double> seen;
        for (QWidget* row : view->sourcesPane()->findChildren<QWidget*>(QStringLiteral("notebook.sourceRow")))
            seen.push_back(static_cast<QGraphicsOpacityEffect*>(row->graphicsEffect())->opacity());
        return seen;
    }

    std::unique_ptr<NotebookView> view;
};

// Before its first question a notebook's chat says what it answers from, its sources, and
// offers no switch to search the documents.
TEST_F(NotebookViewTest, ANewChatAnswersFromTheSourcesBeforeItsFirstQuestion) {
    makeView();
    open("Steuern 2025");
    auto* pane = view->findChild<ChatPane*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->answersFromDocuments());
    // Visibility is asked relative to the pane, so the answer does not depend on whether the
    // window itself is on the screen.
    EXPECT_FALSE(pane->findChild<QPushButton*>(QStringLiteral("ask.search"))->isVisibleTo(pane));
    QStringList texts;
    // Gathers the visible labels' texts, so the wording is checked wherever in the pane it stands,
    // and a hidden label cannot pass or fail the test.
    for (QLabel* label : pane->findChildren<QLabel*>())
        if (label->isVisibleTo(pane)) texts << label->text();
    const QString all = texts.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QStringLiteral("without your documents"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("from your documents"))) << all.toStdString();
    EXPECT_EQ(pane->placeholder(), QStringLiteral("Ask about your documents\u2026"));
}

// The list's cards take each switch of appearance: their face is the page's and their name stands
// out from it, whichever appearance the list was made in.
TEST_F(NotebookViewTest, TheListsCardsTakeEachAppearance) {
    makeView();
    ASSERT_TRUE(view->listing());
    // Light comes twice so that the cards are seen after a switch in both directions.
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(appearance);
        // The list is made again when its notebooks come: the cards it made first go later.
        for (int pass = 0; pass < 3; ++pass) {
            // processEvents() may leave objects given to deleteLater() alive, so their deletion is
            // sent explicitly. Otherwise findChild() could return a card of the earlier list.
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        const char* when = appearance == AppAppearance::dark ? "dark" : "light";
        // Looked up again after each switch, because the card of the round before may be gone.
        QWidget* card = view->list()->findChild<QWidget*>(QStringLiteral("notebook.card"));
        ASSERT_TRUE(card) << when;
        const QLabel* name = card->findChild<QLabel*>(QStringLiteral("notebook.cardName"));
        ASSERT_TRUE(name) << when;
        // The face's colour, and the name's contrast against it.
        const auto seen = [&] {
            const QImage shot = card->grab().toImage();
            // A point near the top edge, halfway across. Positions are in widget units and the
            // picture in device pixels, hence the ratio: on a screen with a ratio of 2, row 12 is
            // row 24 of the picture.
            const QColor face = shot.pixelColor(QPoint(card->width() / 2, 12) * shot.devicePixelRatio());
            const QRect area(name->geometry().topLeft() * shot.devicePixelRatio(),
                             name->size() * shot.devicePixelRatio());
            return std::pair{face, strongestContrast(shot, area, face)};
        };
        // The new colours may be painted later than the switch, so a fresh picture is taken at
        // each try.
        EXPECT_TRUE(waitFor(
            [&] {
                const auto [face, contrast] = seen();
                return std::abs(face.lightness() - Theme::background().lightness()) <= 12 && contrast >= 4.5;
            },
            5000))
            << when << ": the card is " << seen().first.name().toStdString() << ", " << name->text().toStdString()
            << " on it at " << seen().second;
    }
}

TEST_F(NotebookViewTest, FindAndExceptDimTheOthersAndActOnThePickedOnes) {
    makeView();
    EXPECT_TRUE(view->listing());
    ASSERT_TRUE(view->actions().newAction);
    EXPECT_EQ(view->actions().newAction->title, QStringLiteral("New Notebook"));
    // The list has nowhere to go back to and no panes to show or hide, so both are absent here.
    EXPECT_FALSE(view->actions().back);
    EXPECT_FALSE(view->actions().view);
    QList<QWidget*> cards = view->list()->findChildren<QWidget*>(QStringLiteral("notebook.card"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_GE(cards[0]->height(), 200);
    // Opens "Steuern 2025", the notebook made first, as the name check below confirms: the one
    // made last stands at the front.
    QTest::mouseClick(cards[1], Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return !model().loading(); }, 5000));
    EXPECT_FALSE(view->listing());
    ASSERT_TRUE(model().notebook());
    EXPECT_EQ(model().notebook()->name, "Steuern 2025");
    NotebookSourcesPane* pane = view->sourcesPane();
    auto* result = pane->findChild<QLabel*>(QStringLiteral("notebook.sourceResult"));
    pane->findField()->setText(QStringLiteral("tax"));
    // "Surtax notice" does not count, as the rule takes whole words. The line is read right after
    // typing, so the pane must work it out without waiting.
    EXPECT_EQ(result->text(), QStringLiteral("1 source matches “tax”."));
    // In title order: Café receipt, Lease 2024, Surtax notice, Tax return 2023.
    EXPECT_EQ(opacities(), (std::vector<double>{0.45, 0.45, 0.45, 1.0}));
    // "2023" picks the tax return and "receipt" the café's; "café" then takes the second away,
    // which leaves one.
    pane->findField()->setText(QStringLiteral("2023 receipt"));
    pane->exceptField()->setText(QStringLiteral("café"));
    EXPECT_EQ(result->text(), QStringLiteral("1 source matches “2023 receipt”, except “café”."));
    // Switches off the one picked source, so three of the four stay enabled. The change is stored
    // in the background, hence the wait.
    model().setSources(pane->matches(), false);
    ASSERT_TRUE(waitFor([this] { return !model().loading(); }, 5000));
    EXPECT_EQ(model().enabledSources().size(), 3u);
    // The fields stay as typed; Escape clears them.
    EXPECT_EQ(pane->findField()->text(), QStringLiteral("2023 receipt"));
    pane->findField()->setFocus();
    QTest::keyClick(pane->findField(), Qt::Key_Escape);
    EXPECT_FALSE(pane->ruleActive());
    // The opacity tells of the rule, not of the switch: the source turned off above is back at
    // full strength with the others.
    EXPECT_EQ(opacities(), (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
}

TEST_F(NotebookViewTest, ARunningReportShowsItsProgressAndStopLeavesNothing) {
    makeView();
    open("Steuern 2025");
    // The reply comes in pieces and is held back before its end, which keeps the job running while
    // the page is checked.
    pieces = {"# Steuern\n", "Late\n"};
    hold = true;
    model().makeReport(NotebookStudio::ReportFormat::briefing, QString());
    auto* working = view->findChild<QLabel*>(QStringLiteral("notebook.working"));
    // Text in partial() shows that the job has really begun to write, not just been asked for.
    ASSERT_TRUE(waitFor([&] { return !model().partial().isEmpty(); }, 10000));
    EXPECT_TRUE(working->isVisible());
    EXPECT_EQ(working->text(), QStringLiteral("Writing a report…"));
    EXPECT_FALSE(view->findChild<QPushButton*>(QStringLiteral("notebook.back"))->isEnabled());
    EXPECT_FALSE(view->sourcesPane()->findField()->isEnabled());
    EXPECT_FALSE(view->findChild<QPushButton*>(QStringLiteral("notebook.makeMindMap"))->isEnabled());
    // The menus offer Stop and no Back while the job runs.
    const auto titles = [this] {
        // The view's actions are optional, so an absent list reads as no titles.
        QStringList seen;
        for (const PageAction& action : view->actions().view.value_or(QList<PageAction>())) seen << action.title;
        return seen;
    };
    EXPECT_FALSE(view->actions().back);
    EXPECT_EQ(titles(),
              (QStringList{QStringLiteral("Stop"), QStringLiteral("Hide Sources"), QStringLiteral("Hide Studio")}));
    EXPECT_EQ(view->actions().view->front().shortcut, QKeySequence(Qt::CTRL | Qt::Key_Period));
    // Runs Stop from the menu. The page is free at once: Back returns, the progress goes and the
    // partial text is emptied, though the job itself ends later.
    view->actions().view->front().run();
    EXPECT_TRUE(view->actions().back);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Hide Sources"), QStringLiteral("Hide Studio")}));
    EXPECT_FALSE(working->isVisible());
    EXPECT_TRUE(model().partial().isEmpty());
    // The job's end comes through the event loop, so a spy made after the stop is still in time
    // for it.
    QSignalSpy ended(&model(), &NotebookModel::jobEnded);
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_TRUE(model().items().empty());
    EXPECT_TRUE(view->findChild<QPushButton*>(QStringLiteral("notebook.back"))->isEnabled());
}

// The pointer resting on the disabled Studio button shows why it is disabled, as the window system
// delivers it: a move over the button, then the tooltip's wake-up.
TEST_F(NotebookViewTest, TheDisabledStudioButtonSaysItNeedsAWiderWindow) {
    makeView();
    open("Steuern 2025");
    // Below the thousand that the studio needs, so its button is disabled.
    view->resize(900, 760);
    view->activateWindow();
    // The moves below go to the native window, which has to be on the screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    auto* toggle = view->findChild<QPushButton*>(QStringLiteral("notebook.toggleStudio"));
    ASSERT_TRUE(waitFor([toggle] { return !toggle->isEnabled(); }, 5000));
    const QPoint centre = toggle->mapTo(view.get(), toggle->rect().center());
    // Two moves: the first brings the pointer onto the button and the second moves it there. They
    // go to the window in the window's coordinates, so Qt finds the widget below the pointer
    // itself.
    QTest::mouseMove(view->windowHandle(), centre - QPoint(3, 0));
    QTest::mouseMove(view->windowHandle(), centre);
    EXPECT_TRUE(waitFor([] { return QToolTip::isVisible(); }, 10000)) << "no tooltip over the disabled button";
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Studio needs a wider window"));
    // The tooltip is a window of the application and would otherwise stay open into the next test.
    QToolTip::hideText();
}

// At 720 pixels a long name ends in "…" within the header and is whole in its tooltip.
TEST_F(NotebookViewTest, ALongNotebookNameEndsInAnEllipsisInANarrowWindow) {
    const std::string name = "Steuern und Nebenkosten der Wohnung am Stadtpark 2019 bis 2025";
    store->notebooks().createNotebook(name);
    makeView(false);
    open(name);
    auto* title = view->findChild<QLabel*>(QStringLiteral("notebook.title"));
    for (const int width : {1200, 720}) {
        view->resize(width, 760);
        QApplication::processEvents();
        // The tooltip keeps the two spaces after the sign, while the label shows the text
        // simplified, with one. The name for screen readers leaves the sign out.
        const QString full = QStringLiteral("📓  ") + QString::fromStdString(name);
        const int room = title->contentsRect().width();
        // Measured with the label's own font, so a text that runs past the label is noticed even
        // if it has no "…".
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), room) << width;
        EXPECT_EQ(title->toolTip(), full);
        EXPECT_EQ(title->accessibleName(), QString::fromStdString(name));
        if (width == 720) {
            EXPECT_TRUE(title->text().endsWith(QStringLiteral("…"))) << title->text().toStdString();
            EXPECT_TRUE(title->text().startsWith(QStringLiteral("📓 Steuern")));
        } else {
            EXPECT_EQ(title->text(), full.simplified());
        }
    }
}

TEST_F(NotebookViewTest, TheStudioTogglesFollowTheWidth) {
    makeView();
    open("Steuern 2025");
    auto* toggle = view->findChild<QPushButton*>(QStringLiteral("notebook.toggleStudio"));
    auto* studio = view->findChild<QWidget*>(QStringLiteral("notebook.studio"));
    // The limit is on the panes' row, not on the window. What the window has besides the row is
    // added, so the row gets exactly 999, one pixel short of room for the studio.
    view->resize(999 + (view->width() - view->findChild<QWidget*>(QStringLiteral("notebook.panes"))->width()), 760);
    QApplication::processEvents();
    EXPECT_FALSE(studio->isVisible());
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Studio needs a wider window"));
    // The name still offers to hide: the person's own setting is unchanged, and the width alone
    // took the pane away.
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Hide Studio"));
    view->resize(1200, 760);
    QApplication::processEvents();
    EXPECT_TRUE(studio->isVisible());
    EXPECT_TRUE(toggle->isEnabled());
    // Focus hides both side panes as soon as the setting is written, with no events run in
    // between, and the toggle is disabled although the window is wide enough.
    AppSettings::shared().setValue(SettingKeys::notebookFocus, true);
    EXPECT_FALSE(studio->isVisible());
    EXPECT_FALSE(view->sourcesPane()->isVisible());
    EXPECT_FALSE(toggle->isEnabled());
    view->setListing(true);
    // Going back to the list ends the focus, so the next notebook is not opened with its panes
    // hidden.
    EXPECT_FALSE(AppSettings::shared().boolValue(SettingKeys::notebookFocus));
}

TEST_F(NotebookViewTest, ThePlusOpensTheAddSourcesSheetOverTheLibrary) {
    makeView();
    // This notebook has no sources yet, so the four documents of the library are all there to be
    // added.
    open("Wohnung");
    auto* plus = view->sourcesPane()->findChild<QPushButton*>(QStringLiteral("notebook.addSources"));
    ASSERT_TRUE(plus);
    ASSERT_TRUE(plus->isEnabled());
    QTest::mouseClick(plus, Qt::LeftButton);
    NotebookAddSources* sheet = nullptr;
    // The sheet opens at once but reads the library in the background, so it counts as shown when
    // it has stopped running and has rows.
    const bool shown = waitFor(
        [&] {
            sheet = view->window()->findChild<NotebookAddSources*>();
            return sheet && sheet->isVisible() && !sheet->running() && !sheet->shownRows().empty();
        },
        20000);
    ASSERT_TRUE(shown) << (sheet ? "the sheet listed nothing" : "no sheet opened");
    EXPECT_EQ(sheet->shownRows().size(), 4u);
    EXPECT_TRUE(sheet->searchField()->text().isEmpty());
    sheet->close();
}

// Whatever a label shows fits inside it: a source title of many lines is cut to two with "…", the
// studio's tiles keep their icons above their titles, and the studio's failure reads whole.
TEST_F(NotebookViewTest, LongTitlesTheStudioTilesAndItsFailureAreNotCut) {
    makeView();
    const std::string longTitle = "Einkommensteuerbescheid 2023 mit Erläuterungen zur Nachzahlung, den "
                                  "Vorauszahlungen für 2024 und 2025 und dem Solidaritätszuschlag";
    open("Steuern 2025");
    // A fifth source is added to the open notebook; it comes in through the model, so the count is
    // waited for.
    model().addDocuments({addSaved(longTitle, "Bescheid")});
    ASSERT_TRUE(waitFor([this] { return model().sources().size() == 5; }, 20000));
    // Measures the text wrapped at the label's width with height to spare, then compares that
    // height with the room the label has.
    const auto fitsWhole = [](const QLabel* label) {
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 100000),
                                                               Qt::TextWordWrap, label->text());
        return needed.height() <= label->contentsRect().height();
    };
    // The rows are built again once the library's rows are read: each gets its details button.
    QLabel* longName = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            // Forgotten at the start of each try, because the rows may have been built again and
            // an earlier pointer would be to a deleted label.
            longName = nullptr;
            // The long title is known by its tooltip, since the label's own text may be cut. The
            // first 20 bytes are plain letters, so the prefix does not split an umlaut. The tool
            // button tells a finished row from one built before the library's rows were read.
            for (QWidget* row : view->sourcesPane()->findChildren<QWidget*>(QStringLiteral("notebook.sourceRow")))
                if (auto* title = row->findChild<QLabel*>(QStringLiteral("notebook.sourceTitle"));
                    title && title->toolTip().startsWith(QString::fromStdString(longTitle.substr(0, 20))) &&
                    row->findChild<QToolButton*>())
                    longName = title;
            return longName != nullptr;
        },
        20000));
    QApplication::processEvents();
    EXPECT_TRUE(fitsWhole(longName)) << "shown: " << longName->text().toStdString();
    // The lines are broken by newlines in the label's text itself, so counting them gives the
    // number of lines.
    EXPECT_LE(longName->text().count(u'\n') + 1, 2) << longName->text().toStdString();
    EXPECT_TRUE(longName->text().endsWith(u'\u2026')) << longName->text().toStdString();

    for (const char* id : {"notebook.newChat", "notebook.makeMindMap", "notebook.makeReport", "notebook.makeTable"}) {
        auto* tile = view->findChild<QPushButton*>(QString::fromLatin1(id));
        ASSERT_TRUE(tile) << id;
        // The tile's two labels are its icon and then its title; the count is checked before they
        // are indexed.
        const QList<QLabel*> parts = tile->findChildren<QLabel*>();
        ASSERT_EQ(parts.size(), 2) << id;
        const QRect icon = parts[0]->geometry(), title = parts[1]->geometry();
        EXPECT_FALSE(icon.intersects(title)) << id << ": the icon lies over the title";
        EXPECT_TRUE(tile->rect().contains(title)) << id << ": the title leaves its tile";
        EXPECT_TRUE(fitsWhole(parts[1])) << id;
    }

    // Makes the next job fail, so that the studio shows its message.
    failure = true;
    model().makeReport(NotebookStudio::ReportFormat::briefing, QString());
    auto* problem = view->findChild<QLabel*>(QStringLiteral("notebook.problem"));
    ASSERT_TRUE(waitFor([&] { return problem->isVisible() && !problem->text().isEmpty(); }, 20000));
    // One width on either side of the thousand where the studio gets its room; the message must be
    // the same text, not a shortened one.
    for (int width : {1200, 900}) {
        view->resize(width, 760);
        QApplication::processEvents();
        EXPECT_EQ(problem->text(), NotebookModel::studioFailedText) << "at " << width;
        EXPECT_TRUE(fitsWhole(problem)) << "at " << width << ": " << problem->text().toStdString();
    }
    // Drawn in the theme's colour for a problem, in either appearance.
    for (AppAppearance appearance : {AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(appearance);
        QApplication::processEvents();
        const QImage shot = problem->grab().toImage();
        const QColor red = Theme::destructiveText();
        bool found = false;
        // The edges of letters are blended with the background, so one pixel near the wanted
        // colour is enough. Near means that the differences in red, green and blue add up to less
        // than 40.
        for (int y = 0; y < shot.height() && !found; ++y)
            for (int x = 0; x < shot.width() && !found; ++x) {
                const QColor seen = shot.pixelColor(x, y);
                found = std::abs(seen.red() - red.red()) + std::abs(seen.green() - red.green()) +
                            std::abs(seen.blue() - red.blue()) <
                        40;
            }
        EXPECT_TRUE(found) << (appearance == AppAppearance::dark ? "dark" : "light") << ": no "
                           << red.name().toStdString() << " in the problem's text";
    }
}

// The menu buttons of the list and of the sources pane draw their arrows whole, in their middle, and
// no field or button of the page loses an edge of its frame.
TEST_F(NotebookViewTest, MenuArrowsAndFramesAreWhole) {
    makeView();
    // Four rows must stay clear above and below the arrow, and its middle may be 3 rows off the
    // button's. In a button 32 high, an arrow in rows 14 to 18 has its middle at 16 and passes;
    // one that reaches row 28 does not.
    const auto centred = [](QPushButton* button) {
        const auto [top, bottom] = menuArrowRows(button);
        const int middle = button->height() / 2;
        return top >= 4 && bottom <= button->height() - 5 && std::abs((top + bottom) / 2 - middle) <= 3;
    };
    QList<QPushButton*> menus;
    // The list's buttons may be made after the page is shown, so they are gathered anew until one
    // with a menu is visible. An empty list would let the loop below pass without a check.
    ASSERT_TRUE(waitFor(
        [&] {
            menus.clear();
            for (QPushButton* button : view->list()->findChildren<QPushButton*>())
                if (button->menu() && button->isVisible()) menus << button;
            return !menus.isEmpty();
        },
        20000));
    for (QPushButton* button : menus) {
        const auto [top, bottom] = menuArrowRows(button);
        EXPECT_TRUE(centred(button)) << button->text().toStdString() << ": arrow rows " << top << " to " << bottom
                                     << " of " << button->height();
    }
    // The helper returns the names of cut controls, so comparing with an empty list prints them
    // when the check fails.
    EXPECT_EQ(cutControls(view.get()), QStringList());
    open("Steuern 2025");
    auto* all = view->findChild<QPushButton*>(QStringLiteral("notebook.sourceActions"));
    ASSERT_TRUE(all && waitFor([&] { return all->isVisible(); }, 20000));
    const auto [top, bottom] = menuArrowRows(all);
    EXPECT_TRUE(centred(all)) << "arrow rows " << top << " to " << bottom << " of " << all->height();
    // Asked again because the notebook's page has other fields and buttons than the list checked
    // above.
    EXPECT_EQ(cutControls(view.get()), QStringList());
}

// A switch of appearance after the notebook was built reaches its studio tiles, each keeping the
// window's background with its title standing out from it, and its quiet texts, in light and dark.
TEST_F(NotebookViewTest, TheStudioTilesAndQuietTextsFollowTheAppearance) {
    // Built in dark, so the first step of the loop, light, is already a switch and not the
    // appearance the tile was made in.
    AppAppearances::apply(AppAppearance::dark);
    makeView();
    open("Steuern 2025");
    auto* tile = view->findChild<QPushButton*>(QStringLiteral("notebook.newChat"));
    ASSERT_TRUE(tile && waitFor([&] { return tile->isVisible(); }, 20000));
    for (AppAppearance appearance : {AppAppearance::light, AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(appearance);
        QApplication::processEvents();
        const QImage shot = tile->grab().toImage();
        // Close to the left edge at half the height, where the tile's own fill shows beside its
        // icon and title.
        const QColor fill = shot.pixelColor(QPoint(4, tile->height() / 2) * shot.devicePixelRatio());
        const QColor wanted = Theme::background();
        EXPECT_LE(std::abs(fill.lightness() - wanted.lightness()), 12)
            << (appearance == AppAppearance::dark ? "dark" : "light") << ": the tile is " << fill.name().toStdString()
            << " on " << wanted.name().toStdString();
        // value() gives null when the tile has fewer than two labels, so the check below fails
        // cleanly where an index would be out of range.
        const QLabel* title = tile->findChildren<QLabel*>().value(1);
        ASSERT_TRUE(title);
        EXPECT_GE(strongestContrast(shot, title->geometry(), fill), 4.5)
            << (appearance == AppAppearance::dark ? "dark" : "light");
        auto* hint = view->findChild<QLabel*>(QStringLiteral("notebook.studioHint"));
        ASSERT_TRUE(hint && hint->isVisible());
        const QImage quiet = hint->grab().toImage();
        // A lower bar than the title's 4.5: the hint is meant to be quiet but must still be
        // readable.
        EXPECT_GE(strongestContrast(quiet, quiet.rect(), Theme::background()), 3.5)
            << (appearance == AppAppearance::dark ? "dark" : "light") << ": the studio's hint fades out";
    }
}

// The panes' quiet texts, the sources' count among them, are drawn in the muted tone, not in the
// sheet's text colour, in light, in dark and after switches both ways.
TEST_F(NotebookViewTest, ThePanesQuietTextsAreDrawnMutedInEachAppearance) {
    AppAppearances::apply(AppAppearance::light);
    makeView();
    open("Steuern 2025");
    // Finds a visible label by its exact text, as these labels are looked for by what they say.
    // Null when there is none.
    const auto labelled = [this](const QString& text) -> QWidget* {
        for (QLabel* label : view->findChildren<QLabel*>())
            if (label->text() == text && label->isVisible()) return label;
        return nullptr;
    };
    // The count appears once the four sources are loaded, all of them enabled, and the list below
    // looks it up by this text.
    ASSERT_TRUE(waitFor([&] { return labelled(QStringLiteral("4 of 4 on")) != nullptr; }, 5000));
    auto* hint = view->findChild<QLabel*>(QStringLiteral("notebook.studioHint"));
    ASSERT_TRUE(hint && waitFor([&] { return hint->isVisible(); }, 20000));
    // The widgets are looked up once and kept through the switches, so the same labels must change
    // their colour.
    const std::vector<test::ThemedSheet> quiet = {
        test::ThemedSheet::inked("the sources' count", labelled(QStringLiteral("4 of 4 on")), &Theme::mutedForeground),
        test::ThemedSheet::inked("the studio's hint", hint, &Theme::mutedForeground),
        test::ThemedSheet::inked("the studio's saved heading", labelled(QStringLiteral("Saved")),
                                 &Theme::mutedForeground),
    };
    // Checks the appearance the page was built in before anything is switched; a label that was
    // not found stops the test here, before its picture is taken.
    for (const test::ThemedSheet& each : quiet) {
        ASSERT_NE(each.widget, nullptr) << each.what;
        EXPECT_TRUE(test::inkedIn(each.widget, Theme::mutedForeground()))
            << "light: " << each.what << " is drawn in " << test::strongestInk(each.widget).name().toStdString();
    }
    test::expectSheetsFollowEachSwitch(quiet);
}

// PageScreens wraps the fixture above, so the screens are made with the same library, makeView()
// and open() as the tests.
class NotebookScreens : public PageScreens<NotebookViewTest> {};

// The shots build on one another: each step starts from the page the one before left, so moving a
// step changes the pictures after it.
TEST_F(NotebookScreens, Screenshots) {
    // Made before the view, so that the first picture of the list already has a long name in it.
    store->notebooks().createNotebook("Steuern und Nebenkosten der Wohnung am Stadtpark 2019 bis 2025");
    makeView();
    shoot(view.get(), QStringLiteral("notebooks-list-cards"));
    view->list()->setGrid(false);
    shoot(view.get(), QStringLiteral("notebooks-list-rows"));
    open("Steuern 2025");
    // "tax" picks the tax return and "2024" the lease, so the picture has two bright rows and two
    // dimmed ones.
    view->sourcesPane()->findField()->setText(QStringLiteral("tax 2024"));
    shootThree(view.get(), QStringLiteral("notebooks-sources-find"));
    AppSettings::shared().setValue(SettingKeys::notebookFocus, true);
    shoot(view.get(), QStringLiteral("notebooks-focus"));
    // Focus would keep the side panes out of the pictures that follow, the running report's among
    // them.
    AppSettings::shared().setValue(SettingKeys::notebookFocus, false);
    pieces = {"# Steuern 2025\n", "- Einkommensteuer: 2023 erklärt\n"};
    hold = true;
    model().makeReport(NotebookStudio::ReportFormat::briefing, QString());
    // Without text from the job the picture would show a report with nothing written yet.
    ASSERT_TRUE(waitFor([&] { return !model().partial().isEmpty(); }, 10000));
    shoot(view.get(), QStringLiteral("notebooks-report-running"));
    model().stopStudioJob();
    QSignalSpy ended(&model(), &NotebookModel::jobEnded);
    // The stopped job has to be over before the sheet is opened on the same notebook.
    ASSERT_TRUE(ended.wait(10000));
    NotebookAddSources* sheet = view->openAddSources(QString());
    sheet->searchField()->setText(QStringLiteral("2023"));
    // The search runs in the background, and a picture taken earlier could show an empty sheet.
    ASSERT_TRUE(waitFor([&] { return !sheet->running() && !sheet->shownRows().empty(); }, 5000));
    shoot(sheet, QStringLiteral("notebooks-add-sources"));
    sheet->close();
    LibraryRow row;
    // Found by name here, as makeView() does not hand out the ids of its documents.
    for (const LibraryRow& each : store->rows().libraryRows())
        if (each.name == "Tax return 2023") row = each;
    NotebookSourceDetails details(store, row, QStringLiteral("Einkommensteuer"), {});
    details.show();
    ASSERT_TRUE(waitFor([&] { return details.loaded(); }, 5000));
    shoot(&details, QStringLiteral("notebooks-source-details"));
    for (const char* look : {"light", "dark"}) {
        AppAppearances::apply(std::strcmp(look, "dark") == 0 ? AppAppearance::dark : AppAppearance::light);
        // A widget with updates turned off does not repaint, so a picture waits until they are on
        // again after the switch.
        ASSERT_TRUE(waitFor([&] { return view->updatesEnabled(); }, 5000));
        auto* popped = NotebookSourceDetails::popOver(view->sourcesPane(), store, row, QStringLiteral("2023"), {});
        ASSERT_TRUE(waitFor([&] { return popped->loaded() && popped->updatesEnabled(); }, 5000));
        // Gives the popover a moment to settle at its final look after its text is in.
        QTest::qWait(300);
        shoot(popped, QStringLiteral("notebooks-source-details-popover-") + QString::fromLatin1(look));
        popped->close();
    }
    AppAppearances::apply(AppAppearance::light);
    open("Steuern und Nebenkosten der Wohnung am Stadtpark 2019 bis 2025");
    view->resize(720, 760);
    shoot(view.get(), QStringLiteral("notebooks-long-title-720"));
    AppAppearances::apply(AppAppearance::dark);
    ASSERT_TRUE(waitFor([&] { return view->updatesEnabled(); }, 5000));
    QTest::qWait(300);
    shoot(view.get(), QStringLiteral("notebooks-long-title-720-dark"));
    AppAppearances::apply(AppAppearance::light);
    view->resize(1200, 760);
    open("Wohnung");
    shoot(view.get(), QStringLiteral("notebooks-empty-notebook"));
    // The view and its model go before the notebooks are deleted, so no page is open on a notebook
    // that disappears.
    view.reset();
    AppAppearances::apply(AppAppearance::dark);
    // The list is read again for each deletion and its first entry removed, so the loop ends when
    // the store has none left.
    while (!store->notebooks().notebooks().empty())
        store->notebooks().deleteNotebook(store->notebooks().notebooks()[0].id);
    // Without sources, since the default would put two notebooks back into the store.
    makeView(false);
    shoot(view.get(), QStringLiteral("notebooks-empty-dark"));
}

} // namespace
} // namespace qor::test
