/*
 * Appends events to the custody_events table as a hash chain: each row's SHA-256 covers the hash
 * of the row before it and then the row's own fields, so changing a stored row breaks its hash and
 * the link to the next. Appending reads the newest row, continues its numbering and hashes the
 * same strings it inserts. A second hashing route takes a row's fields separately and must produce
 * the same digest without building the joined text. Both routes share one digest context per
 * thread.
 */
#include "storage/Custody.h"

#include "base/AppVersion.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <charconv>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>

namespace qor {

// Gives UTC in whole seconds, such as 2026-03-05T09:07:00Z. Events within one second share this
// text and are told apart by their sequence.
std::string custodyTimeText(CustodyClock::time_point time) {
    const std::time_t seconds = CustodyClock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The result is stored and hashed as text, so equal data must always give equal bytes. For
// example, b=2 and a=1 come out with "a" first, then "app", then "b".
std::string custodyPayload(const std::map<std::string, std::string>& data) {
    // nlohmann's object is a std::map: keys come out in ascending byte order, compact, "/" as is.
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : data) object[key] = value;
    // An "app" entry from the caller wins. Otherwise the payload depends on the running version,
    // so a row has to be checked against its stored payload, not one rebuilt from the data.
    if (!object.contains("app")) object["app"] = appVersion();
    // Invalid UTF-8 is replaced with U+FFFD; the default handler would throw and the event could
    // not be written.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Sequence 7 of type "added" without a document gives "v1|7|added||", then the time, "|" and the
// payload. The empty field keeps a missing document distinct from document 0. Changing this format
// invalidates every stored hash.
std::string custodyHashedText(std::int64_t sequence, const std::string& type, std::optional<std::int64_t> documentID,
                              const std::string& createdAt, const std::string& payload) {
    return "v1|" + std::to_string(sequence) + "|" + type + "|" + (documentID ? std::to_string(*documentID) : "") + "|" +
           createdAt + "|" + payload;
}

namespace {

// One fetched digest and one context per thread spare each row a lookup and an allocation.
EVP_MD_CTX* startedDigest() {
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // Starting a digest resets this thread's context, so one hash must be finished before the next
    // is started on the same thread.
    thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                                       EVP_MD_CTX_free);
    if (!sha256 || !context || EVP_DigestInit_ex(context.get(), sha256, nullptr) != 1)
        throw std::runtime_error("SHA-256 is unavailable");
    return context.get();
}

void feed(EVP_MD_CTX* context, const void* bytes, std::size_t size) {
    if (EVP_DigestUpdate(context, bytes, size) != 1) throw std::runtime_error("SHA-256 is unavailable");
}

void feed(EVP_MD_CTX* context, std::string_view text) { feed(context, text.data(), text.size()); }

void finish(EVP_MD_CTX* context, std::uint8_t* hash) {
    if (EVP_DigestFinal_ex(context, hash, nullptr) != 1) throw std::runtime_error("SHA-256 is unavailable");
}

} // namespace

// Must feed exactly the bytes custodyHash takes from custodyHashedText, so the two formats can
// only change together. An empty previous stands for the first row, like nullopt there.
std::array<std::uint8_t, 32> custodyRowHash(std::span<const std::uint8_t> previous, std::int64_t sequence,
                                            std::string_view type, std::optional<std::int64_t> documentID,
                                            std::string_view createdAt, std::string_view payload) {
    EVP_MD_CTX* context = startedDigest();
    // Everything before the payload goes in one piece when it fits, as it does for every row the
    // log writes: the check on open hashes each row, and each piece fed costs more than its bytes.
    char head[256];
    std::size_t used = 0;
    const auto put = [&](std::string_view text) {
        // An empty view may hold a null pointer, which must not reach memcpy.
        if (text.empty()) return;
        // Buffered bytes are fed first to keep the order. With 250 bytes used, a text of 10
        // flushes those 250 and then starts the buffer again; a text longer than the whole buffer
        // is fed directly.
        if (used + text.size() > sizeof head) {
            feed(context, head, used);
            used = 0;
            if (text.size() > sizeof head) return feed(context, text);
        }
        std::memcpy(head + used, text.data(), text.size());
        used += text.size();
    };
    const auto number = [&](std::int64_t value) {
        // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run
        // out of room.
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, value);
        put(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
    };
    put(std::string_view(reinterpret_cast<const char*>(previous.data()), previous.size()));
    put("v1|");
    number(sequence);
    put("|");
    put(type);
    put("|");
    if (documentID) number(*documentID);
    put("|");
    put(createdAt);
    put("|");
    // What is still buffered has to go in before the payload, or the digest would miss it.
    feed(context, head, used);
    feed(context, payload);
    std::array<std::uint8_t, 32> hash;
    finish(context, hash.data());
    return hash;
}

std::vector<std::uint8_t> custodyHash(const std::optional<std::vector<std::uint8_t>>& previous,
                                      const std::string& text) {
    EVP_MD_CTX* context = startedDigest();
    if (previous) feed(context, previous->data(), previous->size());
    feed(context, text);
    std::vector<std::uint8_t> hash(SHA256_DIGEST_LENGTH);
    finish(context, hash.data());
    return hash;
}

// Gives nullopt for an empty table, and also when the newest row's sequence or hash cannot be read
// as an integer or a blob.
std::optional<CustodyHead> custodyHead(const SQLConnection& connection) {
    const SQLRows rows = connection.query("SELECT sequence, hash FROM custody_events ORDER BY sequence DESC LIMIT 1");
    if (rows.empty()) return std::nullopt;
    auto sequence = rows[0][0].intValue();
    auto hash = rows[0][1].blobValue();
    if (!sequence || !hash) return std::nullopt;
    return CustodyHead{*sequence, *hash};
}

// The head is read once and the inserts build on it. No transaction is opened here, so keeping
// other writers out in between and undoing a partial batch is up to the caller.
std::optional<CustodyHead> appendCustodyEvents(const std::vector<CustodyEvent>& events,
                                               const SQLConnection& connection) {
    const std::optional<CustodyHead> head = custodyHead(connection);
    std::int64_t last = head ? head->sequence : 0;
    std::optional<std::vector<std::uint8_t>> previous;
    if (head) previous = head->hash;
    // With the head at 7, two events become rows 8 and 9, and row 9 is hashed over the new hash of
    // row 8.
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
    // Nullopt here means nothing was appended, even if the table has a head. Past this point the
    // loop has run, so previous holds a value.
    if (events.empty()) return std::nullopt;
    return CustodyHead{last, *previous};
}

} // namespace qor
