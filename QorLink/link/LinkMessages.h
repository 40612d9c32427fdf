#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "services/JsonCoding.h"

// What a phone and the computer say to each other: the phone sends a LinkRequest and gets exactly
// one LinkReply. Each message is the JSON part of one frame; bulk bytes travel in the frame's body.
namespace qor {

struct LinkVersion {
    static constexpr std::int64_t current = 2;
};

// Seconds since 1970-01-01T00:00:00Z, a fraction allowed.
struct LinkDate {
    double secondsSince1970 = 0;
    bool operator==(const LinkDate&) const = default;
};

// Written in upper case with hyphens, read in either case.
struct LinkUUID {
    std::array<std::uint8_t, 16> bytes{};
    static std::optional<LinkUUID> parse(std::string_view text);
    std::string text() const;
    bool operator==(const LinkUUID&) const = default;
};

struct LinkTurn {
    static constexpr std::size_t maxQuestion = 2000;
    static constexpr std::size_t maxAnswer = 1500;
    static constexpr std::size_t maxHistory = 8;

    std::string question;
    std::string answer;
    bool operator==(const LinkTurn&) const = default;
};

struct LinkRow {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> issuer;
    std::optional<std::string> date;
    LinkDate addedAt;
    std::optional<std::int64_t> totalCents;
    std::optional<std::string> currency;
    std::optional<std::int64_t> pages;
    bool waiting = false;
    bool operator==(const LinkRow&) const = default;
};

struct LinkFact {
    std::string label;
    std::string value;
    bool operator==(const LinkFact&) const = default;
};

struct LinkDocument {
    LinkRow row;
    std::optional<std::string> type;
    std::optional<std::string> summary;
    std::vector<LinkFact> facts;
    std::optional<std::string> text;
    std::string fileName;
    bool operator==(const LinkDocument&) const = default;
};

struct LinkSentItem {
    LinkUUID id;
    LinkDate receivedAt;
    std::optional<LinkRow> row;
    std::optional<std::string> waitingReason;
    bool operator==(const LinkSentItem&) const = default;
};

struct LinkSource {
    std::int64_t number = 0;
    LinkRow row;
    bool operator==(const LinkSource&) const = default;
};

struct LinkAnswer {
    std::string text;
    std::vector<LinkSource> sources;
    bool operator==(const LinkAnswer&) const = default;
};

struct LinkWelcome {
    std::int64_t version = LinkVersion::current;
    std::string macName;
    bool libraryOpen = false;
    bool operator==(const LinkWelcome&) const = default;
};

// A refusal is also what a request handler throws to refuse; the reply then carries it unchanged.
struct Refusal {
    enum class Reason {
        updateMac,
        updatePhone,
        notPaired,
        codeExpired,
        notAllowed,
        locked,
        needsVaultKey,
        notFound,
        tooLarge,
        busy,
        failed,
    };
    Reason reason = Reason::failed;
    std::string text;
    bool operator==(const Refusal&) const = default;

    static std::string_view rawText(Reason reason);
    static std::optional<Reason> reasonNamed(std::string_view rawText);
};

struct LinkRequest {
    struct Hello {
        std::int64_t version = LinkVersion::current;
        std::string phoneName;
        std::optional<Bytes> vaultSecret;
        bool operator==(const Hello&) const = default;
    };
    struct Pair {
        Bytes token;
        std::string phoneName;
        bool operator==(const Pair&) const = default;
    };
    struct List {
        std::string query;
        bool operator==(const List&) const = default;
    };
    struct Document {
        std::int64_t id = 0;
        bool operator==(const Document&) const = default;
    };
    struct Send {
        LinkUUID id;
        std::int64_t pages = 0;
        LinkDate scannedAt;
        bool operator==(const Send&) const = default;
    };
    struct Sent {
        bool operator==(const Sent&) const = default;
    };
    struct Unpair {
        bool operator==(const Unpair&) const = default;
    };
    struct Ask {
        std::string question;
        std::vector<LinkTurn> history;
        bool operator==(const Ask&) const = default;
    };
    using Value = std::variant<Hello, Pair, List, Document, Send, Sent, Unpair, Ask>;

    Value value;
    bool operator==(const LinkRequest&) const = default;
};

struct LinkReply {
    struct Welcome {
        LinkWelcome welcome;
        bool operator==(const Welcome&) const = default;
    };
    struct Paired {
        Bytes vaultSecret;
        Bytes sealKey;
        std::string macName;
        bool operator==(const Paired&) const = default;
    };
    struct Rows {
        std::vector<LinkRow> rows;
        bool operator==(const Rows&) const = default;
    };
    struct Document {
        LinkDocument document;
        bool operator==(const Document&) const = default;
    };
    struct Received {
        bool known = false;
        bool operator==(const Received&) const = default;
    };
    struct Sent {
        std::vector<LinkSentItem> items;
        bool operator==(const Sent&) const = default;
    };
    struct Answer {
        LinkAnswer answer;
        bool operator==(const Answer&) const = default;
    };
    struct Done {
        bool operator==(const Done&) const = default;
    };
    struct Refused {
        Refusal refusal;
        bool operator==(const Refused&) const = default;
    };
    using Value = std::variant<Welcome, Paired, Rows, Document, Received, Sent, Answer, Done, Refused>;

    Value value;
    bool operator==(const LinkReply&) const = default;

    // The refusal this reply carries, or none.
    const Refusal* refusal() const;
};

// The JSON text of one frame. Reading fails with DecodingError; a message that fails yields nothing.
std::string encodeLinkRequest(const LinkRequest& request);
std::string encodeLinkReply(const LinkReply& reply);
LinkRequest decodeLinkRequest(std::string_view json);
LinkReply decodeLinkReply(std::string_view json);

// The reply to a "hello" of this version, when the versions differ.
std::optional<Refusal::Reason> versionRefusal(std::int64_t phoneVersion);

// An "ask" cut to the limits the computer answers within: none when the trimmed question is too
// long; otherwise the trimmed question and the last turns of the history, each cut to its length.
std::optional<LinkRequest::Ask> limitedAsk(const LinkRequest::Ask& ask);

QOR_DECLARE_JSON_CODING(LinkTurn);
QOR_DECLARE_JSON_CODING(LinkRow);
QOR_DECLARE_JSON_CODING(LinkFact);
QOR_DECLARE_JSON_CODING(LinkDocument);
QOR_DECLARE_JSON_CODING(LinkSentItem);
QOR_DECLARE_JSON_CODING(LinkSource);
QOR_DECLARE_JSON_CODING(LinkAnswer);
QOR_DECLARE_JSON_CODING(LinkWelcome);
QOR_DECLARE_JSON_CODING(Refusal);

template <>
struct JsonCoding<LinkDate> {
    static Json write(const LinkDate& value);
    static LinkDate read(const Json& json, const std::string& path);
};

template <>
struct JsonCoding<LinkUUID> {
    static Json write(const LinkUUID& value) { return Json(value.text()); }
    static LinkUUID read(const Json& json, const std::string& path);
};

} // namespace qor
