/*
 * Turns requests and replies into JSON text and back, and applies the protocol's version and
 * length limits. A message is an object with one case key, such as "list", whose value is an
 * object with that case's members. encodeTagged picks the key by the variant's index; decodeTagged
 * finds the key and uses its position to choose the alternative to read. Both directions take the
 * members from the same field lists, so what is written and what is read stay in step. Text
 * lengths are counted with ICU in user-perceived characters, not bytes.
 */
#include "QorLink/link/LinkMessages.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace qor {
namespace {

// Serves both when no case key is found and when there is more than one.
constexpr std::string_view wrongKeyCount = "Invalid number of keys found, expected one.";

// Indexed by the value of Refusal::Reason, so the order must follow the enum exactly: rawText
// looks up by index and reasonNamed turns an index back into a reason. A new reason needs its text
// at the same place.
constexpr std::array<std::string_view, 11> reasonTexts = {
    "updateMac",     "updatePhone", "notPaired", "codeExpired", "notAllowed", "locked",
    "needsVaultKey", "notFound",    "tooLarge",  "busy",        "failed",
};

// In the order of the variants' alternatives.
constexpr std::array<std::string_view, 8> requestKeys = {"hello", "pair", "list",   "document",
                                                         "send",  "sent", "unpair", "ask"};
// The position is what ties a key to its type: index 2 is "list" in a request and "rows" in a
// reply. An alternative added in the middle of a variant needs its key in the middle here.
constexpr std::array<std::string_view, 9> replyKeys = {"welcome", "paired", "rows", "document", "received",
                                                       "sent",    "answer", "done", "refused"};

// The value of one hex digit in either case, or -1, which LinkUUID::parse tests for.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every record and payload from one list of its members, for writing and reading alike.
constexpr auto turnFields = [](auto& v, auto field) {
    field("question", v.question);
    field("answer", v.answer);
};
// The strings are the names on the wire. A member can be renamed freely in C++, but changing its
// string breaks the exchange with a peer that still uses the old one.
constexpr auto rowFields = [](auto& v, auto field) {
    field("id", v.id);
    field("title", v.title);
    field("issuer", v.issuer);
    field("date", v.date);
    field("addedAt", v.addedAt);
    field("totalCents", v.totalCents);
    field("currency", v.currency);
    field("pages", v.pages);
    field("waiting", v.waiting);
};
constexpr auto factFields = [](auto& v, auto field) {
    field("label", v.label);
    field("value", v.value);
};
constexpr auto documentFields = [](auto& v, auto field) {
    field("row", v.row);
    field("type", v.type);
    field("summary", v.summary);
    field("facts", v.facts);
    field("text", v.text);
    field("fileName", v.fileName);
};
constexpr auto sentItemFields = [](auto& v, auto field) {
    field("id", v.id);
    field("receivedAt", v.receivedAt);
    field("row", v.row);
    field("waitingReason", v.waitingReason);
};
constexpr auto sourceFields = [](auto& v, auto field) {
    field("number", v.number);
    field("row", v.row);
};
constexpr auto answerFields = [](auto& v, auto field) {
    field("text", v.text);
    field("sources", v.sources);
};
constexpr auto welcomeFields = [](auto& v, auto field) {
    field("version", v.version);
    field("macName", v.macName);
    field("libraryOpen", v.libraryOpen);
};

// Chooses the members by the payload's type at compile time; const and reference are stripped
// first because writing passes a const payload. "_0" is the key for a case that carries a single
// unnamed value, so a reply with rows has the form {"rows":{"_0":[...]}}. A new case with members
// needs a branch here, or its members are neither written nor read.
constexpr auto payloadFields = [](auto& v, auto field) {
    using T = std::remove_cvref_t<decltype(v)>;
    if constexpr (std::is_same_v<T, LinkRequest::Hello>) {
        field("version", v.version);
        field("phoneName", v.phoneName);
        field("vaultSecret", v.vaultSecret);
    } else if constexpr (std::is_same_v<T, LinkRequest::Pair>) {
        field("token", v.token);
        field("phoneName", v.phoneName);
    } else if constexpr (std::is_same_v<T, LinkRequest::List>) {
        field("query", v.query);
    } else if constexpr (std::is_same_v<T, LinkRequest::Document>) {
        field("id", v.id);
    } else if constexpr (std::is_same_v<T, LinkRequest::Send>) {
        field("id", v.id);
        field("pages", v.pages);
        field("scannedAt", v.scannedAt);
    } else if constexpr (std::is_same_v<T, LinkRequest::Ask>) {
        field("question", v.question);
        field("history", v.history);
    } else if constexpr (std::is_same_v<T, LinkReply::Welcome>) {
        field("_0", v.welcome);
    } else if constexpr (std::is_same_v<T, LinkReply::Paired>) {
        field("vaultSecret", v.vaultSecret);
        field("sealKey", v.sealKey);
        field("macName", v.macName);
    } else if constexpr (std::is_same_v<T, LinkReply::Rows>) {
        field("_0", v.rows);
    } else if constexpr (std::is_same_v<T, LinkReply::Document>) {
        field("_0", v.document);
    } else if constexpr (std::is_same_v<T, LinkReply::Received>) {
        field("known", v.known);
    } else if constexpr (std::is_same_v<T, LinkReply::Sent>) {
        field("_0", v.items);
    } else if constexpr (std::is_same_v<T, LinkReply::Answer>) {
        field("_0", v.answer);
    } else if constexpr (std::is_same_v<T, LinkReply::Refused>) {
        field("_0", v.refusal);
    }
    // The other cases carry nothing: their object is not looked into.
};

// A phone's request nests a few levels and holds a few dozen values, and the peer that sends it may
// not be paired yet.
constexpr int maxRequestDepth = 32;
constexpr std::size_t maxRequestValues = 65'536;

// Turns the JSON library's exceptions into DecodingError, so callers meet one kind of failure for
// bad syntax and for bad content.
Json parseJson(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        throw DecodingError(error.what());
    }
}

// Wraps the payload in an object under its case key: a List whose query is "tax" becomes
// {"list":{"query":"tax"}}.
template <class Message, std::size_t N>
std::string encodeTagged(const Message& message, const std::array<std::string_view, N>& keys) {
    Json top = Json::object();
    std::visit(
        [&](const auto& payload) {
            top[std::string(keys[message.value.index()])] = writeFields(payload, payloadFields);
        },
        message.value);
    // Compact output with non-ASCII text left as UTF-8. Invalid UTF-8, in a document's text for
    // example, is replaced by U+FFFD; the default handler would throw and the message could not be
    // sent.
    return top.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The alternative at a runtime index, read from its payload object.
template <class Variant, std::size_t I = 0>
Variant readAlternative(std::size_t index, const Json& payload, const std::string& path) {
    if constexpr (I < std::variant_size_v<Variant>) {
        if (index != I) return readAlternative<Variant, I + 1>(index, payload, path);
        using T = std::variant_alternative_t<I, Variant>;
        // Constructs by position rather than by type, matching how the key was found.
        return Variant(std::in_place_index<I>, readFields<T>(payload, path, payloadFields));
    } else {
        // Ends the recursion past the last alternative. decodeTagged passes the position of a key
        // it found, and there is one key for each alternative.
        throw DecodingError(wrongKeyCount);
    }
}

// Of the top-level keys only the case keys of the expected type count: exactly one must be there.
template <class Message, std::size_t N>
Message decodeTagged(std::string_view text, const std::array<std::string_view, N>& keys) {
    const Json json = parseJson(text);
    if (!json.is_object()) throw DecodingError("expected an object");
    std::optional<std::size_t> found;
    const Json* payload = nullptr;
    // Unknown keys beside the case key are passed over, so {"list":{"query":""},"extra":1} is
    // still a list. Two case keys, such as "list" and "sent", are an error because neither can be
    // preferred.
    for (auto member = json.begin(); member != json.end(); ++member) {
        for (std::size_t i = 0; i < N; ++i) {
            if (member.key() != keys[i]) continue;
            if (found) throw DecodingError(wrongKeyCount);
            found = i;
            // Points into json, which therefore has to stay alive and unchanged until the payload
            // has been read.
            payload = &member.value();
        }
    }
    if (!found) throw DecodingError(wrongKeyCount);
    // The case key starts the path that errors report, so a failure names the place in the
    // message.
    const std::string path(keys[*found]);
    if (!payload->is_object()) json_detail::fail(path, "expected an object");
    return Message{readAlternative<typename Message::Value>(*found, *payload, path)};
}

// The text as a list of user-perceived characters' byte offsets, with the end at the back.
std::vector<std::int32_t> characterBoundaries(const icu::UnicodeString& text) {
    // The offsets count the UTF-16 units of the UnicodeString and start at 0. An "e", a combining
    // accent and an "x" give 0, 2, 3: two characters, the first of them two units long. Empty text
    // gives the single offset 0.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::vector<std::int32_t> boundaries;
    // Without an ICU iterator each UTF-16 unit counts as a character, so the limits still apply,
    // though more strictly for text with combined characters.
    if (U_FAILURE(status)) {
        for (std::int32_t i = 0; i <= text.length(); ++i) boundaries.push_back(i);
        return boundaries;
    }
    iterator->setText(text);
    for (std::int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next()) {
        boundaries.push_back(at);
    }
    return boundaries;
}

std::size_t characterCount(const std::string& text) {
    const auto boundaries = characterBoundaries(icu::UnicodeString::fromUTF8(text));
    // n characters have n + 1 boundaries, so "abc" with 0, 1, 2, 3 counts 3.
    return boundaries.empty() ? 0 : boundaries.size() - 1;
}

std::string firstCharacters(const std::string& text, std::size_t count) {
    const auto unicode = icu::UnicodeString::fromUTF8(text);
    const auto boundaries = characterBoundaries(unicode);
    // At most count + 1 boundaries means at most count characters, and the text is returned as it
    // came. With a count of 1500, a text of 1501 characters has 1502 boundaries and is cut at
    // boundaries[1500].
    if (boundaries.size() <= count + 1) return text;
    std::string cut;
    unicode.tempSubString(0, boundaries[count]).toUTF8String(cut);
    return cut;
}

// Moves both ends inward by whole code points, so a surrogate pair is not split. Text made up of
// white space alone ends with start equal to end and gives an empty string.
std::string trimmedWhiteSpace(const std::string& text) {
    const auto unicode = icu::UnicodeString::fromUTF8(text);
    std::int32_t start = 0;
    std::int32_t end = unicode.length();
    while (start < end && u_isUWhiteSpace(unicode.char32At(start))) start = unicode.moveIndex32(start, 1);
    while (end > start) {
        // end lies just past the last character kept, so the one to test is the code point before
        // it.
        const std::int32_t before = unicode.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(unicode.char32At(before))) break;
        end = before;
    }
    std::string trimmed;
    unicode.tempSubString(start, end - start).toUTF8String(trimmed);
    return trimmed;
}

} // namespace

std::optional<LinkUUID> LinkUUID::parse(std::string_view text) {
    // Checking the length first keeps text[i + 1] below within the text: the last pair starts at
    // 34.
    if (text.size() != 36) return std::nullopt;
    LinkUUID uuid;
    std::size_t out = 0;
    for (std::size_t i = 0; i < 36;) {
        // The groups between the hyphens have 8, 4, 4, 4 and 12 digits, all even, so a pair never
        // straddles a hyphen and the 32 digits fill the 16 bytes exactly.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        uuid.bytes[out++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return uuid;
}

std::string LinkUUID::text() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A hyphen before bytes 4, 6, 8 and 10 lands at text positions 8, 13, 18 and 23, where
        // parse expects it.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0xF]);
    }
    return text;
}

std::string_view Refusal::rawText(Reason reason) { return reasonTexts[static_cast<std::size_t>(reason)]; }

// The match is exact, including case; a text that is not in the table gives none.
std::optional<Refusal::Reason> Refusal::reasonNamed(std::string_view rawText) {
    for (std::size_t i = 0; i < reasonTexts.size(); ++i) {
        if (reasonTexts[i] == rawText) return static_cast<Reason>(i);
    }
    return std::nullopt;
}

// The pointer leads into this reply, so it is valid only while the reply lives and its value is
// not replaced.
const Refusal* LinkReply::refusal() const {
    const auto* refused = std::get_if<Refused>(&value);
    return refused ? &refused->refusal : nullptr;
}

Json JsonCoding<LinkDate>::write(const LinkDate& value) { return json_detail::writeReal(value.secondsSince1970); }

LinkDate JsonCoding<LinkDate>::read(const Json& json, const std::string& path) {
    // Whole numbers are accepted as well as fractions: 1700000000 reads as 1700000000.0. A number
    // in quotes is refused.
    if (!json.is_number()) json_detail::fail(path, "expected a number of seconds");
    return LinkDate{json.get<double>()};
}

LinkUUID JsonCoding<LinkUUID>::read(const Json& json, const std::string& path) {
    if (!json.is_string()) json_detail::fail(path, "expected a UUID string");
    const auto uuid = LinkUUID::parse(json.get_ref<const std::string&>());
    if (!uuid) json_detail::fail(path, "not a UUID");
    return *uuid;
}

Json JsonCoding<Refusal>::write(const Refusal& value) {
    return JsonObjectWriter().add("reason", std::string(Refusal::rawText(value.reason))).add("text", value.text).take();
}

// Written by hand because the reason travels as text and has to be looked up. An unknown reason
// fails the whole message instead of falling back to Reason::failed, so both ends must know a new
// reason before it is sent.
Refusal JsonCoding<Refusal>::read(const Json& json, const std::string& path) {
    const JsonObjectReader reader(json, path);
    std::string raw;
    Refusal refusal;
    reader.get("reason", raw);
    const auto reason = Refusal::reasonNamed(raw);
    if (!reason) json_detail::fail(json_detail::memberPath(path, "reason"), "\"" + raw + "\" is no refusal reason");
    refusal.reason = *reason;
    reader.get("text", refusal.text);
    return refusal;
}

// Defines write and read of one record from the same field list. A new record needs its list, a
// line below and a declaration in the header.
#define QOR_LINK_RECORD_CODING(Type, fields)                                                                           \
    Json JsonCoding<Type>::write(const Type& value) { return writeFields(value, fields); }                             \
    Type JsonCoding<Type>::read(const Json& json, const std::string& path) {                                           \
        return readFields<Type>(json, path, fields);                                                                   \
    }

QOR_LINK_RECORD_CODING(LinkTurn, turnFields)
QOR_LINK_RECORD_CODING(LinkRow, rowFields)
QOR_LINK_RECORD_CODING(LinkFact, factFields)
QOR_LINK_RECORD_CODING(LinkDocument, documentFields)
QOR_LINK_RECORD_CODING(LinkSentItem, sentItemFields)
QOR_LINK_RECORD_CODING(LinkSource, sourceFields)
QOR_LINK_RECORD_CODING(LinkAnswer, answerFields)
QOR_LINK_RECORD_CODING(LinkWelcome, welcomeFields)

#undef QOR_LINK_RECORD_CODING

std::string encodeLinkRequest(const LinkRequest& request) { return encodeTagged(request, requestKeys); }
std::string encodeLinkReply(const LinkReply& reply) { return encodeTagged(reply, replyKeys); }
LinkRequest decodeLinkRequest(std::string_view json) {
    // Checks nesting and the number of values on the raw text, before parseJson builds a tree from
    // it. Replies are decoded without this check.
    if (const auto problem = jsonShapeProblem(json, maxRequestDepth, maxRequestValues))
        throw DecodingError("a request " + *problem);
    return decodeTagged<LinkRequest>(json, requestKeys);
}
LinkReply decodeLinkReply(std::string_view json) { return decodeTagged<LinkReply>(json, replyKeys); }

// The side with the lower version is the one told to update: with current at 2, a phone at 1 gets
// updatePhone, one at 3 gets updateMac and one at 2 gets none.
std::optional<Refusal::Reason> versionRefusal(std::int64_t phoneVersion) {
    if (phoneVersion < LinkVersion::current) return Refusal::Reason::updatePhone;
    if (phoneVersion > LinkVersion::current) return Refusal::Reason::updateMac;
    return std::nullopt;
}

std::optional<LinkRequest::Ask> limitedAsk(const LinkRequest::Ask& ask) {
    LinkRequest::Ask limited;
    limited.question = trimmedWhiteSpace(ask.question);
    // Counted after trimming, so surrounding white space doesn't use up the limit. Exactly
    // maxQuestion characters still pass; a longer question is turned down, not cut, since a cut
    // could change what is asked.
    if (characterCount(limited.question) > LinkTurn::maxQuestion) return std::nullopt;
    // The sizes are unsigned, so subtracting without the comparison would wrap to a huge number
    // for a short history. With 11 turns and a limit of 8, 3 are skipped and turns 3 to 10 are
    // kept in their order.
    const std::size_t skipped =
        ask.history.size() > LinkTurn::maxHistory ? ask.history.size() - LinkTurn::maxHistory : 0;
    for (std::size_t i = skipped; i < ask.history.size(); ++i) {
        // Earlier turns are shortened where the current question would be turned down, so a long
        // past answer doesn't block a new question.
        limited.history.push_back(LinkTurn{firstCharacters(ask.history[i].question, LinkTurn::maxQuestion),
                                           firstCharacters(ask.history[i].answer, LinkTurn::maxAnswer)});
    }
    return limited;
}

} // namespace qor
