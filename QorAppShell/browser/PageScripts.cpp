/*
 * Runs bundled JavaScript in a page through an AgentSession and turns what it answers into C++
 * values. Script texts are read from the Qt resources on first use and kept for the life of the
 * process, some with a shared header in front. Arguments travel beside the script as JSON, and
 * results reach the caller's callback from evaluate. The recorder script is only assembled here,
 * for others to install.
 */
#include "browser/PageScripts.h"

#include "browser/AgentSession.h"

#include <QFile>

// Stays outside namespace qor because Q_INIT_RESOURCE declares a function that must be found in
// the global namespace.
static void registerBrowserScripts() { Q_INIT_RESOURCE(browser); }

namespace qor {

using nlohmann::json;

namespace {

std::string resource(const char* name) {
    // The comma expression registers the resources once, before the first file is opened.
    static const bool registered = (registerBrowserScripts(), true);
    (void)registered;
    QFile file(QString(":/browser/") + name);
    file.open(QIODevice::ReadOnly);
    return file.readAll().toStdString();
}

const std::string& header() {
    static const std::string text = resource("header.js");
    return text;
}

// Map nodes don't move, so a returned reference stays valid as more scripts are added. The map has
// no lock: call this from one thread.
const std::string& withHeader(const char* name) {
    static std::map<std::string, std::string> scripts;
    auto found = scripts.find(name);
    if (found == scripts.end()) found = scripts.emplace(name, header() + resource(name)).first;
    return found->second;
}

// The script's answer is JSON text inside a JSON string, so it is parsed a second time here.
// Parsing reports bad text as discarded, while the conversion to T throws; both end as nullopt.
template <typename T>
std::optional<T> decoded(const json& value) {
    if (!value.is_string()) return std::nullopt;
    const json parsed = json::parse(value.get<std::string>(), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    try {
        return parsed.get<T>();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

} // namespace

const std::string& PageScripts::recorderScript() {
    static const std::string script = [] {
        // The 9 below is the length of @HANDLER@: with the mark at 100, characters 0 to 99 are
        // kept and copying resumes at 109. The enclosing function keeps the header's declarations
        // out of the page's globals.
        const std::string listener = resource("recorder.js");
        const auto handler = listener.find("@HANDLER@");
        return "(() => {\n" + header() + listener.substr(0, handler) + recorderHandler + listener.substr(handler + 9) +
               "})();\n";
    }();
    return script;
}

void takeSnapshot(AgentSession& session, std::function<void(std::optional<AgentSnapshot>)> done) {
    session.evaluate(withHeader("snapshot.js"), json::object(),
                     [done = std::move(done)](const json& value) { done(decoded<AgentSnapshot>(value)); });
}

// Here nullopt means success, unlike in the finders: "ok" becomes nullopt, and any other text is
// passed on as the failure.
void runPageScript(AgentSession& session, const std::string& script, const json& arguments,
                   std::function<void(std::optional<std::string>)> done) {
    session.evaluate(script, arguments, [done = std::move(done)](const json& value) {
        if (!value.is_string()) return done("unreadable");
        const std::string answer = value.get<std::string>();
        done(answer == "ok" ? std::nullopt : std::optional(answer));
    });
}

void clickElement(AgentSession& session, int ref, const std::string& label,
                  std::function<void(std::optional<std::string>)> done) {
    runPageScript(session, withHeader("click.js"), {{"ref", ref}, {"label", label}}, std::move(done));
}

void typeIntoElement(AgentSession& session, int ref, const std::string& text,
                     std::function<void(std::optional<std::string>)> done) {
    // Used without the shared header, as is textfind.js.
    static const std::string typing = resource("typing.js");
    runPageScript(session, typing, {{"ref", ref}, {"text", text}}, std::move(done));
}

void findTarget(AgentSession& session, const std::string& css, const std::string& tag, const std::string& label,
                std::function<void(std::optional<AgentElement>)> done) {
    session.evaluate(withHeader("find.js"), {{"css", css}, {"tag", tag}, {"label", label}},
                     [done = std::move(done)](const json& value) { done(decoded<AgentElement>(value)); });
}

void findText(AgentSession& session, const std::string& query, int step,
              std::function<void(std::optional<PageMatches>)> done) {
    static const std::string script = resource("textfind.js");
    session.evaluate(script, {{"query", query}, {"step", step}}, [done = std::move(done)](const json& value) {
        // An answer that isn't a string becomes null, which fails the object test and gives
        // nullopt.
        const json parsed = value.is_string() ? json::parse(value.get<std::string>(), nullptr, false) : json();
        if (!parsed.is_object() || !parsed["count"].is_number_integer() || !parsed["current"].is_number_integer())
            return done(std::nullopt);
        done(PageMatches{parsed["count"].get<int>(), parsed["current"].get<int>()});
    });
}

} // namespace qor
