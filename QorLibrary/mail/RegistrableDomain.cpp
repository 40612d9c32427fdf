/*
 * Reduces host names to a form that can be compared, then decides whether a host falls under an
 * approved one and which site it belongs to. Both questions go through trimmedHost first, so case
 * and trailing dots make no difference. The site key comes from label counts and lengths plus a
 * short list of hosting suffixes, not from a full public suffix list.
 */
#include "mail/RegistrableDomain.h"

#include "mail/MailText.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qor {
namespace {

// Counts characters, not bytes: a country label of two Cyrillic letters takes four bytes but still
// has to count as two.
std::size_t charCount(std::string_view text) {
    std::size_t count = 0;
    MailText::forEachChar(text, [&](char32_t, std::size_t, std::size_t) { ++count; });
    return count;
}

std::string joined(const std::vector<std::string_view>& labels, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < labels.size(); ++i) {
        if (!out.empty()) out += '.';
        out.append(labels[i]);
    }
    return out;
}

} // namespace

// Static-site and application hosts that give each customer a subdomain of its own.
bool isSharedHostingSuffix(std::string_view domain) {
    static constexpr std::array<std::string_view, 11> suffixes{
        "github.io",       "gitlab.io",     "netlify.app", "vercel.app",        "pages.dev",   "web.app",
        "firebaseapp.com", "herokuapp.com", "appspot.com", "azurewebsites.net", "onrender.com"};
    return std::find(suffixes.begin(), suffixes.end(), domain) != suffixes.end();
}

std::string trimmedHost(std::string_view host) {
    std::string out = MailText::lower(host);
    while (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

bool hostApproved(std::string_view host, const std::set<std::string>& approved) {
    const std::string h = trimmedHost(host);
    // The dot before the allowed host keeps "badexample.com" from passing as a subdomain of
    // "example.com". The entries are compared as they are, so they must already be trimmed and in
    // lower case.
    for (const std::string& allowed : approved)
        if (h == allowed || h.ends_with("." + allowed) || allowed == "www." + h) return true;
    return false;
}

std::string registrableDomain(std::string_view host) {
    std::string h = trimmedHost(host);
    if (h.starts_with("www.")) h.erase(0, 4);
    // The labels are views into `h`, which must not change from here on. Empty labels, as in
    // "a..b", are left out.
    std::vector<std::string_view> labels;
    for (std::size_t at = 0; at <= h.size();) {
        std::size_t dot = h.find('.', at);
        if (dot == std::string::npos) dot = h.size();
        if (dot > at) labels.push_back(std::string_view(h).substr(at, dot - at));
        at = dot + 1;
    }
    if (labels.size() <= 2) return joined(labels, 0);
    std::size_t keep = 2;
    // "shop.example.co.uk" ends in a two-letter label after the short "co", so three labels are
    // kept: "example.co.uk". With just three labels the host is already its own key.
    if (charCount(labels.back()) == 2 && charCount(labels[labels.size() - 2]) <= 3) {
        if (labels.size() == 3) return joined(labels, 0);
        keep = 3;
    }
    // "docs.alice.github.io" would be cut to "github.io", the same key for every customer; one
    // more label gives "alice.github.io".
    if (isSharedHostingSuffix(joined(labels, labels.size() - keep))) ++keep;
    return joined(labels, labels.size() - std::min(keep, labels.size()));
}

} // namespace qor
