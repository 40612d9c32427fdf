/*
 * Runs the page scripts against fixture pages in a real browser session: snapshot, click, typing,
 * finding a recorded target and recording clicks. A test opens its page with openPage, then calls
 * the callback-style functions through await, which turns the callback into a return value.
 * Snapshots and lookups hand out integer references that later clicks and typing use. Several
 * tests check when such a reference stops working: after a reload, or after going back to a cached
 * page. The recorder test reads its reports from a PhaseRunner attached to the session.
 */
#include "browser/AgentSession.h"
#include "browser/PageScripts.h"
#include "browser/tests/BrowserFixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using nlohmann::json;

// Hands back a session whose page has the expected title and is fully parsed. The checks are
// EXPECTs because a fatal assertion can't be used in a function that returns a value, so after a
// failure the caller still gets the session and carries on.
std::unique_ptr<AgentSession> openPage(const std::string& path, const std::string& title, SessionProbe& probe,
                                       SessionRunner* runner = nullptr) {
    auto session =
        std::make_unique<AgentSession>("Fixture Bank", std::nullopt, BrowserFixture::shared().url("localhost", path),
                                       probe.hooks(), BrowserFixture::shared().launch());
    session->runner = runner;
    // A wait that ends without the page is tolerated here once any step was logged; the next check
    // then decides, by asking that the newest step's result is the title.
    EXPECT_TRUE(waitForPage(*session, title) || !session->steps.empty());
    EXPECT_TRUE(eventually([&] { return !session->steps.empty() && session->steps.back().result == title; }));
    // The title comes with the page's first bytes; on a loaded machine the rest may still be parsing.
    EXPECT_TRUE(eventually([&] { return pageValue(*session, "document.readyState") == "complete"; }));
    return session;
}

// Waits for a callback and returns what it was given. An empty result stands both for a callback
// that gave nullopt and for a wait that ended first, since the outcome of eventually is not passed
// on.
template <typename T>
std::optional<T> await(const std::function<void(std::function<void(std::optional<T>)>)>& run) {
    bool done = false;
    std::optional<T> answer;
    run([&](std::optional<T> value) {
        answer = std::move(value);
        done = true;
    });
    eventually([&] { return done; });
    return answer;
}

std::optional<AgentSnapshot> snapshot(AgentSession& session) {
    return await<AgentSnapshot>([&](auto done) { takeSnapshot(session, std::move(done)); });
}

// An empty answer means the click went through; a string such as "gone" or "changed" says why it
// didn't.
std::optional<std::string> click(AgentSession& session, int ref, const std::string& label) {
    return await<std::string>([&](auto done) { clickElement(session, ref, label, std::move(done)); });
}

std::optional<std::string> type(AgentSession& session, int ref, const std::string& text) {
    return await<std::string>([&](auto done) { typeIntoElement(session, ref, text, std::move(done)); });
}

std::optional<AgentElement> find(AgentSession& session, const std::string& css, const std::string& tag,
                                 const std::string& label) {
    return await<AgentElement>([&](auto done) { findTarget(session, css, tag, label, std::move(done)); });
}

// Matches by prefix and takes the first hit in snapshot order, or -1 if there is none. Callers
// that index with the result have to check for -1 first.
int refOf(const AgentSnapshot& snap, const std::string& hint) {
    for (const AgentElement& e : snap.elements)
        if (e.hint.starts_with(hint)) return e.ref;
    return -1;
}

TEST(PageScripts, SnapshotListsWhatCanBeActedOnFirstOnScreen) {
    SessionProbe probe;
    auto session = openPage("/scripts.html", "Scripts", probe);
    // Scrolling down first puts the top links above the visible part, which is what tests the
    // order of the list.
    pageValue(*session, "window.scrollTo(0, 1000)");
    const auto snap = snapshot(*session);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->title, "Scripts");
    EXPECT_TRUE(snap->captcha);
    ASSERT_EQ(snap->elements.size(), 150u);
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < snap->elements.size(); ++i) {
        // A reference equals its position in the list, which is why the password field can be
        // looked up below by using its reference as an index.
        EXPECT_EQ(snap->elements[i].ref, static_cast<int>(i));
        labels.push_back(snap->elements[i].label);
    }
    auto has = [&](const std::string& label) { return std::ranges::find(labels, label) != labels.end(); };
    // The links scrolled past come after all others, and so fall beyond the 150.
    EXPECT_FALSE(has("Link 0"));
    EXPECT_FALSE(has("Link 19"));
    EXPECT_TRUE(has("Link 20"));
    EXPECT_TRUE(has("Download statement"));
    EXPECT_FALSE(has("Hidden"));
    EXPECT_FALSE(has("hunter2"));
    const int passwordRef = refOf(*snap, "pw");
    ASSERT_GE(passwordRef, 0);
    const AgentElement& password = snap->elements[static_cast<std::size_t>(passwordRef)];
    EXPECT_EQ(password.label, "");
    EXPECT_EQ(password.type, "password");
    EXPECT_FALSE(password.href.has_value());
    EXPECT_EQ(snap->elements[0].tag, "button");
    // The page's own scripts don't see the agent's references.
    EXPECT_EQ(pageValue(*session, "typeof window.qorRefs"), "undefined");
}

TEST(PageScripts, ClicksAndTypingAnswerWithTheirWords) {
    SessionProbe probe;
    auto session = openPage("/scripts.html", "Scripts", probe);
    const auto snap = snapshot(*session);
    ASSERT_TRUE(snap);
    const int card = refOf(*snap, "card");
    const int payee = refOf(*snap, "payee");
    int account = -1;
    for (const AgentElement& e : snap->elements)
        if (e.tag == "select") account = e.ref;
    // What typing answers, and then a script expression with the value it must have afterwards, so
    // a refusal is also checked to have left the field alone.
    struct Case {
        int ref;
        const char* text;
        std::optional<std::string> answer;
        const char* check;
        json value;
    };
    // The rows share one page, so their order matters. "  Savings " matches its option despite the
    // spaces and sets the value to "s"; "Brokerage" is then refused and must leave that "s".
    // Reference 999 belongs to no element, so its check is just the constant 1.
    const Case cases[] = {
        {card, "4111 1111 1111 1111", "secret", "document.getElementById('card').value", ""},
        {payee, "Bäckerei Müller", std::nullopt, "document.getElementById('payee').value", "Bäckerei Müller"},
        {account, "  Savings ", std::nullopt, "document.getElementById('account').value", "s"},
        {account, "Brokerage", "no such option", "document.getElementById('account').value", "s"},
        {999, "x", "gone", "1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(type(*session, c.ref, c.text), c.answer);
        EXPECT_EQ(pageValue(*session, c.check), c.value);
    }
    // The label travels with the reference as a second check: the reference still resolves here,
    // but the click is refused because the label differs.
    EXPECT_EQ(click(*session, refOf(*snap, "card"), "not its label"), "changed");
    // References belong to one document. After the reload, reference 0 with its old label answers
    // "gone", although the same page is showing.
    session->reload();
    ASSERT_TRUE(waitForPage(*session, "Scripts"));
    EXPECT_EQ(click(*session, 0, snap->elements[0].label), "gone");
}

TEST(PageScripts, FindsARecordedTargetAgain) {
    SessionProbe probe;
    auto session = openPage("/scripts.html", "Scripts", probe);
    struct Case {
        const char* css;
        const char* tag;
        const char* label;
        std::optional<std::string> found;
    };
    // A selector that can't be parsed, as "a[[", still leads to the link through its tag and
    // label. A selector that names the right link is not enough when the tag differs, as the
    // "button" row shows.
    const Case cases[] = {
        {"#statements > a", "a", "Statements", "Statements"},
        {"#moved > a", "a", "Statements", "Statements"},
        {"a[[", "a", "Deep link", "Deep link"},
        {"#statements > a", "button", "Statements", std::nullopt},
        {"#nothing", "a", "No such link", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.css);
        const auto element = find(*session, c.css, c.tag, c.label);
        ASSERT_EQ(element.has_value(), c.found.has_value());
        if (!element) continue;
        EXPECT_EQ(element->label, *c.found);
        // A lookup numbers its result from 0 like a snapshot, so the click below can use 0
        // directly.
        EXPECT_EQ(element->ref, 0);
        EXPECT_EQ(click(*session, 0, *c.found), std::nullopt);
        ASSERT_TRUE(waitForPage(*session, "Target"));
        session->goBack();
        ASSERT_TRUE(waitForPage(*session, "Scripts"));
        EXPECT_EQ(click(*session, 0, *c.found), "gone") << "a page taken back from the cache keeps no references";
    }
}

TEST(PageScripts, RecorderReportsOnlyThePersonsClicksOffSignInPages) {
    SessionProbe probe;
    // Declared before the session, so it is destroyed after the session that points to it.
    PhaseRunner runner;
    runner.current = SessionRunner::Phase::recording;
    auto session = openPage("/recorder.html", "Recorder", probe, &runner);
    clickOn(*session, "#field");
    // A click made by script on the same link the person clicks next. Just one report must arrive,
    // so this one and the click in the field have to be left out.
    pageValue(*session, "document.getElementById('go').click()");
    clickOn(*session, "#go");
    ASSERT_TRUE(eventually([&] { return !runner.clicks.empty(); })) << "no click was reported";
    heardAll(*session);
    ASSERT_EQ(runner.clicks.size(), 1u);
    EXPECT_EQ(runner.clicks[0]["css"], "#go");
    EXPECT_EQ(runner.clicks[0]["tag"], "a");
    EXPECT_EQ(runner.clicks[0]["label"], "Kontoauszüge");
    EXPECT_EQ(runner.clicks[0]["page"],
              BrowserFixture::shared().url("localhost", "/recorder.html#statements").toString().toStdString())
        << "the page as it was at the click, after the page's own click moved it";

    // The runner is still in the recording phase, so the unchanged count comes from the sign-in
    // page and not from a stopped recording.
    session->address = BrowserFixture::shared().url("localhost", "/signin.html").toString();
    ASSERT_TRUE(session->go());
    ASSERT_TRUE(waitForPage(*session, "Sign in"));
    clickOn(*session, "#go");
    heardAll(*session);
    EXPECT_EQ(runner.clicks.size(), 1u);
}

} // namespace
} // namespace qor::test
