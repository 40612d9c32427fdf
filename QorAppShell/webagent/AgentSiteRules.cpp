/*
 * Turns addresses into comparable hosts and decides from them where a run may go and which
 * downloads belong to a site. Text becomes a URL by strict parsing, a URL becomes a host through
 * encodedHost, and the host is then compared either with the approved hosts or by registrable
 * domain. AgentSiteCheck answers through its AgentAllowList, so both apply the same scheme and
 * host rules. An address that can't be read becomes an empty optional or an empty host, which the
 * callers here refuse or skip.
 */
#include "webagent/AgentSiteRules.h"

#include <QCryptographicHash>
#include <QString>

namespace qor {
namespace {

bool hasWhiteSpace(const QString& text) {
    for (const QChar c : text)
        if (c.isSpace()) return true;
    return false;
}

std::string withoutOneWWW(std::string host) {
    if (host.starts_with("www.")) host.erase(0, 4);
    return host;
}

std::string lowerCased(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

std::optional<QUrl> parsedAddress(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

// Text without a scheme, such as "shop.com/a", parses as a bare path and so gives an empty host.
std::string hostOfText(const std::string& address) {
    const std::optional<QUrl> url = parsedAddress(address);
    return url ? encodedHost(*url) : std::string();
}

} // namespace

// International names come out in their ASCII form, "bücher.de" as "xn--bcher-kva.de", so both
// spellings compare equal.
std::string encodedHost(const QUrl& url) { return url.host(QUrl::FullyEncoded).toStdString(); }

std::optional<QUrl> normalizedWebAddress(const std::string& typed) {
    const QString text = QString::fromStdString(typed).trimmed();
    if (text.isEmpty() || hasWhiteSpace(text)) return std::nullopt;
    const QString lowered = text.toLower();
    QString address;
    if (lowered.startsWith(QLatin1String("http://")))
        address = QStringLiteral("https://") + text.mid(7);
    else if (lowered.startsWith(QLatin1String("https://")))
        address = text;
    else if (text.contains(QLatin1String("://")))
        return std::nullopt;
    else
        address = QStringLiteral("https://") + text;
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString host = url.host().toLower();
    if (!host.contains(QLatin1Char('.')) && host != QLatin1String("localhost")) return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty()) return std::nullopt;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    return url;
}

QUuid siteDataStoreID(const std::string& host) {
    const std::string text = "quorreldocs.browser." + withoutOneWWW(lowerCased(host));
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).left(16);
    // A UUID holds 16 bytes, hence the first half of the 32-byte digest; fromRfc4122 returns a
    // null UUID for any other length.
    return QUuid::fromRfc4122(digest);
}

std::set<std::string> hostsOfSite(const std::string& host, const std::vector<AgentRecipe>& recipes,
                                  const std::vector<std::string>& addresses) {
    const std::string site = registrableDomain(host);
    std::vector<std::string> candidates;
    for (const AgentRecipe& recipe : recipes) {
        candidates.push_back(recipe.host);
        candidates.push_back(hostOfText(recipe.start));
        candidates.insert(candidates.end(), recipe.hosts.begin(), recipe.hosts.end());
    }
    for (const std::string& address : addresses) candidates.push_back(hostOfText(address));
    candidates.push_back(host);
    std::set<std::string> hosts;
    for (const std::string& candidate : candidates)
        if (!candidate.empty() && registrableDomain(candidate) == site)
            hosts.insert(withoutOneWWW(trimmedHost(candidate)));
    return hosts;
}

bool AgentAllowList::allows(const std::optional<std::string>& host) const {
    return hostApproved(host.value_or(std::string()), hosts);
}

bool AgentAllowList::allows(const std::optional<QUrl>& url) const {
    if (!url || url->scheme().isEmpty()) return false;
    // The blank page has no host to look up, so it must pass before the scheme test.
    if (url->toString(QUrl::FullyEncoded) == QLatin1String("about:blank")) return true;
    const QString scheme = url->scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String(demoBankScheme)) return false;
    return allows(encodedHost(*url));
}

bool AgentSiteCheck::holdsPage(const std::string& url) const { return allow.allows(parsedAddress(url)); }

bool AgentSiteCheck::holdsAddress(const std::string& address) const {
    const QString lowered = QString::fromStdString(address).toLower();
    std::optional<QUrl> url;
    // Demo-bank addresses are parsed as they stand, because normalizedWebAddress refuses their
    // scheme.
    if (lowered.startsWith(QLatin1String(demoBankScheme) + QLatin1String("://")))
        url = parsedAddress(address);
    else if (lowered.startsWith(QLatin1String("https://")))
        url = normalizedWebAddress(address);
    return url && allow.allows(url);
}

bool AgentSiteCheck::linkLeaves(const std::string& pageURL, const std::string& href) const {
    const QUrl link(QString::fromStdString(href));
    const QUrl resolved = QUrl(QString::fromStdString(pageURL)).resolved(link);
    const QString scheme = resolved.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    return resolved.isValid() && web && !allow.allows(std::optional<QUrl>(resolved));
}

bool isSameSiteDownload(const std::optional<QUrl>& source, const std::vector<std::optional<QUrl>>& pages,
                        bool clickedRecently) {
    if (!clickedRecently || !source) return false;
    const std::string sourceHost = encodedHost(*source);
    // Sources such as data: addresses have no host and belong to no site, so they match no page.
    if (sourceHost.empty()) return false;
    const std::string site = registrableDomain(sourceHost);
    for (const std::optional<QUrl>& page : pages) {
        if (!page) continue;
        const std::string pageHost = encodedHost(*page);
        if (!pageHost.empty() && registrableDomain(pageHost) == site) return true;
    }
    return false;
}

std::optional<std::string> stepAddress(const std::optional<QUrl>& url) {
    if (!url) return std::nullopt;
    const std::string host = encodedHost(*url);
    if (host.empty()) return url->toString(QUrl::FullyEncoded).toStdString();
    const std::string path = url->path(QUrl::FullyEncoded).toStdString();
    if (path.empty() || path == "/") return host;
    return host + path;
}

std::string stepAddressText(const std::optional<QUrl>& url) { return stepAddress(url).value_or(std::string()); }

} // namespace qor
