/*
 * Judges each action an agent proposes on a web page: it may run, is refused, or goes to a person.
 * checkAgentAction settles the kinds that end the run, then requires an in-scope page, then sends
 * clicks, downloads and typing to checkClick and checkTyping. Those find the target in the
 * snapshot and test its words against fixed phrase lists through matchesWords. handOffReason and
 * pageIsClear judge a whole page instead of one action. Nothing is kept between calls except lists
 * and a pattern built on first use.
 */
#include "agent/AgentActionGate.h"

#include "base/Regex.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace qor {
namespace {

// Zero-width characters, direction marks, embeddings, overrides and isolates, and the byte order
// mark: they draw nothing themselves but would split or reorder a word.
bool isInvisible(UChar32 c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// Tests Unicode categories, not ASCII ranges, so accented and non-Latin letters count as parts of
// words. Underscore is neither letter nor number and therefore separates words.
bool isLetterOrNumber(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0; }

// Lower case, every run of what is neither letter nor number one space, one space at each end.
UText16 prepared(std::string_view text) {
    // Invisible characters must go before the loop, which would take them for separators: "pa",
    // U+200B, "y" becomes "pay" here, not "pa y".
    const UText16 lower = lowered(u16(withoutInvisibles(text)));
    // Starting with the space written and the flag set makes leading punctuation add nothing. "Pay
    // now!" becomes " pay now ", and text without letters or numbers becomes a single space.
    UText16 out(u' ');
    bool space = true;
    for (int32_t i = 0; i < lower.length(); i = lower.moveIndex32(i, 1)) {
        const UChar32 c = lower.char32At(i);
        if (isLetterOrNumber(c)) {
            out.append(c);
            space = false;
        } else if (!space) {
            out.append(u' ');
            space = true;
        }
    }
    if (!space) out.append(u' ');
    return out;
}

// Null when the action names no element or the snapshot lacks it; callers must check. The pointer
// refers into the snapshot's own elements, so it must not outlive them. If two elements share a
// ref, the first wins.
const AgentElement* element(const AgentSnapshot& snapshot, const std::optional<std::int64_t>& ref) {
    if (!ref) return nullptr;
    const auto found = std::find_if(snapshot.elements.begin(), snapshot.elements.end(),
                                    [&](const AgentElement& e) { return e.ref == *ref; });
    return found == snapshot.elements.end() ? nullptr : &*found;
}

// The space keeps the hint's last word from fusing with the label's first, which would defeat
// whole-word matching.
std::string hintAndLabel(const AgentElement& e) { return e.hint + " " + e.label; }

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
    // Reached only by a value outside the enumerators, which then reads as "done".
    return "done";
}

// Phrases match whole words, so "pin" catches "PIN:" but not "Shipping". Joined spellings such as
// "cardnumber" need their own entry, because matching never splits a word.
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

// Each entry is also in secretFieldWords. handOffReason consults this list only for fields already
// found secret, so a word added here alone would not make a field count.
const PhraseList& paymentFieldWords() {
    static const PhraseList words{"cvv",    "cvc",    "card number", "cardnumber",    "cc-number",
                                  "cc-csc", "cc-exp", "routing",     "account number"};
    return words;
}

const PhraseList& passwordWords() {
    static const PhraseList words{"password", "passwd", "passcode"};
    return words;
}

// Both spaced and joined forms are needed: "user_id" is matched as "user id", while "userId" is
// matched as "userid".
const PhraseList& userNameWords() {
    static const PhraseList words{"username", "user name", "user id",    "userid",
                                  "login id", "loginid",   "sign in id", "online id"};
    return words;
}

// Whole-word matching decides the reach: "pay" already covers "Pay now" but not "Payment history",
// and "order" catches "Order history" but not "Orders".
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

const PhraseList& bannerWords() {
    // Whole phrases only: an "accept" or "agree" alone may be a site's terms, left to the person
    // as something that could change something.
    static const PhraseList words{
        // Any language: the banner names what it asks about.
        "cookie", "cookies",
        // English
        "accept all", "allow all", "reject all", "decline all", "deny all", "refuse all", "only necessary",
        "necessary only", "only essential", "essential only", "strictly necessary", "manage preferences",
        // German
        "alle akzeptieren", "alles akzeptieren", "alle annehmen", "alle zulassen", "alle erlauben", "alle ablehnen",
        "alles ablehnen", "nur notwendige", "nur erforderliche", "nur essenzielle", "nur essentielle",
        "auswahl erlauben", "auswahl bestätigen", "auswahl speichern", "einverstanden", "zustimmen und weiter",
        "akzeptieren und schließen", "ablehnen und schließen",
        // French
        "tout accepter", "accepter tout", "tout refuser", "refuser tout", "continuer sans accepter",
        "accepter et fermer", "refuser et fermer", "j accepte", "uniquement nécessaires",
        // Spanish
        "aceptar todo", "aceptar todas", "rechazar todo", "rechazar todas", "solo necesarias", "aceptar y cerrar",
        "aceptar y continuar",
        // Italian
        "accetta tutto", "accetta tutti", "rifiuta tutto", "rifiuta tutti", "solo necessari", "accetta e chiudi",
        "continua senza accettare",
        // Dutch
        "alles accepteren", "alle accepteren", "alles toestaan", "alles weigeren", "alleen noodzakelijke",
        "akkoord en doorgaan",
        // Portuguese
        "aceitar todos", "aceitar tudo", "rejeitar todos", "rejeitar tudo", "apenas necessários", "aceitar e fechar",
        // Polish, Czech
        "zaakceptuj wszystkie", "akceptuj wszystkie", "odrzuć wszystkie", "przyjmout vše", "odmítnout vše",
        // Swedish, Danish, Norwegian, Finnish
        "godkänn alla", "acceptera alla", "tillåt alla", "avvisa alla", "endast nödvändiga", "accepter alle",
        "tillad alle", "afvis alle", "kun nødvendige", "godta alle", "aksepter alle", "avvis alle", "hyväksy kaikki",
        "hylkää kaikki", "vain välttämättömät"};
    return words;
}

// The visible label is tried first, then the selector text. Most marks may sit anywhere in the
// selector, but the short "cmp" must stand apart: "#cmp-box" matches, "cmpare" does not.
bool isBannerControl(std::string_view label, std::string_view css) {
    if (matchesWords(bannerWords(), label)) return true;
    // The ids that cookie banners' frameworks and sites give their banner and its buttons.
    static const Regex marks(
        "cookie|consent|gdpr|onetrust|didomi|usercentrics|cookiebot|trustarc|(^|[-_#. ])cmp([-_ .>]|$)",
        UREGEX_CASE_INSENSITIVE);
    return marks.contains(css);
}

// Lists the exceptions, so an input whose type is missing or unknown counts as a text field, as
// browsers treat it. The comparison is exact and expects lower case.
const std::set<std::string>& nonTextInputTypes() {
    static const std::set<std::string> types{"submit", "button", "checkbox", "radio", "image", "reset", "file"};
    return types;
}

// Walks by code point, not UTF-16 unit, so characters stored as surrogate pairs are copied whole.
std::string withoutInvisibles(std::string_view text) {
    const UText16 all = u16(text);
    UText16 kept;
    for (int32_t i = 0; i < all.length(); i = all.moveIndex32(i, 1))
        if (const UChar32 c = all.char32At(i); !isInvisible(c)) kept.append(c);
    return utf8(kept);
}

// Both sides go through prepared, and the space at each end enforces whole words: "Shipping PIN:"
// becomes " shipping pin ", where " pin " is found at index 9. A phrase must hold a letter or
// number; otherwise it becomes a single space and matches any text.
bool matchesWords(const PhraseList& phrases, std::string_view text) {
    const UText16 haystack = prepared(text);
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](std::string_view phrase) { return haystack.indexOf(prepared(phrase)) >= 0; });
}

// A select is not a text field here; checkTyping admits it separately.
bool isTextField(const AgentElement& e) {
    return (e.tag == "input" && !nonTextInputTypes().contains(e.type)) || e.tag == "textarea";
}

// Type "password" is enough whatever the tag or wording. Words count only on inputs and textareas,
// so a link reading "Forgot password" is not a secret field.
bool isSecretField(const AgentElement& e) {
    if (e.type == "password") return true;
    return (e.tag == "input" || e.tag == "textarea") && matchesWords(secretFieldWords(), hintAndLabel(e));
}

// Gives the reason a person must take over, or nothing if the page needs none. The order of tests
// sets which reason wins: captcha, then payment, then sign-in or code.
std::optional<std::string> handOffReason(const AgentSnapshot& snapshot) {
    if (snapshot.captcha) return AgentGateText::captcha;
    std::vector<const AgentElement*> secret;
    for (const AgentElement& e : snapshot.elements)
        if (isSecretField(e)) secret.push_back(&e);
    // User name fields matter only without any secret field; this catches sign-in pages that ask
    // for the name first. It also guarantees that front() below has an element.
    if (secret.empty()) {
        for (const AgentElement& e : snapshot.elements)
            if (isTextField(e) && matchesWords(userNameWords(), hintAndLabel(e))) return AgentGateText::signIn;
        return std::nullopt;
    }
    // Looks at every secret field before the first one is judged, so a page with a password and a
    // CVV field reports payment, not sign-in.
    for (const AgentElement* e : secret)
        if (matchesWords(paymentFieldWords(), hintAndLabel(*e))) return AgentGateText::payment;
    const AgentElement& first = *secret.front();
    if (first.type == "password" || matchesWords(passwordWords(), first.hint)) return AgentGateText::signIn;
    return AgentGateText::code;
}

// A narrower test than handOffReason: it ignores labels and phrase lists, so a field merely
// labelled "PIN" leaves the page clear.
bool pageIsClear(const AgentSnapshot& snapshot) {
    if (snapshot.captcha) return false;
    return std::none_of(snapshot.elements.begin(), snapshot.elements.end(), [](const AgentElement& e) {
        // Searches the raw hint, since prepared would turn hyphens into spaces. The prefix "cc-"
        // covers "cc-number", "cc-exp" and the like.
        const std::string hint = lowered(e.hint);
        return e.type == "password" || hint.find("one-time-code") != std::string::npos ||
               hint.find("cc-") != std::string::npos;
    });
}

// Hands over instead of refusing, because the person may well want the action. Stripping invisible
// characters keeps direction overrides in a label from reordering the message around it.
AgentVerdict riskyClickMessage(const AgentElement& element) {
    return AgentVerdict::handOver("\u201C" + withoutInvisibles(element.label) +
                                  "\u201D could pay, order or change something. Automated steps only download: "
                                  "press it yourself if you mean to.");
}

AgentVerdict checkClick(const AgentAction& action, const AgentSnapshot& snapshot, const AgentSites& sites) {
    const AgentElement* e = element(snapshot, action.ref);
    if (!e) return AgentVerdict::refused(AgentGateText::noSuchElement);
    // Comes before the word test, so an input labelled "Change PIN" is refused outright and not
    // offered to the person as a risky click.
    if (isSecretField(*e)) return AgentVerdict::refused(AgentGateText::secretField);
    if (matchesWords(consequentialWords(), e->label)) return riskyClickMessage(*e);
    // Applies only to elements with a link target. The page's own address is passed along with it
    // to judge whether the link leaves.
    if (e->href && sites.linkLeaves(snapshot.url, *e->href)) return AgentVerdict::refused(AgentGateText::leavesSites);
    return AgentVerdict::allowed();
}

AgentVerdict checkTyping(const AgentAction& action, const AgentSnapshot& snapshot) {
    const AgentElement* e = element(snapshot, action.ref);
    if (!e || !(isTextField(*e) || e->tag == "select")) return AgentVerdict::refused(AgentGateText::noSuchField);
    if (isSecretField(*e)) return AgentVerdict::refused(AgentGateText::secretField);
    // Missing text is refused before it is dereferenced, here and below. The limit counts code
    // points, so an emoji outside the basic plane costs one; exactly 200 still passes.
    if (!action.text || u16(*action.text).countChar32() > 200)
        return AgentVerdict::refused(AgentGateText::nothingToType);
    // Picking an option can act like a click, so the chosen text is tested with the label and
    // hint: "Close account" is handed over. Text fields skip this, so "order" can be typed into a
    // search box.
    if (e->tag == "select" && matchesWords(consequentialWords(), e->label + " " + e->hint + " " + *action.text))
        return riskyClickMessage(*e);
    return AgentVerdict::allowed();
}

AgentVerdict checkAgentAction(const AgentAction& action, const AgentSnapshot& snapshot, const AgentSites& sites) {
    // Finishing and asking for help are settled before the page check, so the agent can stop on
    // any page.
    if (action.kind == AgentActionKind::done) return AgentVerdict::allowed();
    if (action.kind == AgentActionKind::need_human) return AgentVerdict::handOver(AgentGateText::needsPerson);
    if (!sites.holdsPage(snapshot.url)) return AgentVerdict::handOver(AgentGateText::offSitePage);
    switch (action.kind) {
    case AgentActionKind::navigate:
        if (!action.address || !sites.holdsAddress(*action.address))
            return AgentVerdict::refused(AgentGateText::offSiteAddress);
        return AgentVerdict::allowed();
    case AgentActionKind::type:
        return checkTyping(action, snapshot);
    // A download is triggered through an element too, so it passes the same tests as a click.
    case AgentActionKind::click:
    case AgentActionKind::download:
        return checkClick(action, snapshot, sites);
    // Scrolling and waiting end here, having passed the page check. A new kind would also be
    // allowed unless it gets its own case above.
    default:
        return AgentVerdict::allowed();
    }
}

// Reduces the agent's free text to one short line: "\n\nHello\nmore" gives "Hello". Nothing is
// returned when no visible words remain.
std::optional<std::string> agentWords(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const UText16 clean = u16(withoutInvisibles(*text));
    UText16 line;
    for (int32_t i = 0; i < clean.length(); i = clean.moveIndex32(i, 1)) {
        const UChar32 c = clean.char32At(i);
        // Covers line feed, vertical tab, form feed, carriage return, next line, and the Unicode
        // line and paragraph separators.
        const bool lineBreak = (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
        if (!lineBreak) {
            line.append(c);
            continue;
        }
        // Breaks before any content are skipped; the first one after content ends the line.
        if (!line.isEmpty()) break;
    }
    const UText16 whole = trimmed(line);
    // Trimming came first, so leading spaces do not use up the limit. moveIndex32 counts 160 code
    // points and stops at the end of shorter text, so the cut never splits a surrogate pair.
    const UText16 words = slice(whole, 0, whole.moveIndex32(0, 160));
    if (words.isEmpty()) return std::nullopt;
    return utf8(words);
}

} // namespace qor
