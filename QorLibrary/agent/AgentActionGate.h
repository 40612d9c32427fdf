#pragma once

// The fixed rules between the agent and a site's page: whether the page must go back to the person
// (a CAPTCHA, a sign-in, a code, payment details) and whether a proposed step may run. Passwords,
// codes and card or bank numbers are never typed, pages off the approved sites are never worked
// on, and whatever could pay, order or change something is left to the person.

#include "agent/AgentSnapshot.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// The stored value of a kind is its position; its name is the text the runner writes for it.
enum class AgentActionKind { navigate, click, type, scroll, wait, download, done, need_human };
const char* rawValue(AgentActionKind kind);

struct AgentAction {
    AgentActionKind kind = AgentActionKind::done;
    std::optional<std::int64_t> ref;
    std::optional<std::string> text;
    std::optional<std::string> address;
    std::optional<std::string> words;
};

struct AgentVerdict {
    enum class Kind { handOver, refused, allowed };
    Kind kind = Kind::allowed;
    std::string text;

    static AgentVerdict handOver(std::string text) { return {Kind::handOver, std::move(text)}; }
    static AgentVerdict refused(std::string text) { return {Kind::refused, std::move(text)}; }
    static AgentVerdict allowed() { return {}; }
    bool operator==(const AgentVerdict&) const = default;
};

namespace AgentGateText {
inline constexpr const char* captcha = "This page has a CAPTCHA. Solve it, then press Continue.";
inline constexpr const char* signIn = "Sign in yourself, then press Continue. Passwords are never typed for you.";
inline constexpr const char* code = "This page asks for a code. Type it yourself, then press Continue.";
inline constexpr const char* payment = "This page asks for payment or bank details. Those are never filled in for "
                                       "you: go back, or finish it yourself.";
inline constexpr const char* needsPerson = "The agent needs you to take the next step.";
inline constexpr const char* offSitePage =
    "This page isn't on your approved sites. Go back to one, then press Continue.";
inline constexpr const char* offSiteAddress = "Refused: the address isn't on your approved sites";
inline constexpr const char* secretField = "Refused: a password or code field";
inline constexpr const char* noSuchElement = "Refused: nothing on the page has that number";
inline constexpr const char* leavesSites = "Refused: the link leaves your approved sites";
inline constexpr const char* noSuchField = "Refused: nothing to type into has that number";
inline constexpr const char* nothingToType = "Refused: nothing to type";
} // namespace AgentGateText

// Whether the addresses a check meets lie on the run's approved sites. The application answers
// with the address rules its browser side reads addresses by, so that one parser reads them all.
class AgentSites {
public:
    virtual ~AgentSites() = default;
    // The address of the page the agent works on.
    virtual bool holdsPage(const std::string& url) const = 0;
    // An address the agent asks to go to.
    virtual bool holdsAddress(const std::string& address) const = 0;
    // A link of the page that leads to a web page off the sites.
    virtual bool linkLeaves(const std::string& pageURL, const std::string& href) const = 0;
};

using PhraseList = std::vector<std::string_view>;
const PhraseList& secretFieldWords();
const PhraseList& paymentFieldWords();
const PhraseList& passwordWords();
const PhraseList& userNameWords();
const PhraseList& consequentialWords();
// What the buttons of cookie and consent banners say, in the languages banks write.
const PhraseList& bannerWords();
const std::set<std::string>& nonTextInputTypes();

AgentVerdict checkAgentAction(const AgentAction& action, const AgentSnapshot& snapshot, const AgentSites& sites);
AgentVerdict checkClick(const AgentAction& action, const AgentSnapshot& snapshot, const AgentSites& sites);
AgentVerdict checkTyping(const AgentAction& action, const AgentSnapshot& snapshot);
AgentVerdict riskyClickMessage(const AgentElement& element);
// Why the page must go back to the person; none when it need not.
std::optional<std::string> handOffReason(const AgentSnapshot& snapshot);
// No CAPTCHA, password, one-time code or card field on the page.
bool pageIsClear(const AgentSnapshot& snapshot);
bool isSecretField(const AgentElement& element);
// An input that takes text (not a button, box or file) or a text area.
bool isTextField(const AgentElement& element);
// A control of a cookie or consent banner, by its label or by the marks its selector path carries:
// it shows once, until its answer is kept, so a recipe neither records it nor misses it.
bool isBannerControl(std::string_view label, std::string_view css);
// Whether a phrase of the list stands in the text as whole words, whatever the case and punctuation.
bool matchesWords(const PhraseList& phrases, std::string_view text);
// Without zero-width and direction controls.
std::string withoutInvisibles(std::string_view text);
// The first line of what the agent said, trimmed, at most 160 characters; none when empty.
std::optional<std::string> agentWords(const std::optional<std::string>& text);

} // namespace qor
