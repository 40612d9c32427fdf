/*
 * Turns a pairing invite into the text of a QR code and back, and derives the six-digit code that
 * both devices display. Encoding writes the fields as JSON, wraps that in base64 and puts a fixed
 * prefix in front; decoding peels the layers off in the opposite order and gives up at the first
 * one that does not fit. The token of a decoded invite, together with the two pins, is what the
 * code is computed from.
 */
#include "QorLink/sealing/PairingInvite.h"

#include <cstdio>
#include <stdexcept>

#include <memory>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "services/JsonCoding.h"

namespace qor {
namespace {

// Null counts as absent. A value of another type clears ok, which is never set back to true, so a
// caller can start with true, read several members and check once.
std::optional<std::string> optionalString(const nlohmann::json& object, const char* key, bool& ok) {
    const auto member = object.find(key);
    if (member == object.end() || member->is_null()) return std::nullopt;
    if (!member->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return member->get<std::string>();
}

std::optional<std::string> requiredString(const nlohmann::json& object, const char* key) {
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

// User-perceived characters (extended grapheme clusters), as the phone counts them.
std::size_t characterCount(std::string_view text) {
    // An e followed by a combining accent is three bytes of UTF-8 but counts as one. Empty text
    // gives 0.
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) throw std::runtime_error("ICU has no character boundaries.");
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    characters->setText(unicode);
    std::size_t count = 0;
    for (std::int32_t at = characters->next(); at != icu::BreakIterator::DONE; at = characters->next()) ++count;
    return count;
}

} // namespace

PairingInvite::Token PairingInvite::newToken() {
    Token token{};
    // RAND_bytes returns 1 only on success; without this check a failure could pass the all-zero
    // array off as a token.
    if (RAND_bytes(token.data(), static_cast<int>(token.size())) != 1)
        throw std::runtime_error("The secure random source failed.");
    return token;
}

std::string PairingInvite::encoded() const {
    nlohmann::json object = nlohmann::json::object();
    object["macPin"] = macPin;
    object["token"] = base64Encode(Bytes(token.begin(), token.end()));
    object["macName"] = macName;
    object["service"] = service;
    object["port"] = port;
    // Absent addresses are left out rather than written as null, which keeps the QR code's text
    // shorter.
    if (tailscaleIP) object["tailscaleIP"] = *tailscaleIP;
    if (tailscaleName) object["tailscaleName"] = *tailscaleName;
    // Bytes that are not UTF-8, in a computer's name for instance, become replacement characters;
    // the default handler would throw. Such an invite does not decode to an equal one.
    const std::string json = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return std::string(prefix) + base64Encode(Bytes(json.begin(), json.end()));
}

std::optional<PairingInvite> PairingInvite::decode(std::string_view text) {
    if (!text.starts_with(prefix)) return std::nullopt;
    const std::optional<Bytes> json = base64Decode(text.substr(prefix.size()));
    if (!json) return std::nullopt;
    // With exceptions turned off, broken JSON comes back as a discarded value, so bad input ends
    // in nullopt.
    const nlohmann::json object = nlohmann::json::parse(json->begin(), json->end(), nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;

    PairingInvite invite;
    const auto macPin = requiredString(object, "macPin");
    const auto token = requiredString(object, "token");
    const auto macName = requiredString(object, "macName");
    const auto service = requiredString(object, "service");
    const auto port = object.find("port");
    if (!macPin || !token || !macName || !service || port == object.end() || !port->is_number_integer())
        return std::nullopt;
    // The parser keeps non-negative integers as unsigned and negative ones as signed, so each kind
    // needs its own bound: 70000 fails the first and -1 the second. A number such as 8080.0 was
    // already refused as not an integer.
    if (port->is_number_unsigned() ? port->get<std::uint64_t>() > 65535 : port->get<std::int64_t>() < 0)
        return std::nullopt;
    bool ok = true;
    invite.tailscaleIP = optionalString(object, "tailscaleIP", ok);
    invite.tailscaleName = optionalString(object, "tailscaleName", ok);
    if (!ok) return std::nullopt;

    const std::optional<Bytes> tokenBytes = base64Decode(*token);
    // The size has to match before the copy below, which writes into a fixed array of 16 bytes.
    if (!tokenBytes || tokenBytes->size() != invite.token.size()) return std::nullopt;
    if (characterCount(*macPin) != 64) return std::nullopt;
    std::copy(tokenBytes->begin(), tokenBytes->end(), invite.token.begin());
    invite.macPin = *macPin;
    invite.macName = *macName;
    invite.service = *service;
    invite.port = static_cast<std::uint16_t>(port->get<std::uint64_t>());
    return invite;
}

std::string pairingCode(const PairingInvite::Token& token, std::string_view macPin, std::string_view phonePin) {
    // Both devices must join the same values in this order, the computer's pin before the phone's,
    // or their codes differ.
    std::string input = "quorrel-pair-v1";
    input.append(token.begin(), token.end());
    input.append(macPin);
    input.append(phonePin);
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    if (EVP_Digest(input.data(), input.size(), digest, nullptr, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed.");
    // First bytes 00 0F 42 45 make 1000005, which modulo 1,000,000 is 5 and prints as 000005.
    const std::uint32_t number = (std::uint32_t{digest[0]} << 24) | (std::uint32_t{digest[1]} << 16) |
                                 (std::uint32_t{digest[2]} << 8) | std::uint32_t{digest[3]};
    // Six digits and the terminating zero; the modulo keeps the number from needing a seventh
    // digit.
    char code[7];
    std::snprintf(code, sizeof(code), "%06u", static_cast<unsigned>(number % 1'000'000));
    return code;
}

} // namespace qor
