/*
 * Drives the browser view as a person would, with keys, buttons and close requests, over real
 * sessions on the fixture's pages. In each test the probe is declared first, then the session,
 * then the view, so they are destroyed in the reverse order and the view never outlives its
 * session. Pages answer in their own time, so what depends on them is awaited with eventually,
 * while what the view does by itself is checked at once.
 */
#include "browser/AgentBrowserView.h"
#include "browser/AgentSession.h"
#include "browser/tests/BrowserFixture.h"

#include <QLabel>
#include <QWidget>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using Phase = SessionRunner::Phase;

// The session is made without a site identifier, and its runner is set only after construction. A
// null runner leaves the person at the controls.
std::unique_ptr<AgentSession> openSession(const QUrl& start, SessionProbe& probe, SessionRunner* runner) {
    auto session = std::make_unique<AgentSession>("Fixture Bank", std::nullopt, start, probe.hooks(),
                                                  BrowserFixture::shared().launch());
    session->runner = runner;
    return session;
}

// Each phase is tried with a set answer to the question, and three things are compared: what was
// asked, whether closed was signalled and whether the view is still showing.
TEST(AgentBrowserView, DoneAsksOnlyWhileARunOrRecordingIsUnderWay) {
    struct Case {
        Phase phase;
        bool confirm;
        std::optional<QString> asked;
        bool closes;
    };
    // In the quiet phases the answer is set to no and the view must close all the same, which
    // shows that it didn't ask. Recording is tried with both answers: no keeps the view open, yes
    // closes it.
    const Case cases[] = {
        {Phase::idle, false, std::nullopt, true},
        {Phase::finished, false, std::nullopt, true},
        {Phase::failed, false, std::nullopt, true},
        {Phase::recording, false, "Stop recording and close?|Close Without Saving", false},
        {Phase::recording, true, "Stop recording and close?|Close Without Saving", true},
        {Phase::running, true, "Stop fetching and close?|Stop and Close", true},
        {Phase::handOff, false, "Stop fetching and close?|Stop and Close", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.phase));
        SessionProbe probe;
        PhaseRunner runner;
        runner.current = c.phase;
        auto session = openSession(BrowserFixture::shared().url("localhost", "/target.html"), probe, &runner);
        AgentBrowserView view(*session);
        std::optional<QString> asked;
        // Stands in for the dialog, which would wait for a person. It keeps the title and button
        // as one string, such as "Stop fetching and close?|Stop and Close"; if it isn't called,
        // asked stays empty and matches nullopt.
        view.confirmClose = [&](const QString& title, const QString&, const QString& button) {
            asked = title + "|" + button;
            return c.confirm;
        };
        bool closed = false;
        QObject::connect(&view, &AgentBrowserView::closed, [&] { closed = true; });
        view.show();
        view.requestClose();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(closed, c.closes);
        EXPECT_EQ(view.isVisible(), !c.closes);
    }
}

TEST(AgentBrowserView, ShowsTheHintForARefusedAddressAndTheFailureOverAPage) {
    SessionProbe probe;
    // Port 1 is one the browser refuses by itself, so the load fails without any server.
    auto session = openSession(QUrl("https://localhost:1/"), probe, nullptr);
    AgentBrowserView view(*session);
    view.show();
    auto* page = view.findChild<QStackedWidget*>();
    // The failure is told before the browser's error page has taken its place in the history: the
    // next address typed before then replaces it, and there is nothing to go back to.
    ASSERT_TRUE(eventually([&] { return page->currentIndex() == 1 && !session->loading; }));
    // Index 1 of the stack is the failure panel and index 0, awaited further down, the page.
    auto* failure = page->currentWidget();
    EXPECT_EQ(failure->objectName(), "browserAgent.loadFailure");
    QStringList texts;
    for (auto* label : failure->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("This page didn't load"));
    EXPECT_TRUE(texts.contains("Not allowed to use restricted network port."));

    auto* address = view.findChild<QLineEdit*>("browserAgent.address");
    QLabel* hint = nullptr;
    // The hint is found by its opening words while still hidden, as findChildren lists hidden
    // widgets too.
    for (auto* label : view.findChildren<QLabel*>())
        if (label->text().startsWith("Enter a web address")) hint = label;
    ASSERT_TRUE(hint);
    EXPECT_FALSE(hint->isVisible());
    address->setFocus();
    address->selectAll();
    // The space keeps this from being a web address, so Return must bring up the hint and not a
    // load.
    QTest::keyClicks(address, "bank example");
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_TRUE(hint->isVisible());
    // One more key is enough to take the hint away; the text needn't be a valid address yet.
    QTest::keyClicks(address, "x");
    EXPECT_FALSE(hint->isVisible());
    // Selecting everything first lets the typed address replace the refused text and not follow
    // it.
    address->selectAll();
    QTest::keyClicks(address, BrowserFixture::shared().url("localhost", "/index.html").toString());
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_FALSE(hint->isVisible());
    ASSERT_TRUE(eventually([&] { return page->currentIndex() == 0; }));
    ASSERT_TRUE(eventually([&] { return !session->steps.empty() && session->steps.back().result == "Fixture Bank"; }));
    QToolButton* back = nullptr;
    for (auto* button : view.findChildren<QToolButton*>())
        if (button->accessibleName() == "Back") back = button;
    ASSERT_TRUE(back);
    // Back can be used only because the refused address kept a place of its own in the history
    // before the second load.
    EXPECT_TRUE(eventually([&] { return back->isEnabled(); }));
    EXPECT_EQ(back->toolTip(), "Back (Ctrl+[)");
}

TEST(AgentBrowserView, FindsInThePageThroughTheMatchesAndClearsThemOnClose) {
    SessionProbe probe;
    auto session = openSession(BrowserFixture::shared().url("localhost", "/find.html"), probe, nullptr);
    // The page has to be loaded before it is searched; its logged step, with the result "Find",
    // tells that.
    ASSERT_TRUE(eventually([&] { return !session->steps.empty() && session->steps.back().result == "Find"; }));
    AgentBrowserView view(*session);
    view.show();
    view.activateWindow();
    // Without an active window the field wouldn't get the focus that is checked below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, browserPatience));
    auto* bar = view.findChild<QWidget*>("browserAgent.findBar");
    auto* field = view.findChild<QLineEdit*>("browserAgent.find");
    auto* count = view.findChild<QLabel*>("browserAgent.findCount");
    auto* address = view.findChild<QLineEdit*>("browserAgent.address");
    EXPECT_FALSE(bar->isVisible());
    // Ctrl+F opens the bar from the address field too.
    address->setFocus();
    QTest::keyClick(address, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(field->hasFocus());
    // Both are read from the page itself, so the marked match is checked apart from the count the
    // bar shows.
    const auto selected = [&] { return pageValue(*session, "getSelection().toString()"); };
    const auto scrolled = [&] { return pageValue(*session, "scrollY").get<double>(); };
    // The query is all in small letters and the first match begins with a capital; the umlaut must
    // match in either case too.
    field->setText(QString::fromUtf8("kontoauszüge"));
    ASSERT_TRUE(eventually([&] { return count->text() == "1 of 4"; }));
    EXPECT_EQ(selected(), "Kontoauszüge");

    struct Move {
        int step;
        const char* count;
        const char* selection;
        bool farDown;
    };
    // The moves go on from match 1 of 4: three steps forward reach 4, a fourth goes round to 1,
    // and one step back from there goes round to 4. Only the fourth match lies more than 1000
    // pixels down, so the scroll position shows whether the page followed.
    const Move moves[] = {
        {1, "2 of 4", "KONTOAUSZÜGE", false}, {1, "3 of 4", "Kontoauszüge", false}, // across the bold element
        {1, "4 of 4", "kontoauszüge", true},  {1, "1 of 4", "Kontoauszüge", false}, // round to the first
        {-1, "4 of 4", "kontoauszüge", true},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.count);
        PageActionSet actions = view.pageActions();
        (move.step > 0 ? actions.findNext : actions.findPrevious)();
        ASSERT_TRUE(eventually([&] { return count->text() == move.count; }));
        // The selection keeps the page's own spelling, so "KONTOAUSZÜGE" tells the second match
        // from its neighbours.
        EXPECT_EQ(selected(), move.selection);
        EXPECT_EQ(scrolled() > 1000, move.farDown);
    }
    // The page's own scripts don't see the search.
    EXPECT_EQ(pageValue(*session, "typeof window.qorFind"), "undefined");

    field->setText("Girokonto");
    ASSERT_TRUE(eventually([&] { return count->text() == "No matches"; }));
    // Only the buttons whose name ends in "Match" must be disabled; the bar's other buttons pass
    // whatever their state.
    for (auto* button : bar->findChildren<QToolButton*>())
        EXPECT_TRUE(!button->accessibleName().endsWith("Match") || !button->isEnabled());

    field->setText(QString::fromUtf8("März"));
    ASSERT_TRUE(eventually([&] { return count->text() == "1 of 1"; }));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    // The bar hides at once, but the selection is cleared in the page and so has to be awaited.
    EXPECT_TRUE(eventually([&] { return selected() == ""; }));
    // Find Next with the bar closed takes the last search up again.
    view.pageActions().findNext();
    EXPECT_TRUE(bar->isVisible());
    // The count returns without anything typed, so the query "März" outlived the closing of the
    // bar. With a single match, the search taken up again stands at 1 of 1.
    EXPECT_TRUE(eventually([&] { return count->text() == "1 of 1"; }));
    EXPECT_EQ(selected(), "März");
}

} // namespace
} // namespace qor::test
