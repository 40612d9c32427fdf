/*
 * Builds the local web site that the browser tests run against, and the helpers that drive a
 * session on it. The constructor makes a temporary folder, a certificate and its key hash, then
 * starts the server and fills the site with pages; the destructor takes it down again. Tests get
 * an address from url() and browser settings from launch(), and open a session with the hooks of a
 * SessionProbe. The free functions then send commands through call(), which turns callback replies
 * into return values by running the event loop in eventually(). Most of them need a session that
 * can still answer.
 */
#include "browser/tests/BrowserFixture.h"

#include "guitesting/TestSupport.h"

#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace qor::test {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Runs the command in a shell and gives back its standard output without the line ends at its
// tail. An empty text can mean a command that printed nothing or a pipe that did not open.
std::string output(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return text;
    // A line longer than 511 characters arrives in several pieces, which are joined again by the
    // appending.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    ::pclose(pipe);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Replaces a file that is already there. Binary mode keeps the bytes as given, and the folder must
// exist.
void write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// A small PDF of one empty page.
const char* onePagePDF = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                         "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                         "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\n"
                         "trailer<</Root 1 0 R>>\n%%EOF\n";

} // namespace

// app() runs before the static is built, so what it sets up is there for the constructor. If the
// constructor throws, the static stays unbuilt and the next call tries again.
BrowserFixture& BrowserFixture::shared() {
    app();
    static BrowserFixture fixture;
    return fixture;
}

BrowserFixture::BrowserFixture() {
    // mkdtemp overwrites the six X in place, so the string must be writable, and afterwards it
    // holds the path of the new folder.
    std::string pattern = (fs::temp_directory_path() / "qor-browser-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no folder for the browser tests");
    base_ = pattern;
    site_ = base_ / "site";
    data_ = base_ / "data";
    fs::create_directories(site_);
    fs::create_directories(data_);
    ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
    // Started after the data folder is in the environment, which child processes inherit by
    // default.
    keyring_.start();

    const std::string cert = (base_ / "cert.pem").string();
    const std::string key = (base_ / "key.pem").string();
    // Self-signed, and with -nodes the key has no passphrase, so the server can load it without a
    // prompt.
    std::system(("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
                 " -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost,DNS:*.localhost,IP:127.0.0.1"
                 " >/dev/null 2>&1")
                    .c_str());
    // The SHA-256 of the public key in DER form, as base64: 32 bytes become 44 characters.
    // launch() puts it into a browser switch, which is why the line end must be gone.
    keyHash_ = output("openssl x509 -in " + cert +
                      " -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64");
    // An exact location is matched without the query, so /signedin answers both the form that
    // posts and the one that sends its fields in the address. It returns a fixed page because
    // nginx refuses a POST to a plain file.
    const std::string directives =
        "ssl_certificate " + cert + "; ssl_certificate_key " + key +
        ";\n types { text/html html; application/pdf pdf; text/csv csv; image/png png; }\n"
        // A capital A: the test of an attachment is on the lower-cased header.
        " location = /attached.pdf { add_header Content-Disposition 'Attachment; filename=\"statement.pdf\"'; }\n"
        // sub_filter streams the body on and drops its length.
        " location = /big.csv { sub_filter_types text/csv; sub_filter_once on; sub_filter 'qqqq' 'qqqq'; }\n"
        " location = /signedin { default_type text/html; return 200 '<title>Signed in</title><p>Welcome "
        "<a id=pdf href=/statement.pdf>Statement</a>'; }\n"
        " location = /setcookie { default_type text/html; add_header Set-Cookie "
        "'qorsignin=kept-signin-9731; Max-Age=86400; Path=/; Secure'; return 200 '<title>Signed in</title>'; }\n";
    // Must come before writeSite(), which calls url() and so needs the port of the running server.
    // The site folder is still empty at this point.
    server_ = std::make_unique<qor::testing::NginxServer>(site_, directives, "ssl");
    writeSite();
}

// The server goes before the folder it serves from. The error code overload keeps a failed removal
// from throwing out of the destructor.
BrowserFixture::~BrowserFixture() {
    server_.reset();
    keyring_.remove();
    std::error_code ignored;
    fs::remove_all(base_, ignored);
}

QUrl BrowserFixture::url(const std::string& host, const std::string& path) const {
    return QUrl(QString::fromStdString("https://" + host + ":" + std::to_string(server_->port()) + path));
}

// Each call builds a new value, so a test can turn off headless or append arguments without
// changing what the next test gets.
BrowserLaunch BrowserFixture::launch() const {
    BrowserLaunch launch;
    launch.headless = true;
    // The browser refuses its sandbox to root; a person's session keeps it.
    launch.sandbox = ::geteuid() != 0;
    // Certificate errors are ignored just for this key; a server with another bad certificate is
    // still refused.
    launch.extraArguments = {"--ignore-certificate-errors-spki-list=" + keyHash_};
    return launch;
}

void BrowserFixture::writeSite() const {
    const std::string other = url("127.0.0.1", "").toString().toStdString();
    write(site_ / "index.html",
          "<!doctype html><meta charset=utf-8><title>Fixture Bank</title><body>\n"
          "<p>Kontoauszüge für Zoë</p>\n"
          "<a id=pdf href=/statement.pdf>Statement</a>\n"
          "<a id=attached href=/attached.pdf>Attached statement</a>\n"
          "<a id=fake href=/fake.pdf>Statement (HTML)</a>\n"
          "<a id=csv href=/small.csv>Transactions</a>\n"
          "<a id=big href=/big.csv>All transactions</a>\n"
          "<a id=away href=" +
              other +
              "/index.html>Elsewhere</a>\n"
              "<a id=popup href=/target.html target=_blank>Popup</a>\n"
              "<button id=open onclick=\"window.open('/target.html')\">Open</button>\n"
              "<button id=blank onclick=\"window.open('about:blank')\">Blank</button>\n"
              "<button id=alert onclick=\"alert('Your session ends soon'); document.title='alerted'\">Alert</button>\n"
              "<button id=confirm onclick=\"document.title = confirm('Leave the page?') ? 'yes' : "
              "'no'\">Confirm</button>\n"
              "<input id=card autocomplete=cc-number aria-label='Card number'>\n"
              "<select id=account aria-label=Account><option value=c>Checking</option><option value=s>Savings</option>"
              "</select>\n</body>\n");
    write(site_ / "target.html", "<!doctype html><title>Target</title><p>Opened</p>");
    // A member's page, away from the front page, with the statement a recipe starts from.
    write(site_ / "member.html", "<!doctype html><title>Member</title>\n"
                                 "<a id=member-statement href=/statement.pdf>Member statement</a>\n");
    // Where a recipe's clicks meet a page that needs the person, or leave the site.
    write(site_ / "gate.html", "<!doctype html><meta charset=utf-8><title>Gate</title>\n"
                               "<a id=bank href=/index.html>Bank</a> <a id=scripts href=/scripts.html>Scripts</a>\n");
    // Pages whose links have the same label, the last one to a statement: a run that looked at a
    // page on its way out would click the same link twice.
    for (int n = 1; n <= 3; ++n)
        write(site_ / ("next" + std::to_string(n) + ".html"),
              "<!doctype html><title>Next " + std::to_string(n) + "</title><a id=next href=" +
                  (n < 3 ? "/next" + std::to_string(n + 1) + ".html" : std::string("/statement.pdf")) + ">Next</a>\n");
    write(site_ / "away.html", "<!doctype html><meta charset=utf-8><title>Away</title>\n<a id=away href=" + other +
                                   "/index.html>Elsewhere</a>\n");
    // The same bytes under two names: this one is sent plainly, while attached.pdf gets the
    // attachment header from its location in the server's directives.
    write(site_ / "statement.pdf", onePagePDF);
    write(site_ / "attached.pdf", onePagePDF);
    // The server goes by the ending and sends this as application/pdf, though the content is HTML.
    // Type and name alone therefore do not tell it from a statement.
    write(site_ / "fake.pdf", "<!doctype html><title>Not a statement</title><p>This is a web page.</p>");
    write(site_ / "small.csv", "Date,Amount,Payee\n2026-12-01,-12.50,Bäckerei Müller\n");
    {
        // The block closes the stream, so the whole file is on disk before the function goes on.
        std::ofstream big(site_ / "big.csv", std::ios::binary);
        big << "Date,Amount,Payee\n";
        const std::string line = "2026-12-01,-12.50,Bäckerei Müller, Straße 12, München, Konto 1234567890\n";
        // Counts bytes, not characters, and stops at the first whole line that reaches the limit.
        // In UTF-8 the line has 76 bytes, so 328,948 of them give 25,000,048 bytes, besides the
        // heading.
        for (std::size_t written = 0; written < 25'000'000; written += line.size()) big << line;
    }
    // 200 links (the first 20 pushed above the top once scrolled), small and hidden controls, a
    // CAPTCHA frame and the fields the typing script must leave alone.
    std::string above;
    std::string below;
    // The conditional picks the string itself, not a copy, so the link is appended in place: link
    // 19 is the last one in above, link 20 the first in below.
    for (int i = 0; i < 200; ++i)
        (i < 20 ? above : below) +=
            "<a href=/target.html?n=" + std::to_string(i) + ">Link " + std::to_string(i) + "</a><br>\n";
    // The frame carries its telling word in the fragment of about:blank, so it loads nothing from
    // the network. The spaces around "Savings" and the bare icon button give the scripts labels
    // that need trimming or come from aria-label.
    write(site_ / "scripts.html",
          "<!doctype html><meta charset=utf-8><title>Scripts</title><body>\n"
          "<div id=top style='height:2000px'>" +
              above +
              "</div>\n"
              "<button id=tiny style='width:3px;height:3px;padding:0;border:0'></button>\n"
              "<button style='visibility:hidden'>Hidden</button>\n"
              "<button aria-label='Download statement'><svg width=20 height=20></svg></button>\n"
              "<input type=password name=pw value=hunter2>\n"
              "<input id=card autocomplete=cc-number name=card>\n"
              "<input id=payee name=payee value=''>\n"
              "<select id=account aria-label=Account><option value=c>Checking</option><option value=s> Savings "
              "</option></select>\n"
              "<div id=acct12345><span><a href=/target.html>Deep link</a></span></div>\n"
              "<div id=statements><a href=/target.html>Statements</a></div>\n"
              "<iframe src='about:blank#ReCaptcha-frame' width=10 height=10></iframe>\n" +
              below + "</body>\n");
    // The link leads to a fragment, so a click on it keeps the document and what was typed into
    // the field.
    write(site_ / "recorder.html",
          "<!doctype html><meta charset=utf-8><title>Recorder</title><body>\n"
          "<div id=menu><a id=go href=#statements>Kontoauszüge</a></div>\n<input id=field name=field>\n</body>\n");
    // Matches in other cases, across an element, far down, and in places a reader never sees.
    write(site_ / "find.html", "<!doctype html><meta charset=utf-8><title>Find</title><body>\n"
                               "<p>Kontoauszüge für März</p>\n<p>KONTOAUSZÜGE und <b>Konto</b>auszüge</p>\n"
                               "<script>const hidden = 'Kontoauszüge';</script><p hidden>Kontoauszüge</p>\n"
                               "<p style='margin-top:3000px'>Alle kontoauszüge</p>\n</body>\n");
    // A sign-in form as banks have them, which a browser offers to keep the password of.
    write(site_ / "login.html",
          "<!doctype html><meta charset=utf-8><title>Online banking</title><form method=post action=/signedin>"
          "<input id=user name=user autocomplete=username><input id=pw type=password name=pw "
          "autocomplete=current-password><button id=go>Sign in</button></form>");
    // One that signs in by GET, as some banks do: the password travels in the address.
    write(site_ / "getlogin.html",
          "<!doctype html><meta charset=utf-8><title>Online banking</title><form method=get action=/signedin>"
          "<input id=user name=user><input id=pw type=password name=pw><button id=go>Sign in</button></form>");
    write(site_ / "signin.html",
          "<!doctype html><title>Sign in</title><body><input type=password id=pw><a id=go href=#next>Next</a></body>");
    // One frame of another site showing a page, one sending a file.
    write(site_ / "frames.html", "<!doctype html><title>Frames</title>\n<iframe id=page src=" + other +
                                     "/target.html></iframe>\n"
                                     "<iframe id=file src=" +
                                     other + "/attached.pdf></iframe>\n");
}

// The hooks hold a pointer to this probe, so it must outlive the session that uses them and must
// not be moved meanwhile.
AgentSessionHooks SessionProbe::hooks() {
    AgentSessionHooks hooks;
    hooks.importFiles = [this](const std::vector<fs::path>& files) {
        imported.insert(imported.end(), files.begin(), files.end());
    };
    // The answer is read when the dialog comes, so a test can change dialogAnswer between two
    // dialogs of one session.
    hooks.pageDialog = [this](const QString& heading, const QString& message, bool) {
        dialogs.emplace_back(heading, message);
        return dialogAnswer;
    };
    hooks.keepAsk = [this](const fs::path&, const std::optional<QUrl>&) {
        ++keepAsked;
        return keepAnswer;
    };
    return hooks;
}

// Returns as soon as the condition holds, and false when the time is up. The condition runs many
// times on the calling thread, between events, so it should be cheap and without side effects.
bool eventually(const std::function<bool()>& condition, int milliseconds) {
    return QTest::qWaitFor(condition, milliseconds);
}

json call(AgentSession& session, const std::string& method, const json& params) {
    // A reply later than the wait finds its place still there.
    struct Reply {
        bool done = false;
        json answer;
    };
    const auto got = std::make_shared<Reply>();
    // Holds its own share of the Reply. If call() has given up by then, a late answer is written
    // there and not into a dead stack frame.
    auto reply = [got](const json& result, const std::string& error) {
        got->answer = error.empty() ? result : json{{"error", error}};
        got->done = true;
    };
    // These three domains belong to the browser as a whole; the others, such as Runtime and Input,
    // go to the page.
    if (method.starts_with("Target.") || method.starts_with("Storage.") || method.starts_with("Browser."))
        session.browserCommand(method, params, reply);
    else
        session.command(method, params, reply);
    if (!eventually([&] { return got->done; })) return {{"error", "no answer to " + method + " within a minute"}};
    return got->answer;
}

// Asks once over each route of call(), because an answer from the page says nothing about events
// still on their way from the browser. The expression "0" leaves the page unchanged.
void heardAll(AgentSession& session) {
    const nlohmann::json page = call(session, "Runtime.evaluate", {{"expression", "0"}});
    const nlohmann::json browser = call(session, "Browser.getVersion");
    EXPECT_FALSE(page.contains("error") || browser.contains("error")) << page.dump() << " " << browser.dump();
}

AgentRunner::Timing patientRunner() {
    AgentRunner::Timing timing;
    timing.loadLimit = browserPatience;
    timing.pollPause = 50;
    // 60000 / 50 gives 1200 tries, so with a pause of 50 ms after each the search for a target
    // also lasts about a minute.
    timing.locateTries = browserPatience / timing.pollPause;
    timing.downloadLimit = browserPatience;
    timing.waitStep = 200;
    return timing;
}

// returnByValue asks for the value itself instead of a handle to an object in the page. Null comes
// back for a failed command and for undefined, as well as for a real null.
json pageValue(AgentSession& session, const std::string& expression) {
    const json result = call(session, "Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
    return result.contains("result") ? result["result"].value("value", json()) : json();
}

// The selector is placed between single quotes in the script, so it must contain none. The point
// is relative to the viewport and nothing is scrolled, so the element has to be in view: x 10 and
// width 80 give 50.
void clickOn(AgentSession& session, const std::string& selector) {
    const json box =
        pageValue(session, "(() => { const r = document.querySelector('" + selector +
                               "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
    // A selector without a match makes the script throw, so no array arrives. The assertion ends
    // this function, not the test that called it.
    ASSERT_TRUE(box.is_array()) << selector;
    // call() waits for each reply, so the press has been handled before the release at the same
    // point completes the click.
    for (const char* type : {"mousePressed", "mouseReleased"})
        call(session, "Input.dispatchMouseEvent",
             {{"type", type}, {"x", box[0]}, {"y", box[1]}, {"button", "left"}, {"clickCount", 1}});
}

bool waitForPage(AgentSession& session, const std::string& result) {
    // Marks the end of the log on entry: with three steps logged, the search starts at index 3. A
    // page logged before this call does not count, even if its result is the same.
    const std::size_t before = session.steps.size();
    return eventually([&] {
        for (std::size_t i = before; i < session.steps.size(); ++i)
            if (session.steps[i].kind == TriggerStep::Kind::navigation && session.steps[i].result == result)
                return true;
        // Not there yet, so eventually() looks again until its time is up.
        return false;
    });
}

} // namespace qor::test
