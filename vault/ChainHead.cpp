/*
 * Keeps the newest sequence and hash of a library in the Secret Service, as JSON sealed with a
 * MAC. store computes the MAC, encodes the record and saves it under the vault's id; load looks it
 * up, decodes it and recomputes the MAC before returning anything. Both need the same key, since a
 * record sealed under another key reads as altered. Storing and loading report failure by
 * throwing, while the removals only log it.
 */
#include "vault/ChainHead.h"

#include "vault/VaultCrypto.h"
#include "vault/VaultError.h"

#include <services/JsonCoding.h>
#include <platform/SecretService.h>
#include <platform/SystemLog.h>

#include <openssl/crypto.h>

namespace qor {

namespace {

const char* const alteredText = "This computer's record of the library's last change can't be read or was altered.";
const char* const label = "Quorrel: the library's last change";

std::vector<std::uint8_t> encoded(const ChainHead::Record& record) {
    const std::string text = JsonObjectWriter()
                                 .add("sequence", record.sequence)
                                 .add("hash", record.hash)
                                 .add("mac", record.mac)
                                 .take()
                                 .dump();
    return {text.begin(), text.end()};
}

// Text that isn't JSON and JSON whose fields can't be read both give none, which load reports as
// an altered record.
std::optional<ChainHead::Record> decoded(const std::vector<std::uint8_t>& data) {
    // The last argument turns off parse exceptions, so bad text comes back as a discarded value.
    const Json json = Json::parse(data.begin(), data.end(), nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    try {
        const JsonObjectReader reader(json, "ChainHead.Record");
        ChainHead::Record record;
        reader.get("sequence", record.sequence);
        reader.get("hash", record.hash);
        reader.get("mac", record.mac);
        return record;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// CRYPTO_memcmp takes the same time wherever the bytes differ; it needs equal lengths, so the
// sizes are compared first.
bool sameMac(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

std::vector<std::uint8_t> ChainHead::mac(std::int64_t sequence, const std::vector<std::uint8_t>& hash,
                                         const SymmetricKey& key) {
    // The separator marks where the number ends: without it, sequence 1 with a hash starting with
    // the character 2 would feed the HMAC the same bytes as sequence 12 with the rest of that
    // hash.
    const std::string prefix = std::to_string(sequence) + "|";
    std::vector<std::uint8_t> data(prefix.begin(), prefix.end());
    data.insert(data.end(), hash.begin(), hash.end());
    const auto digest = VaultCrypto::hmac(key, data);
    return {digest.begin(), digest.end()};
}

void ChainHead::store(std::int64_t sequence, const std::vector<std::uint8_t>& hash, const std::string& vaultID,
                      const SymmetricKey& key) {
    const Record record{sequence, hash, mac(sequence, hash, key)};
    try {
        SecretService::store(service, vaultID, label, encoded(record));
    } catch (const SecretServiceError& error) {
        // The log names the event that went unrecorded; the caller gets a VaultError in place of
        // the keyring's own exception.
        SystemLog::write(SystemLog::Level::error, "vault",
                         "the record of the library's last change (event " + std::to_string(sequence) +
                             ") was not saved: " + error.what());
        throw VaultError::failed("This computer's record of the library's last change can't be saved: " +
                                 std::string(error.what()));
    }
}

std::optional<std::pair<std::int64_t, std::vector<std::uint8_t>>> ChainHead::load(const std::string& vaultID,
                                                                                  const SymmetricKey& key) {
    std::optional<std::vector<std::uint8_t>> data;
    try {
        data = SecretService::lookup(service, vaultID);
    } catch (const SecretServiceError& error) {
        // Only an unreachable keyring gets its own text; any other lookup error is reported like a
        // record that fails its check.
        if (error.kind == SecretServiceError::Kind::unavailable)
            throw VaultError::failed("This computer's record of the library's last change can't be read: " +
                                     std::string(error.what()));
        throw VaultError::failed(alteredText);
    }
    // No record is not an error here: the caller must decide what a vault without one means.
    if (!data) return std::nullopt;
    const auto record = decoded(*data);
    // The decoded record is tested first, since the MAC is recomputed from its fields. A change to
    // the sequence, the hash or the stored MAC makes the comparison fail.
    if (!record || !sameMac(record->mac, mac(record->sequence, record->hash, key)))
        throw VaultError::failed(alteredText);
    return std::pair{record->sequence, record->hash};
}

void ChainHead::remove(const std::string& vaultID) noexcept {
    try {
        // The function is noexcept, so an exception leaving it would end the process; the
        // keyring's errors are caught and logged instead.
        SecretService::remove(service, vaultID);
    } catch (const std::exception& error) {
        SystemLog::write(SystemLog::Level::error, "vault",
                         std::string("the record of the library's last change was not removed: ") + error.what());
    }
}

void ChainHead::removeAll() noexcept {
    try {
        // Without a vault id the removal covers the service as a whole.
        SecretService::remove(service, std::nullopt);
    } catch (const std::exception& error) {
        SystemLog::write(SystemLog::Level::error, "vault",
                         std::string("the records of libraries' last changes were not removed: ") + error.what());
    }
}

} // namespace qor
