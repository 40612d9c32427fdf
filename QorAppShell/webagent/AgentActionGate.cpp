/*
 * Judges a proposed agent action against a snapshot of the page and a set of approved hosts, and
 * answers with a verdict: allowed, refused, or handed to the person. checkAgentAction is the
 * entry: it settles the final kinds, tests the page's own address, then routes to the check for
 * navigation, typing or clicking. handOffReason and pageIsClear look at the snapshot alone,
 * without an action. The phrase lists are compared through matchesWords, which normalizes both
 * sides so that whole words are matched. Apart from constant lists built on first use, nothing is
 * kept between calls.
 */
#include "webagent/AgentActionGate.h"

#include <QString>

#include <algorithm>

namespace qor {
namespace {

// Zero-width characters and direction marks, direction embeddings and overrides, direction
// isolates, and the byte order mark. They take no space on screen yet would break a word apart for
// a plain text comparison.
bool isInvisible(char32_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// Bytes that are not valid UTF-8 become replacement characters rather than an error, so callers
// need no failure path.
QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Lower case, every run of what is neither letter nor number one space, one space at each end.
QString prepared(std::string_view text) {
    // The leading space, with the flag starting true, means punctuation at the front adds no
    // second one: "Enter PIN:" becomes " enter pin ". Text without letters or numbers stays a
    // single space, which none of the listed phrases fits into.
    QString out = QStringLiteral(" ");
    bool space = true;
    // Invisibles go first. A zero-width space inside "password" would otherwise count as a
    // separator and leave " pass word ", which the phrase "password" does not match.
    for (const char32_t c : qText(withoutInvisibles(text)).toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            out += QString::fromUcs4(&c, 1);
            space = false;
        } else if (!space) {
            out += QLatin1Char(' ');
            space = true;
        }
    }
    if (!space) out += QLatin1Char(' ');
    return out;
}

// The pointer refers into the snapshot's own element list, so it must not outlive the snapshot. A
// missing ref and a ref that no element carries both give null; if two elements share a ref, the
// first wins.
const AgentElement* element(const AgentSnapshot& snapshot, const std::optional<std::int64_t>& ref) {
    if (!ref) return nullptr;
    const auto found = std::find_if(snapshot.elements.begin(), snapshot.elements.end(),
                                    [&](const AgentElement& e) { return e.ref == *ref; });
    return found == snapshot.elements.end() ? nullptr : &*found;
}

std::string hintAndLabel(const AgentElement& e) { return e.hint + " " + e.label; }

std::optional<QUrl> parsedAddress(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

// Every failure here, from a missing address to an unapproved host, ends in the same refusal.
AgentVerdict checkNavigation(const AgentAction& action, const std::set<std::string>& approvedHosts) {
    const AgentVerdict refusal = AgentVerdict::refused(AgentGateText::offSiteAddress);
    if (!action.address) return refusal;
    const QString lowered = QString::fromStdString(*action.address).toLower();
    std::optional<QUrl> url;
    // The bank's own scheme is parsed directly, and web addresses go through normalizedWebAddress.
    // Any other scheme, plain http included, leaves url empty and is refused below.
    if (lowered.startsWith(QLatin1String(demoBankScheme) + QLatin1String("://")))
        url = parsedAddress(*action.address);
    else if (lowered.startsWith(QLatin1String("https://")))
        url = normalizedWebAddress(*action.address);
    if (!url || !AgentAllowList{approvedHosts}.allows(url)) return refusal;
    return AgentVerdict::allowed();
}

} // namespace

const char* rawValue(AgentActionKind kind) {
    switch (kind) {
    case AgentActionKind::navigate:
        return "navigate";
    case AgentActionKind::click:
        return "click";
    case AgentActionKind::type:
        return "type";
    case AgentActionKind::scroll:
        return "scroll";
    case AgentActionKind::wait:
        return "wait";
    case AgentActionKind::download:
        return "download";
    case AgentActionKind::done:
        return "done";
    case AgentActionKind::need_human:
        return "need_human";
    }
    // Reached for a value outside the enumerators. The switch has no default, so a compiler can
    // warn when a new kind is left out.
    return "done";
}

// Phrases are compared as whole words, so "pin" does not fire on "shipping". Hyphens count as
// spaces on both sides, so "cc-number" also finds "cc number"; the joined "cardnumber" needs its
// own entry.
const PhraseList& secretFieldWords() {
    static const PhraseList words{"password",
                                  "passwd",
                                  "passcode",
                                  "passphrase",
                                  "pin",
                                  "otp",
                                  "one-time-code",
                                  "one time code",
                                  "verification code",
                                  "security code",
                                  "auth code",
                                  "2fa",
                                  "mfa",
                                  "totp",
                                  "cvv",
                                  "cvc",
                                  "card number",
                                  "cardnumber",
                                  "cc-number",
                                  "cc-csc",
                                  "cc-exp",
                                  "ssn",
                                  "social security",
                                  "routing",
                                  "account number",
                                  "security answer",
                                  "secret"};
    return words;
}

// Each entry also stands in secretFieldWords. handOffReason tries this list just on fields already
// found secret, so a phrase added here alone would not make a field secret.
const PhraseList& paymentFieldWords() {
    static const PhraseList words{"cvv",    "cvc",    "card number", "cardnumber",    "cc-number",
                                  "cc-csc", "cc-exp", "routing",     "account number"};
    return words;
}

const PhraseList& passwordWords() {
    static const PhraseList words{"password", "passwd", "passcode"};
    return words;
}

const PhraseList& userNameWords() {
    static const PhraseList words{"username", "user name", "user id",    "userid",
                                  "login id", "loginid",   "sign in id", "online id"};
    return words;
}

// Whole-word matching decides what has to be listed: "pay" covers "Pay now" but not "Payment", and
// "paper" does not cover "paperless". Each form that should stop a click needs its own entry
// unless a listed word already stands in it.
const PhraseList& consequentialWords() {
    static const PhraseList words{"pay",
                                  "pay now",
                                  "pay bill",
                                  "make a payment",
                                  "make payment",
                                  "submit payment",
                                  "schedule payment",
                                  "autopay",
                                  "transfer",
                                  "send",
                                  "send money",
                                  "wire",
                                  "zelle",
                                  "withdraw",
                                  "deposit",
                                  "buy",
                                  "purchase",
                                  "order",
                                  "place order",
                                  "checkout",
                                  "check out",
                                  "add to cart",
                                  "subscribe",
                                  "unsubscribe",
                                  "upgrade",
                                  "donate",
                                  "confirm",
                                  "authorize",
                                  "authorise",
                                  "agree",
                                  "accept",
                                  "delete",
                                  "remove",
                                  "cancel",
                                  "close account",
                                  "change",
                                  "update",
                                  "edit",
                                  "save",
                                  "save changes",
                                  "enroll",
                                  "enrol",
                                  "sign up",
                                  "add payee",
                                  "add account",
                                  "add card",
                                  "paperless",
                                  "paper",
                                  "reset",
                                  "submit"};
    return words;
}

// A list of exceptions: an input with any type not named here, an empty or unfamiliar one
// included, is treated as a text field by isTextField.
const std::set<std::string>& nonTextInputTypes() {
    static const std::set<std::string> types{"submit", "button", "checkbox", "radio", "image", "reset", "file"};
    return types;
}

// Filters whole code points rather than UTF-16 units, so characters outside the basic plane
// survive intact. The cast is possible because Qt's uint and char32_t have the same width.
std::string withoutInvisibles(std::string_view text) {
    QList<uint> kept;
    for (const char32_t c : qText(text).toUcs4())
        if (!isInvisible(c)) kept.push_back(c);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size()).toStdString();
}

// Both sides are padded with spaces, which turns a substring search into a whole-word one: " buy
// now " contains " buy ", while " buyer " does not. The order of the phrases has no effect on the
// result.
bool matchesWords(const PhraseList& phrases, std::string_view text) {
    const QString haystack = prepared(text);
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](std::string_view phrase) { return haystack.contains(prepared(phrase)); });
}

bool isTextField(const AgentElement& e) {
    return (e.tag == "input" && !nonTextInputTypes().contains(e.type)) || e.tag == "textarea";
}

// A password type is enough whatever the tag. Otherwise the words count for inputs and text areas
// alone, so a link labelled "Security code help" is not taken for a field. The input's type is not
// consulted, so a submit input with such a label counts as well.
bool isSecretField(const AgentElement& e) {
    if (e.type == "password") return true;
    return (e.tag == "input" || e.tag == "textarea") && matchesWords(secretFieldWords(), hintAndLabel(e));
}

// Returns the reason a person has to take over this page, or none. The order ranks the reasons: a
// captcha first, then payment, then sign-in, and a code for whatever secret field is left.
std::optional<std::string> handOffReason(const AgentSnapshot& snapshot) {
    if (snapshot.captcha) return AgentGateText::captcha;
    std::vector<const AgentElement*> secret;
    for (const AgentElement& e : snapshot.elements)
        if (isSecretField(e)) secret.push_back(&e);
    if (secret.empty()) {
        // Covers sign-in pages that ask for the user name first and show the password on a later
        // page.
        for (const AgentElement& e : snapshot.elements)
            if (isTextField(e) && matchesWords(userNameWords(), hintAndLabel(e))) return AgentGateText::signIn;
        return std::nullopt;
    }
    // Every secret field is searched before the first is judged, so a page with a password
    // followed by a "cvv" field reports payment, not sign-in.
    for (const AgentElement* e : secret)
        if (matchesWords(paymentFieldWords(), hintAndLabel(*e))) return AgentGateText::payment;
    // The list is not empty at this point, so front() is valid. A first field with the hint
    // "one-time-code" and a type other than password falls through to the code reason.
    const AgentElement& first = *secret.front();
    if (first.type == "password" || matchesWords(passwordWords(), first.hint)) return AgentGateText::signIn;
    return AgentGateText::code;
}

// A narrower test than handOffReason: labels play no part, and the hint is searched as a plain
// substring, so "cc-" covers "cc-number" and "cc-csc" alike. A text field labelled "PIN" without
// such a hint leaves the page clear, though handOffReason would still name a reason for it.
bool pageIsClear(const AgentSnapshot& snapshot) {
    if (snapshot.captcha) return false;
    return std::none_of(snapshot.elements.begin(), snapshot.elements.end(), [](const AgentElement& e) {
        const QString hint = QString::fromStdString(e.hint).toLower();
        return e.type == "password" || hint.contains(QLatin1String("one-time-code")) ||
               hint.contains(QLatin1String("cc-"));
    });
}

// Hands over instead of refusing, because the person may want the press. The label is quoted
// without invisible characters, so direction overrides in it cannot rearrange the sentence around
// it. checkTyping uses the same message for drop-down choices.
AgentVerdict riskyClickMessage(const AgentElement& element) {
    return AgentVerdict::handOver("\u201C" + withoutInvisibles(element.label) +
                                  "\u201D could pay, order or change something. Automated steps only download: "
                                  "press it yourself if you mean to.");
}

AgentVerdict checkClick(const AgentAction& action, const AgentSnapshot& snapshot,
                        const std::set<std::string>& approvedHosts) {
    const AgentElement* e = element(snapshot, action.ref);
    if (!e) return AgentVerdict::refused(AgentGateText::noSuchElement);
    if (isSecretField(*e)) return AgentVerdict::refused(AgentGateText::secretField);
    if (matchesWords(consequentialWords(), e->label)) return riskyClickMessage(*e);
    if (e->href) {
        const QUrl link(QString::fromStdString(*e->href));
        const QUrl resolved = QUrl(QString::fromStdString(snapshot.url)).resolved(link);
        const QString scheme = resolved.scheme().toLower();
        const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
        if (resolved.isValid() && web && !AgentAllowList{approvedHosts}.allows(std::optional<QUrl>(resolved)))
            return AgentVerdict::refused(AgentGateText::leavesSites);
    }
    return AgentVerdict::allowed();
}

// A drop-down is accepted along with the text fields, since choosing an option arrives as typing.
AgentVerdict checkTyping(const AgentAction& action, const AgentSnapshot& snapshot) {
    const AgentElement* e = element(snapshot, action.ref);
    if (!e || !(isTextField(*e) || e->tag == "select")) return AgentVerdict::refused(AgentGateText::noSuchField);
    if (isSecretField(*e)) return AgentVerdict::refused(AgentGateText::secretField);
    // The limit counts code points, so an emoji stored as two UTF-16 units counts once: 200 pass
    // and 201 are refused. Text that is present but empty passes.
    if (!action.text || QString::fromStdString(*action.text).toUcs4().size() > 200)
        return AgentVerdict::refused(AgentGateText::nothingToType);
    // Choosing an option can act like pressing a button, so the chosen text is tested with the
    // label and hint: "Cancel plan" is handed over. Words typed into an ordinary text field are
    // not tested this way.
    if (e->tag == "select" && matchesWords(consequentialWords(), e->label + " " + e->hint + " " + *action.text))
        return riskyClickMessage(*e);
    return AgentVerdict::allowed();
}

AgentVerdict checkAgentAction(const AgentAction& action, const AgentSnapshot& snapshot,
                              const std::set<std::string>& approvedHosts) {
    // These two kinds end the automated steps and do not touch the page, so they are answered
    // before the page's address is tested. An agent on an unapproved page can still stop or ask
    // for help.
    if (action.kind == AgentActionKind::done) return AgentVerdict::allowed();
    if (action.kind == AgentActionKind::need_human) return AgentVerdict::handOver(AgentGateText::needsPerson);
    if (!AgentAllowList{approvedHosts}.allows(parsedAddress(snapshot.url)))
        return AgentVerdict::handOver(AgentGateText::offSitePage);
    switch (action.kind) {
    case AgentActionKind::navigate:
        return checkNavigation(action, approvedHosts);
    case AgentActionKind::type:
        return checkTyping(action, snapshot);
    case AgentActionKind::click:
    case AgentActionKind::download:
        return checkClick(action, snapshot, approvedHosts);
    // Scrolling and waiting arrive here. They carry no further check, since the page itself has
    // already passed the allow list.
    default:
        return AgentVerdict::allowed();
    }
}

// Reduces the agent's own text to one short line: the first that is not empty, trimmed and cut to
// 160 characters. "\n\nHello\nmore" gives "Hello". Nothing left to show gives none rather than an
// empty string.
std::optional<std::string> agentWords(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const QString clean = qText(withoutInvisibles(*text));
    QString line;
    for (const char32_t c : clean.toUcs4()) {
        // Line feed through carriage return, next line, and the Unicode line and paragraph
        // separators.
        const bool lineBreak = (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
        if (!lineBreak) {
            line += QString::fromUcs4(&c, 1);
            continue;
        }
        // Breaks before the first text are skipped; the first break after it ends the loop.
        if (!line.isEmpty()) break;
    }
    // Cut by code points, so a surrogate pair is never split at the limit.
    const QList<uint> first = line.trimmed().toUcs4().mid(0, 160);
    const QString words = QString::fromUcs4(reinterpret_cast<const char32_t*>(first.constData()), first.size());
    if (words.isEmpty()) return std::nullopt;
    return words.toStdString();
}

} // namespace qor
