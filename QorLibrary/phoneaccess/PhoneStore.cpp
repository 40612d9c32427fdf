/*
 * Turns the phone-access record into JSON and back, keeps it as one Secret Service item, and makes
 * and checks the keys inside it. Loading goes through decode, which builds a store member by
 * member and throws DecodingError with the member's path at the first one that doesn't fit. Saving
 * writes the whole record through encode, so a store changed in memory by forget or made by fresh
 * lasts only once save is called on it. The functions that wrap and unwrap the library's root key
 * stand apart from the record: their result reaches it as a paired phone's wrappedRootKey.
 */
#include "phoneaccess/PhoneStore.h"

#include "QorLink/sealing/CryptoError.h"
#include "vault/VaultCrypto.h"

#include <platform/SecretService.h>

#include <openssl/sha.h>

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double referenceEpoch = 978'307'200;

Bytes sha256(const Bytes& bytes) {
    Bytes digest(SHA256_DIGEST_LENGTH);
    SHA256(bytes.data(), bytes.size(), digest.data());
    return digest;
}

// The digest is taken over the public key derived from the seed, so a damaged seed yields another
// public key and no longer fits its digest. Both fresh and sealPrivateKey build the form here,
// which keeps what is written and what is checked the same.
Bytes sealKeyOf(const XWingMLKEM768X25519::PrivateKey& key) {
    Bytes representation(key.seed().begin(), key.seed().end());
    const Bytes digest = sha256(key.publicKey().rawRepresentation());
    representation.insert(representation.end(), digest.begin(), digest.end());
    return representation;
}

const Json& member(const Json& object, const char* key, Json::value_t type, const std::string& path) {
    const auto found = object.find(key);
    if (found == object.end()) throw DecodingError(path + "." + key + " is missing");
    // Asking for number_float accepts any JSON number, because a whole number such as 5 is parsed
    // as an integer type. Any other type must match exactly.
    const bool number = type == Json::value_t::number_float && found->is_number();
    if (!number && found->type() != type) throw DecodingError(path + "." + key + " has the wrong type");
    return *found;
}

std::optional<std::reference_wrapper<const Json>> optionalMember(const Json& object, const char* key,
                                                                 Json::value_t type, const std::string& path) {
    // Absent and null differ: a member that is present but null goes on to member and is refused
    // there for its type.
    if (!object.contains(key)) return std::nullopt;
    // The reference points into the parsed object, so it may be used only while that JSON value
    // lives.
    return std::cref(member(object, key, type, path));
}

Bytes bytesMember(const Json& object, const char* key, const std::string& path) {
    auto bytes = base64Decode(member(object, key, Json::value_t::string, path).get<std::string>());
    if (!bytes) throw DecodingError(path + "." + key + " is not base64");
    return *bytes;
}

std::string textMember(const Json& object, const char* key, const std::string& path) {
    return member(object, key, Json::value_t::string, path).get<std::string>();
}

PhoneTime timeMember(const Json& object, const char* key, const std::string& path) {
    const double seconds = member(object, key, Json::value_t::number_float, path).get<double>();
    // Infinity and NaN have no place on the clock, so they are refused before phoneTime converts
    // the seconds to whole ticks.
    if (!std::isfinite(seconds)) throw DecodingError(path + "." + key + " is not a time");
    return phoneTime(seconds);
}

// An optional value that isn't set is left out rather than written as null, because phoneOf would
// refuse a null for its type.
Json phoneJson(const PairedPhone& phone) {
    Json json = Json::object();
    json["pin"] = phone.pin;
    json["name"] = phone.name;
    json["pairedAt"] = secondsSince2001(phone.pairedAt);
    if (phone.lastSeen) json["lastSeen"] = secondsSince2001(*phone.lastSeen);
    if (phone.lastRoute) json["lastRoute"] = *phone.lastRoute;
    if (phone.lastOpened) json["lastOpened"] = secondsSince2001(*phone.lastOpened);
    json["wrappedRootKey"] = base64Encode(phone.wrappedRootKey);
    return json;
}

PairedPhone phoneOf(const Json& json, const std::string& path) {
    if (!json.is_object()) throw DecodingError(path + " is not an object");
    PairedPhone phone;
    phone.pin = textMember(json, "pin", path);
    phone.name = textMember(json, "name", path);
    phone.pairedAt = timeMember(json, "pairedAt", path);
    if (json.contains("lastSeen")) phone.lastSeen = timeMember(json, "lastSeen", path);
    if (auto route = optionalMember(json, "lastRoute", Json::value_t::string, path)) {
        phone.lastRoute = route->get().get<std::string>();
    }
    if (json.contains("lastOpened")) phone.lastOpened = timeMember(json, "lastOpened", path);
    phone.wrappedRootKey = bytesMember(json, "wrappedRootKey", path);
    return phone;
}

} // namespace

PhoneStoreError::PhoneStoreError(const std::string& systemText)
    : std::runtime_error("Phone access couldn't save its keys: " + systemText) {}

// The system clock counts from 1970, so the difference is taken off: the first second of 2001
// gives 0, a minute later gives 60, and earlier times are negative.
double secondsSince2001(PhoneTime time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count() - referenceEpoch;
}

// The cast drops what is finer than a clock tick, and a double near 1.7 billion seconds has steps
// of about 0.24 microseconds. A time read back can therefore differ slightly from the one saved.
PhoneTime phoneTime(double seconds) {
    return PhoneTime(
        std::chrono::duration_cast<PhoneTime::duration>(std::chrono::duration<double>(seconds + referenceEpoch)));
}

std::string PhoneStore::encode(const PhoneStore& store) {
    Json json = Json::object();
    json["linkKey"] = base64Encode(store.linkKey);
    json["sealKey"] = base64Encode(store.sealKey);
    json["bonjourName"] = store.bonjourName;
    Json phones = Json::array();
    for (const auto& phone : store.phones) phones.push_back(phoneJson(phone));
    json["phones"] = std::move(phones);
    // A list that was never made stays absent, while an empty one is written as an empty array, so
    // decoding gives back the same of the two.
    if (store.removed) json["removed"] = *store.removed;
    return json.dump();
}

PhoneStore PhoneStore::decode(std::string_view text) {
    // With exceptions turned off, malformed text parses to a discarded value. That is no object
    // either, so both cases end in the one DecodingError below.
    const Json json = Json::parse(text, nullptr, false);
    if (!json.is_object()) throw DecodingError("the phone store is not a JSON object");
    const std::string path = "store";
    PhoneStore store;
    store.linkKey = bytesMember(json, "linkKey", path);
    store.sealKey = bytesMember(json, "sealKey", path);
    store.bonjourName = textMember(json, "bonjourName", path);
    const Json& phones = member(json, "phones", Json::value_t::array, path);
    for (std::size_t index = 0; index < phones.size(); ++index) {
        store.phones.push_back(phoneOf(phones[index], path + ".phones[" + std::to_string(index) + "]"));
    }
    if (auto removed = optionalMember(json, "removed", Json::value_t::array, path)) {
        std::vector<std::string> pins;
        for (const auto& pin : removed->get()) {
            if (!pin.is_string()) throw DecodingError(path + ".removed holds a value that is not text");
            pins.push_back(pin.get<std::string>());
        }
        store.removed = std::move(pins);
    }
    return store;
}

std::optional<PhoneStore> PhoneStore::load() {
    const auto data = SecretService::lookup(service, account);
    if (!data) return std::nullopt;
    try {
        return decode(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

void PhoneStore::save() const {
    const std::string json = encode(*this);
    try {
        SecretService::store(service, account, "Quorrel phone access", Bytes(json.begin(), json.end()));
    } catch (const SecretServiceError& error) {
        throw PhoneStoreError(error.what());
    }
}

void PhoneStore::erase() {
    try {
        SecretService::remove(service, account);
    } catch (const SecretServiceError&) {
        // A reset goes on whatever the Secret Service says; the next start reads what is left.
    }
}

PhoneStore PhoneStore::fresh() {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string suffix;
    for (int index = 0; index < 4; ++index) {
        std::uint64_t value = 0;
        VaultCrypto::randomBytes(reinterpret_cast<std::uint8_t*>(&value), sizeof value);
        // The top four bits pick the digit: 1010 is 10 and gives A. Each of the sixteen digits is
        // equally likely, and four of them make 65,536 possible names.
        suffix += digits[value >> 60];
    }
    PhoneStore store;
    store.bonjourName = "Quorrel " + suffix;
    store.linkKey = LinkKey::generate().rawRepresentation();
    store.sealKey = sealKeyOf(XWingMLKEM768X25519::PrivateKey());
    return store;
}

LinkIdentity PhoneStore::identity() const {
    const auto now = std::chrono::system_clock::now();
    // The dates move with each call, so the pin a phone keeps must rest on linkKey and not on
    // them.
    return LinkIdentity::make(LinkKey::fromRaw(linkKey), "Quorrel", now - std::chrono::hours(1), 3650);
}

XWingMLKEM768X25519::PrivateKey PhoneStore::sealPrivateKey() const {
    constexpr std::size_t seedSize = XWingMLKEM768X25519::seedSize;
    // The size comes first because the span below would read past the end of a shorter key.
    if (sealKey.size() != seedSize + SHA256_DIGEST_LENGTH) throw CryptoError::invalidKey();
    const XWingMLKEM768X25519::PrivateKey key(std::span(sealKey.data(), seedSize));
    if (sealKeyOf(key) != sealKey) throw CryptoError::invalidKey();
    return key;
}

void PhoneStore::forget(const std::string& pin) {
    std::erase_if(phones, [&](const PairedPhone& phone) { return phone.pin == pin; });
    std::vector<std::string> pins = removed.value_or(std::vector<std::string>{});
    // Taking the pin out before adding it moves a pin already listed to the end instead of holding
    // it twice.
    std::erase(pins, pin);
    pins.push_back(pin);
    // The oldest stand in front: a 21st pin pushes out the first.
    if (pins.size() > removedKept) pins.erase(pins.begin(), pins.end() - removedKept);
    removed = std::move(pins);
}

// The pointer leads into phones and is no longer valid once that vector changes, as it does in
// forget.
const PairedPhone* PhoneStore::phone(const std::string& pin) const {
    const auto found =
        std::find_if(phones.begin(), phones.end(), [&](const PairedPhone& phone) { return phone.pin == pin; });
    return found == phones.end() ? nullptr : &*found;
}

// Each call draws a new secret, so one phone's secret doesn't open the key wrapped for another.
std::pair<SymmetricKey, Bytes> wrapRootKey(const SymmetricKey& rootKey) {
    SymmetricKey secret{};
    VaultCrypto::randomBytes(secret.data(), secret.size());
    auto wrapped = VaultCrypto::wrap(rootKey, secret, {});
    if (!wrapped) throw CryptoError::failed("The library key couldn't be sealed for the phone.");
    return {secret, *wrapped};
}

SymmetricKey unwrapRootKey(const Bytes& wrappedRootKey, const Bytes& secret) {
    if (wrappedRootKey.size() < VaultCrypto::nonceSize + VaultCrypto::tagSize) {
        throw CryptoError::invalidParameter("The wrapped key is too short.");
    }
    // The copy below writes as many bytes as the secret has into a key of fixed size, so the
    // lengths must agree. A wrong length is reported just like a wrong secret.
    if (secret.size() != SymmetricKey{}.size()) throw CryptoError::authenticationFailure();
    SymmetricKey key{};
    std::copy(secret.begin(), secret.end(), key.begin());
    auto opened = VaultCrypto::unwrap(wrappedRootKey, key, {});
    // Wiped before the result is looked at, so the copy of the secret is cleared on failure too.
    VaultCrypto::wipe(key.data(), key.size());
    if (!opened) throw CryptoError::authenticationFailure();
    return *opened;
}

} // namespace qor
