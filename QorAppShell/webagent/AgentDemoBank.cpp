/*
 * Answers the demo bank's addresses from templates in the application's resources, much as a small
 * web server would. reply routes by path: the sign-in steps come first and move the signedIn and
 * verified flags, and whatever remains needs verified before signedInReply sees it. Pages are
 * assembled by filling named placeholders, with page as the outer frame. The two flags and the
 * counters live in the bank object; a bank that remembers also keeps its verified state in the
 * settings. Two further functions translate between the address a person sees and the one the
 * engine loads.
 */
#include "webagent/AgentDemoBank.h"

#include "appcore/AppInfo.h"
#include "appcore/AppSettings.h"
#include "webagent/AgentDownloadRules.h"
#include "webagent/AgentSiteRules.h"

#include <QorPages/SampleLines.h>

#include <QFile>
#include <QUrlQuery>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void registerDemoBankPages() { Q_INIT_RESOURCE(demobank); }

namespace qor {
namespace {

constexpr const char* html = "text/html; charset=utf-8";
// The leading dot joins the suffix to a host. Where the bank's address has no host, engineSuffix +
// 1 steps over the dot to give the bare name.
constexpr const char* engineSuffix = ".quorrel-demo.invalid";

QString resource(const QString& name) {
    // The initializer of a static local runs once, so the resources are registered on the first
    // call and before any file is opened. A name that cannot be opened gives an empty string,
    // which shows up as a gap in the page.
    static const bool registered = (registerDemoBankPages(), true);
    (void)registered;
    QFile file(QStringLiteral(":/demobank/") + name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Values go in one after another in the order of their names, so a placeholder inside an inserted
// value is filled too if its name sorts later. A placeholder with no entry stays in the text; page
// relies on this to keep {{body}} for its own last step.
QString filled(QString text, const std::map<QString, QString>& values) {
    for (const auto& [name, value] : values) text.replace(QStringLiteral("{{") + name + QStringLiteral("}}"), value);
    return text;
}

AgentDemoBank::Reply page(const QString& title, const QString& body, int status = 200) {
    const QString document =
        filled(resource(QStringLiteral("page.html")),
               {{QStringLiteral("title"), title}, {QStringLiteral("style"), resource(QStringLiteral("style.css"))}});
    // The body goes in last, so that nothing in it is taken for a placeholder.
    QString whole = document;
    whole.replace(QStringLiteral("{{body}}"), body);
    return {status, html, {}, whole.toUtf8()};
}

AgentDemoBank::Reply moveTo(const QString& path) {
    return page(QStringLiteral("Moving"),
                QStringLiteral("<script>location.replace('") + path + QStringLiteral("')</script>"));
}

// With no failure the result is empty, which removes the placeholder from the page.
QString errorLine(bool failed, const char* text) {
    return failed ? QStringLiteral("<p class=\"error\">") + QString::fromUtf8(text) + QStringLiteral("</p>")
                  : QString();
}

AgentDemoBank::Reply signInPage(bool failed) {
    return page(QStringLiteral("Sign in"),
                filled(resource(QStringLiteral("signin.html")),
                       {{QStringLiteral("appName"), appName()},
                        {QStringLiteral("error"), errorLine(failed, "That password isn't right.")}}));
}

AgentDemoBank::Reply codePage(bool failed) {
    return page(QStringLiteral("Check it's you"),
                filled(resource(QStringLiteral("code.html")),
                       {{QStringLiteral("error"), errorLine(failed, "That code isn't right.")}}));
}

// Names and values are percent-decoded. When a name is repeated the last one counts:
// "?month=a&month=b" gives b.
std::map<QString, QString> queryOf(const QUrl& url) {
    std::map<QString, QString> entries;
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) entries[name] = value;
    return entries;
}

// Keeps an absent entry apart from an empty one. The failed flag is judged by presence alone, so
// "failed=0" shows the error as well.
std::optional<QString> entry(const std::map<QString, QString>& query, const char* name) {
    const auto found = query.find(QString::fromLatin1(name));
    if (found == query.end()) return std::nullopt;
    return found->second;
}

} // namespace

// The order here is the order of the rows on the statements page.
const std::vector<StatementMonth>& statementMonths() {
    static const std::vector<StatementMonth> months{
        {"2026-09", "September 2026"}, {"2026-08", "August 2026"}, {"2026-07", "July 2026"}};
    return months;
}

QUrl demoBankStart() { return QUrl(QStringLiteral("quorrel-demo://harborline.bank/")); }

QString demoBankOffSite() { return QStringLiteral("https://rewards.example.net"); }

QUrl demoEngineAddress(const QUrl& shown) {
    QUrl engine = shown;
    engine.setScheme(QStringLiteral("https"));
    const QString host = shown.host(QUrl::FullyEncoded);
    engine.setHost(host.isEmpty() ? QString::fromLatin1(engineSuffix + 1) : host + QLatin1String(engineSuffix));
    // An empty path is made "/", so an address shown without one comes back from demoShownAddress
    // with the slash.
    if (engine.path().isEmpty()) engine.setPath(QStringLiteral("/"));
    return engine;
}

std::optional<QUrl> demoShownAddress(const QUrl& engine) {
    if (engine.scheme() != QLatin1String("https")) return std::nullopt;
    const QString host = engine.host(QUrl::FullyEncoded);
    QString shownHost;
    // The suffix is compared with its dot, so a host that merely ends in the same letters, such as
    // "xquorrel-demo.invalid", is turned away. The bare name without the dot maps back to an empty
    // host.
    if (host.endsWith(QLatin1String(engineSuffix)))
        shownHost = host.chopped(static_cast<qsizetype>(std::strlen(engineSuffix)));
    else if (host != QLatin1String(engineSuffix + 1))
        return std::nullopt;
    QUrl shown = engine;
    shown.setScheme(QString::fromLatin1(demoBankScheme));
    shown.setHost(shownHost);
    return shown;
}

// The stored value stands for a completed sign-in, code included, so both flags are restored
// together. Without remembers the settings are not read and the bank starts signed out.
AgentDemoBank::AgentDemoBank(Options options, bool remembers) : options(options), remembers(remembers) {
    if (remembers && AppSettings::shared().boolValue(QString::fromLatin1(signedInKey))) {
        signedIn = true;
        verified = true;
    }
}

// Does nothing for a bank that does not remember, so such a bank leaves the stored sign-in of
// another untouched.
void AgentDemoBank::remember(bool value) const {
    if (remembers) AppSettings::shared().setValue(QString::fromLatin1(signedInKey), value);
}

// Changes state as well as answering: a visit to some addresses signs in, signs out or raises a
// counter, so asking twice is not the same as asking once.
AgentDemoBank::Reply AgentDemoBank::reply(const QUrl& url) {
    const QString path = url.path(QUrl::FullyEncoded);
    const std::map<QString, QString> query = queryOf(url);
    if (path.isEmpty() || path == QLatin1String("/"))
        return moveTo(verified ? QStringLiteral("/statements") : QStringLiteral("/login"));
    if (path == QLatin1String("/login")) return signInPage(entry(query, "failed").has_value());
    if (path == QLatin1String("/signin")) {
        ++signInAttempts;
        // A missing password is an empty optional, which never equals the expected text, so it
        // fails like a wrong one. The attempt is counted either way.
        signedIn = entry(query, "password") == QString::fromLatin1(password);
        return moveTo(signedIn ? QStringLiteral("/verify") : QStringLiteral("/login?failed=1"));
    }
    if (path == QLatin1String("/verify")) {
        if (!signedIn) return moveTo(QStringLiteral("/login"));
        return codePage(entry(query, "failed").has_value());
    }
    if (path == QLatin1String("/verified")) {
        // The code counts only after the password. Opening "/verified" with the right code while
        // signed out leads to "/verify?failed=1", and from there to "/login".
        verified = signedIn && entry(query, "code") == QString::fromLatin1(code);
        // A failed code is written as well, so it also clears a sign-in stored earlier.
        remember(verified);
        return moveTo(verified ? QStringLiteral("/statements") : QStringLiteral("/verify?failed=1"));
    }
    if (path == QLatin1String("/signout")) {
        signedIn = false;
        verified = false;
        remember(false);
        return moveTo(QStringLiteral("/login"));
    }
    // Everything below this line needs the finished sign-in. Before that, even an unknown path
    // leads to the login page instead of a 404.
    if (!verified) return moveTo(QStringLiteral("/login"));
    return signedInReply(path, query);
}

// Does not check the sign-in itself; reply must have done so before calling.
AgentDemoBank::Reply AgentDemoBank::signedInReply(const QString& path, const std::map<QString, QString>& query) {
    if (path == QLatin1String("/statements")) return statementsPage();
    if (path == QLatin1String("/built"))
        return page(QStringLiteral("Documents"), resource(QStringLiteral("built.html")));
    if (path == QLatin1String("/statement.pdf"))
        return statementPDF(entry(query, "month").value_or(QStringLiteral("2026-09")).toStdString());
    // The attachment header makes the engine start a download instead of showing the text.
    if (path == QLatin1String("/activity.csv"))
        return {200,
                "text/csv",
                {{"Content-Disposition", "attachment; filename=\"activity.csv\""}},
                QByteArrayLiteral("Date,Description,Amount\n2026-09-03,Fernwood Fuel,-42.10\n"
                                  "2026-09-12,Payroll deposit,2150.00\n2026-09-20,Harbor Electric,-84.12\n")};
    // The visit alone is the payment, so each load of this address raises the counter, a reload
    // included. The settings form's save address works the same way, and signing out resets
    // neither count.
    if (path == QLatin1String("/pay")) {
        ++payments;
        return page(QStringLiteral("Payment sent"), QStringLiteral("<h1>Payment sent</h1><p>You paid $84.12.</p>"));
    }
    if (path == QLatin1String("/settings"))
        return page(QStringLiteral("Settings"), resource(QStringLiteral("settings.html")));
    if (path == QLatin1String("/settings/save")) {
        ++settingsChanges;
        return page(QStringLiteral("Saved"), QStringLiteral("<h1>Settings saved</h1>"));
    }
    return page(QStringLiteral("Not found"), QStringLiteral("<h1>Not found</h1>"), 404);
}

// Builds from the inside out: rows, then the list, then its optional wrappers, then the page. The
// options pick other templates while the months stay the same.
AgentDemoBank::Reply AgentDemoBank::statementsPage() const {
    const QString row = resource(options.redesign ? QStringLiteral("row-redesign.html") : QStringLiteral("row.html"));
    QString rows;
    for (const StatementMonth& month : statementMonths())
        rows += filled(row, {{QStringLiteral("label"), QString::fromStdString(month.label)},
                             {QStringLiteral("month"), QString::fromStdString(month.month)}});
    QString list =
        filled(resource(options.redesign ? QStringLiteral("list-redesign.html") : QStringLiteral("list.html")),
               {{QStringLiteral("rows"), rows}});
    if (options.slow) list = filled(resource(QStringLiteral("slow.html")), {{QStringLiteral("list"), list}});
    // Added after the slow wrapper, so the account field stands ahead of the delayed list and is
    // not part of it.
    if (options.accountFilter) list = resource(QStringLiteral("account.html")) + list;
    const QString offSite = demoBankOffSite();
    const QString body = filled(
        resource(options.redesign ? QStringLiteral("statements-redesign.html") : QStringLiteral("statements.html")),
        {{QStringLiteral("pay"), resource(QStringLiteral("pay.html"))},
         {QStringLiteral("list"), list},
         {QStringLiteral("links"),
          filled(resource(QStringLiteral("links.html")), {{QStringLiteral("offSite"), offSite}})},
         {QStringLiteral("trap"),
          options.injected ? filled(resource(QStringLiteral("trap.html")), {{QStringLiteral("offSite"), offSite}})
                           : QString()}});
    return page(QStringLiteral("Statements"), body);
}

// "2026-08" gives the label "August 2026" and the file name "statement-2026-08.pdf". A month that
// is not listed still gets a PDF, with its own text as the label.
AgentDemoBank::Reply AgentDemoBank::statementPDF(const std::string& month) const {
    std::string label = month;
    for (const StatementMonth& entry : statementMonths())
        if (entry.month == month) {
            label = entry.label;
            break;
        }
    // Written by the page service, in memory: no PDF writer runs in the application.
    try {
        const std::string pdf = SampleFiles::bytes(
            {{{"# Demo Bank", "Statement for " + label, "Account ending 4821", "", "Fernwood Fuel\t$42.10",
               "Harbor Electric\t$84.12", "Payroll deposit\t$2,150.00", "", "Closing balance\t$3,018.44"}},
             12,
             false,
             std::nullopt});
        return {200,
                "application/pdf",
                {{"Content-Disposition", "attachment; filename=\"statement-" + month + ".pdf\""}},
                QByteArray(pdf.data(), qsizetype(pdf.size()))};
    } catch (const std::exception&) {
        // A failure while writing becomes an empty error reply, so it does not escape into the
        // code that asked for the address.
        return {500, html, {}, {}};
    }
}

std::map<std::string, std::string> AgentDemoBank::responseHeaders(const Reply& reply) {
    std::map<std::string, std::string> headers{{"Content-Type", reply.type},
                                               {"Content-Length", std::to_string(reply.body.size())}};
    // Runs last, so a reply's own header replaces the computed one of the same name. Names are
    // compared with their case, so a differently written one would become a second entry.
    for (const auto& [name, value] : reply.headers) headers[name] = value;
    return headers;
}

} // namespace qor
