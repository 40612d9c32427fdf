#pragma once

// The web agent's rules on addresses, hosts and sites: how a typed address becomes a secure one,
// which sites a run may work on, which cookie store a site's session uses, whether a download
// came from the site the person was on, and how an address is written into a step log.

#include "agent/AgentActionGate.h"
#include "mail/RegistrableDomain.h"
#include "records/AgentRecipe.h"

#include <QUrl>
#include <QUuid>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {

// The scheme of the demo bank's addresses.
inline constexpr const char* demoBankScheme = "quorrel-demo";

// The approved sites of one run, hosts as trimmedHost gives them.
struct AgentAllowList {
    std::set<std::string> hosts;

    // The host itself, a subdomain of an approved host, or the bare form of an approved "www." host.
    bool allows(const std::optional<std::string>& host) const;
    // "about:blank", or a secure or demo-bank address whose host is allowed.
    bool allows(const std::optional<QUrl>& url) const;
    bool operator==(const AgentAllowList&) const = default;
};

// The action gate's questions about addresses, answered for the approved sites of one run.
class AgentSiteCheck final : public AgentSites {
public:
    explicit AgentSiteCheck(AgentAllowList allow) : allow(std::move(allow)) {}
    // An address read strictly.
    bool holdsPage(const std::string& url) const override;
    // A secure address (one typed without a scheme becomes one) or a demo-bank one.
    bool holdsAddress(const std::string& address) const override;
    // The link resolved against the page: a web address whose host is not allowed.
    bool linkLeaves(const std::string& pageURL, const std::string& href) const override;

private:
    AgentAllowList allow;
};

// A secure address for what the person typed; none for blanks inside, other schemes, hosts
// without a dot (but "localhost") and addresses that carry a user name or password.
std::optional<QUrl> normalizedWebAddress(const std::string& typed);
// The identifier of the site's own cookie store: case and one leading "www." make no difference.
QUuid siteDataStoreID(const std::string& host);
// Every host of the recipes, the addresses and the host itself that belongs to the host's site,
// lower case, without trailing dots and one leading "www.".
std::set<std::string> hostsOfSite(const std::string& host, const std::vector<AgentRecipe>& recipes,
                                  const std::vector<std::string>& addresses);
// Whether a download is one the person asked for on the site they were on, not one a frame or
// another site sent by itself.
bool isSameSiteDownload(const std::optional<QUrl>& source, const std::vector<std::optional<QUrl>>& pages,
                        bool clickedRecently);
// Host and path only, so that codes in a query never reach a log.
std::optional<std::string> stepAddress(const std::optional<QUrl>& url);
// The empty text for no address.
std::string stepAddressText(const std::optional<QUrl>& url);

// A host in the percent-encoded form the rules compare; empty when the address has none.
std::string encodedHost(const QUrl& url);

} // namespace qor
