/*
 * Ties one runner to one session. The constructor enters this object in both, so the session's
 * calls reach the runner and the runner's page requests reach the session or the page scripts; the
 * destructor undoes both links. Answers come back through callbacks, and on that way the addresses
 * in snapshots and found elements are put into their shown form, so the runner doesn't handle the
 * engine's own.
 */
#include "browser/SessionAgent.h"

#include "appcore/AppInfo.h"
#include "browser/PageScripts.h"

namespace qor {

using nlohmann::json;

namespace {

// The page scripts see the addresses the browser loads; the runner and its gate see the demo
// bank's own.
std::string shownText(const std::string& engine) {
    // An address without a shown form comes back as the very string given, not encoded anew
    // through QUrl.
    const auto shown = demoShownAddress(QUrl(QString::fromStdString(engine)));
    return shown ? shown->toString(QUrl::FullyEncoded).toStdString() : engine;
}

AgentElement shownElement(AgentElement element) {
    if (element.href) element.href = shownText(*element.href);
    return element;
}

} // namespace

SessionAgent::SessionAgent(AgentSession& session)
    : session_(session), awake_("idle", appName().toStdString(), "Fetching a document from " + session.title) {
    // Both links stand before the signal is connected, so a change told through it finds the
    // runner with its session.
    session_.runner = this;
    runner.session = this;
    QObject::connect(&session_, &AgentSession::changed, &runner, &AgentRunner::pageChanged);
}

SessionAgent::~SessionAgent() {
    // The session may outlive its agent; it then has the person at the controls.
    if (session_.runner == this) session_.runner = nullptr;
    // Cleared before stop(), which therefore runs with a null session and can't reach setWorking
    // through it; the hold on the computer is given up separately below.
    runner.session = nullptr;
    runner.stop();
    awake_.release();
}

SessionRunner::Phase SessionAgent::phase() const {
    using Case = AgentRunner::Phase::Case;
    // There is no default: a kind without a case of its own here would be told as idle.
    switch (runner.phase().kind) {
    case Case::running:
        return Phase::running;
    case Case::handOff:
        return Phase::handOff;
    case Case::finished:
        return Phase::finished;
    case Case::failed:
        return Phase::failed;
    case Case::recording:
        return Phase::recording;
    case Case::idle:
        break;
    }
    return Phase::idle;
}

// Only text counts as an answer: a script giving "42" is answered with 42 as a string, one giving
// the number 42 or null with none.
void SessionAgent::evaluate(const std::string& script, Answer<std::optional<std::string>> done) {
    session_.evaluate(script, json::object(), [done = std::move(done)](const json& value) {
        done(value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt);
    });
}

void SessionAgent::takeSnapshot(Answer<std::optional<AgentSnapshot>> done) {
    // The qor:: prefix picks the free function; the bare name would find this member instead.
    qor::takeSnapshot(session_, [done = std::move(done)](std::optional<AgentSnapshot> snapshot) {
        if (snapshot) {
            snapshot->url = shownText(snapshot->url);
            for (AgentElement& element : snapshot->elements) element = shownElement(std::move(element));
        }
        done(std::move(snapshot));
    });
}

void SessionAgent::findTarget(const AgentRecipe::Target& target, Answer<std::optional<AgentElement>> done) {
    qor::findTarget(session_, target.css, target.tag, target.label,
                    [done = std::move(done)](std::optional<AgentElement> element) {
                        done(element ? std::optional(shownElement(std::move(*element))) : std::nullopt);
                    });
}

void SessionAgent::clickElement(std::int64_t ref, const std::string& label, Answer<std::optional<std::string>> done) {
    // The runner's 64-bit number is narrowed here, so ref must fit an int.
    qor::clickElement(session_, static_cast<int>(ref), label, std::move(done));
}

void SessionAgent::typeIntoElement(std::int64_t ref, const std::string& text, Answer<std::optional<std::string>> done) {
    qor::typeIntoElement(session_, static_cast<int>(ref), text, std::move(done));
}

void SessionAgent::runPageScript(const std::string& script, Answer<std::optional<std::string>> done) {
    qor::runPageScript(session_, script, json::object(), std::move(done));
}

void SessionAgent::setWorking(bool working) {
    if (working)
        awake_.hold();
    else
        awake_.release();
}

} // namespace qor
