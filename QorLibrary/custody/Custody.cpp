#include "custody/Custody.h"

#include "base/AppVersion.h"

#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace qor {

std::string custodyTimeText(CustodyClock::time_point time) {
    const std::time_t seconds = CustodyClock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string custodyPayload(const std::map<std::string, std::string>& data) {
    // nlohmann's object is a std::map: keys come out in ascending byte order, compact, "/" as is.
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : data) object[key] = value;
    if (!object.contains("app")) object["app"] = appVersion();
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string custodyHashedText(std::int64_t sequence, const std::string& type, std::optional<std::int64_t> documentID,
                              const std::string& createdAt, const std::string& payload) {
    return "v1|" + std::to_string(sequence) + "|" + type + "|" + (documentID ? std::to_string(*documentID) : "") + "|" +
           createdAt + "|" + payload;
}

namespace {

// OpenSSL's own SHA-256 context on the stack, with the CPU's SHA extensions where it has them:
// the check on open hashes every row of the log, and each EVP digest run there costs a provider
// dispatch, an allocation and a wipe, as much again as hashing the row's bytes. OpenSSL 3 marks
// these calls deprecated in favour of EVP; they are the same code with the same CPU extensions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
class Digest {
public:
    Digest() {
        if (SHA256_Init(&context_) != 1) throw std::runtime_error("SHA-256 is unavailable");
    }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void feed(const void* bytes, std::size_t size) {
        if (SHA256_Update(&context_, bytes, size) != 1) throw std::runtime_error("SHA-256 is unavailable");
    }
    void feed(std::string_view text) { feed(text.data(), text.size()); }
    void finish(std::uint8_t* hash) {
        if (SHA256_Final(hash, &context_) != 1) throw std::runtime_error("SHA-256 is unavailable");
    }

private:
    SHA256_CTX context_;
};
#pragma GCC diagnostic pop

} // namespace

std::array<std::uint8_t, 32> custodyRowHash(std::span<const std::uint8_t> previous, std::int64_t sequence,
                                            std::string_view type, std::optional<std::int64_t> documentID,
                                            std::string_view createdAt, std::string_view payload) {
    Digest digest;
    // Everything before the payload goes in one piece when it fits, as it does for every row the
    // log writes: the check on open hashes each row, and each piece fed costs more than its bytes.
    constexpr std::size_t digits = 20; // the longest 64-bit number, its sign included
    char head[256];
    const std::size_t most =
        previous.size() + type.size() + createdAt.size() + 2 * (digits + 1) + std::string_view("v1||||").size();
    if (most <= sizeof head) {
        char* at = head;
        const auto put = [&at](std::string_view text) { at = std::copy(text.begin(), text.end(), at); };
        put(std::string_view(reinterpret_cast<const char*>(previous.data()), previous.size()));
        put("v1|");
        at = std::to_chars(at, head + sizeof head, sequence).ptr;
        *at++ = '|';
        put(type);
        *at++ = '|';
        if (documentID) at = std::to_chars(at, head + sizeof head, *documentID).ptr;
        *at++ = '|';
        put(createdAt);
        *at++ = '|';
        digest.feed(head, std::size_t(at - head));
    } else {
        const std::string number = std::to_string(sequence);
        digest.feed(previous.data(), previous.size());
        digest.feed("v1|");
        digest.feed(number);
        digest.feed("|");
        digest.feed(type);
        digest.feed("|");
        if (documentID) digest.feed(std::to_string(*documentID));
        digest.feed("|");
        digest.feed(createdAt);
        digest.feed("|");
    }
    digest.feed(payload);
    std::array<std::uint8_t, 32> hash;
    digest.finish(hash.data());
    return hash;
}

std::vector<std::uint8_t> custodyHash(const std::optional<std::vector<std::uint8_t>>& previous,
                                      const std::string& text) {
    Digest digest;
    if (previous) digest.feed(previous->data(), previous->size());
    digest.feed(text);
    std::vector<std::uint8_t> hash(SHA256_DIGEST_LENGTH);
    digest.finish(hash.data());
    return hash;
}

std::optional<CustodyHead> custodyHead(const SQLConnection& connection) {
    const SQLRows rows = connection.query("SELECT sequence, hash FROM custody_events ORDER BY sequence DESC LIMIT 1");
    if (rows.empty()) return std::nullopt;
    auto sequence = rows[0][0].intValue();
    auto hash = rows[0][1].blobValue();
    if (!sequence || !hash) return std::nullopt;
    return CustodyHead{*sequence, *hash};
}

std::optional<CustodyHead> appendCustodyEvents(const std::vector<CustodyEvent>& events,
                                               const SQLConnection& connection) {
    const std::optional<CustodyHead> head = custodyHead(connection);
    std::int64_t last = head ? head->sequence : 0;
    std::optional<std::vector<std::uint8_t>> previous;
    if (head) previous = head->hash;
    for (const CustodyEvent& event : events) {
        const std::int64_t sequence = last + 1;
        const std::string createdAt = custodyTimeText(event.at.value_or(CustodyClock::now()));
        const std::string payload = custodyPayload(event.data);
        std::vector<std::uint8_t> hash =
            custodyHash(previous, custodyHashedText(sequence, event.type, event.documentID, createdAt, payload));
        connection.execute("INSERT INTO custody_events (sequence, type, document_id, created_at, payload, hash)\n"
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                           {sequence, event.type, SQLValue(event.documentID), createdAt, payload, SQLValue(hash)});
        last = sequence;
        previous = std::move(hash);
    }
    if (events.empty()) return std::nullopt;
    return CustodyHead{last, *previous};
}

} // namespace qor
