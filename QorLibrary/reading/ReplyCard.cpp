/*
 * Decodes a model's reply and carries it field by field into a card, keeping a name, currency or
 * category only when it passes a check against a known list. card() and more() take complete text
 * and let a decoding error through. The two functions for cut replies hand them to
 * longestReadable, which treats that error as unreadable text. For a card there is one further
 * attempt, built from the members that were finished. Receipt items go through ReceiptItems, the
 * other lists and the statement block through CardLines.
 */
#include "reading/ReplyCard.h"

#include "reading/CardPrompt.h"
#include "reading/ReceiptItems.h"
#include "base/DocumentKind.h"
#include "base/HomeCurrency.h"
#include "base/ModelText.h"
#include "base/Regex.h"
#include "reading/JsonCutPoints.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace qor::ReplyCard {

using CardLines::activity;
using CardLines::cents;
using CardLines::holdings;
using CardLines::More;
using CardLines::payments;
using CardLines::statement;
using CardLines::transactions;
using CardLines::trimmedText;
using CardPrompt::cardDay;
using CardPrompt::categoryNames;
using CardPrompt::decodeMore;
using CardPrompt::decodeReply;
using CardPrompt::expiryKindNames;
using CardPrompt::placeholderNames;
using CardPrompt::Reply;
using CardPrompt::ReplyDecodingError;
using CardPrompt::ReplyMore;
using ReceiptItems::items;

namespace {

bool isIn(const std::string& text, const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), text) != names.end();
}

std::string nameOrEmpty(const std::string& written) {
    std::string out = utf8(trimmed(u16(written)));
    return isIn(lowered(out), placeholderNames) ? std::string() : out;
}

// Small letters are raised before the lookup, so "usd" is looked up as "USD". A code that is not
// known gives none, not the text as written.
std::optional<std::string> knownCurrency(const std::optional<std::string>& written) {
    if (!written) return std::nullopt;
    std::string code(trimSpacesAndTabs(*written));
    std::transform(code.begin(), code.end(), code.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    if (!HomeCurrency::knownCodes().count(code)) return std::nullopt;
    return code;
}

// Blank tags are skipped before the count, so they use up none of the eight places. Repeated tags
// are kept.
std::vector<std::string> cardTags(const std::optional<std::vector<std::string>>& written) {
    std::vector<std::string> out;
    if (!written) return out;
    for (const auto& tag : *written) {
        std::string clean = utf8(trimmed(lowered(u16(tag))));
        if (clean.empty()) continue;
        out.push_back(std::move(clean));
        if (out.size() == 8) break;
    }
    return out;
}

std::optional<Cents> centsOf(const std::optional<double>& amount) {
    if (!amount) return std::nullopt;
    return cents(*amount);
}

// A receipt without a date of its own takes the one day its purchases share.
std::optional<CardDay> receiptDate(const std::vector<CardTransaction>& lines) {
    std::set<CardDay> days;
    for (const auto& line : lines)
        if (line.date) days.insert(*line.date);
    // The set merges equal days and undated lines are left out: three purchases on one day give
    // that day, while two different days or no day at all give none.
    if (days.size() != 1) return std::nullopt;
    return *days.begin();
}

// Returns a reference into the optional or to one shared empty list, so the reply must outlive its
// use; card() and more() hold it in a local.
template <class T>
const std::vector<T>& orEmpty(const std::optional<std::vector<T>>& list) {
    static const std::vector<T> none;
    return list ? *list : none;
}

} // namespace

DocumentCard card(std::string_view text) {
    const Reply reply = decodeReply(text);
    DocumentCard c;
    c.type = DocumentKind::namedOrOther(reply.documentType);
    c.date = cardDay(reply.date);
    c.totalCents = centsOf(reply.totalAmount);
    c.issuer = nameOrEmpty(reply.issuer);
    c.title = nameOrEmpty(reply.title);
    c.summary = utf8(trimmed(u16(reply.summary)));
    c.keyNumbers = reply.keyNumbers;
    c.transactions = transactions(orEmpty(reply.transactions));
    const Cents taxAndTip = centsOf(reply.tax).value_or(0) + centsOf(reply.tip).value_or(0);
    // The items are checked against the total together with tax and tip, so c.totalCents has to be
    // set before this.
    c.items = items(orEmpty(reply.items), c.totalCents, taxAndTip);
    c.payments = payments(orEmpty(reply.payments));
    c.dueDate = cardDay(reply.dueDate);
    c.time = trimmedText(reply.time);
    c.location = trimmedText(reply.location);
    c.reference = trimmedText(reply.reference);
    c.subtotalCents = centsOf(reply.subtotal);
    c.taxCents = centsOf(reply.tax);
    c.tipCents = centsOf(reply.tip);
    c.author = trimmedText(reply.author);
    c.recipient = trimmedText(reply.recipient);
    if (reply.category && isIn(*reply.category, categoryNames())) c.category = reply.category;
    c.currency = knownCurrency(reply.currency);
    c.tags = cardTags(reply.tags);
    c.expiresAt = cardDay(reply.expiresAt);
    if (c.expiresAt && reply.expiresKind && isIn(*reply.expiresKind, expiryKindNames()))
        c.expiresKind = reply.expiresKind;
    // Needs c.transactions filled, and has to come before the startsAt check below, which compares
    // with the final date.
    if (!c.date && c.type == DocumentKind::receipt) c.date = receiptDate(c.transactions);
    c.startsAt = cardDay(reply.startsAt);
    if (c.startsAt && c.startsAt == c.date) c.startsAt.reset();
    if (reply.statement) c.statement = statement(*reply.statement);
    c.holdings = holdings(orEmpty(reply.holdings));
    c.activity = activity(orEmpty(reply.activity));
    return c;
}

More more(std::string_view text) {
    const ReplyMore reply = decodeMore(text);
    return {transactions(orEmpty(reply.transactions)), holdings(orEmpty(reply.holdings)),
            activity(orEmpty(reply.activity))};
}

namespace {

// A reply that began to repeat inside one member, where no shorter text reads: the members written
// before it, with the key numbers and summary a card needs left empty. The member being written is
// dropped whole, since that is where the model lost its way; a card with no type, issuer or title
// is not kept.
std::optional<DocumentCard> cardFromFinishedMembers(std::string_view reply) {
    const std::vector<std::size_t> ends = jsonMemberEnds(reply);
    // Longest cut first. parse is told not to throw, so a cut that gives no valid JSON comes back
    // as a non-object and the next shorter one is tried.
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
        nlohmann::json members = nlohmann::json::parse(closedText(reply, {*end, "}"}), nullptr, false);
        if (!members.is_object()) continue;
        // Both spellings of the key are looked for, so a list the model did write is not joined by
        // an empty one.
        if (!members.contains("key_numbers") && !members.contains("keyNumbers"))
            members["key_numbers"] = nlohmann::json::array();
        if (!members.contains("summary")) members["summary"] = "";
        try {
            return card(members.dump());
        } catch (const ReplyDecodingError&) {
            // The first cut that parses as an object decides: shorter ones hold fewer members and
            // are not tried after a decoding failure.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

// The finished members come second because they lose the whole member being written, while a
// closed prefix can keep the entries of a list that were complete.
std::optional<DocumentCard> cardFromCutReply(std::string_view reply) {
    if (auto kept = longestReadable<ReplyDecodingError>(reply, [](std::string_view text) { return card(text); }))
        return kept;
    return cardFromFinishedMembers(reply);
}

std::optional<More> moreFromCutReply(std::string_view reply) {
    return longestReadable<ReplyDecodingError>(reply, [](std::string_view text) { return more(text); });
}

} // namespace qor::ReplyCard
