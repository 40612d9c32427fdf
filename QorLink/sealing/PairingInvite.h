#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the computer shows as a QR code to start pairing: how to reach it, which key to expect, and
// the one-time token that proves the phone saw the invite. Its text is "QUORRELDOCS1:" followed by
// the standard base64 of the invite's compact JSON.
namespace qor {

struct PairingInvite {
    using Token = std::array<std::uint8_t, 16>;

    // How long the computer keeps an invite on show; the expiry is not part of the text.
    static constexpr int lifetime = 300;
    static constexpr std::string_view prefix = "QUORRELDOCS1:";

    std::string macPin;
    Token token{};
    std::string macName;
    std::string service;
    std::uint16_t port = 0;
    std::optional<std::string> tailscaleIP;
    std::optional<std::string> tailscaleName;

    // A new random token for a new invite.
    static Token newToken();

    std::string encoded() const;
    // None for anything the encoder would not have written: another prefix, base64 that is not
    // standard and padded, JSON without the five required members of the right types, a token that
    // is not 16 bytes or a pin that is not 64 characters.
    static std::optional<PairingInvite> decode(std::string_view text);

    bool operator==(const PairingInvite&) const = default;
};

// The six decimal digits both screens show: SHA-256 over "quorrel-pair-v1", the token and the two
// pins, its first four bytes as a big-endian number modulo 1,000,000, padded with zeros.
std::string pairingCode(const PairingInvite::Token& token, std::string_view macPin, std::string_view phonePin);

} // namespace qor
