/*
 * Turns a typed password into a 256-bit key. The text is normalised to NFC in buffers that are
 * wiped afterwards, and the resulting bytes go through Argon2id with the salt and limits of a
 * Parameters value. Such a value comes fresh from make or out of a vault file through the JSON
 * coding; derive does not judge the limits, so checkRange has to see stored ones first.
 */
#include "vault/PasswordKey.h"

#include "vault/Secret.h"
#include "vault/VaultCrypto.h"
#include "vault/VaultError.h"

#include <sodium.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <string>

namespace qor {

namespace {

// The UTF-16 copies ICU works on hold the password too.
struct WipedUnicode {
    icu::UnicodeString text;
    ~WipedUnicode() {
        // The whole capacity is wiped, not just the length, since units past the end may hold
        // earlier text. getBuffer gives null when the string has no usable buffer, and an opened
        // buffer must be closed again with releaseBuffer.
        char16_t* units = text.getBuffer(text.length());
        if (!units) return;
        VaultCrypto::wipe(units, static_cast<std::size_t>(text.getCapacity()) * sizeof(char16_t));
        text.releaseBuffer(0);
    }
};

// The same password typed with precomposed or decomposed accents gives the same bytes.
Secret composed(std::string_view password) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) throw VaultError::failed("Unicode normalisation is not available");
    const WipedUnicode typed{
        icu::UnicodeString::fromUTF8(icu::StringPiece(password.data(), static_cast<std::int32_t>(password.size())))};
    WipedUnicode normal{nfc->normalize(typed.text, status)};
    if (U_FAILURE(status)) throw VaultError::failed("Unicode normalisation is not available");
    // Three bytes of UTF-8 at most for each UTF-16 unit.
    Secret bytes = Secret::withCapacity(static_cast<std::size_t>(normal.text.length()) * 3);
    // The sink stops at the room it was given, and its count is what was really stored. U+1F600 is
    // two UTF-16 units, so it gets 6 bytes of room, fills 4 and is cut to 4.
    icu::CheckedArrayByteSink sink(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    normal.text.toUTF8(sink);
    bytes.cutTo(static_cast<std::size_t>(sink.NumberOfBytesWritten()));
    return bytes;
}

std::string passesText(std::uint64_t passes) { return std::to_string(passes) + (passes == 1 ? " pass" : " passes"); }

std::string memoryText(std::int64_t bytes) {
    constexpr std::int64_t kib = 1024;
    for (const auto& [unit, name] :
         {std::pair{kib * kib * kib, " GiB"}, std::pair{kib * kib, " MiB"}, std::pair{kib, " KiB"}}) {
        // The largest unit that divides evenly wins: 268435456 is no whole number of GiB, so it
        // reads "256 MiB". Zero divides by each unit and is kept out, to read "0 bytes".
        if (bytes != 0 && bytes % unit == 0) return std::to_string(bytes / unit) + name;
    }
    return std::to_string(bytes) + " bytes";
}

} // namespace

// Both ends of each range are allowed. The salt is not looked at here; derive checks its length.
void PasswordKey::checkRange(const Parameters& parameters) {
    if (parameters.opsLimit >= minimumOpsLimit && parameters.opsLimit <= maximumOpsLimit &&
        parameters.memLimit >= minimumMemLimit && parameters.memLimit <= maximumMemLimit)
        return;
    throw VaultError::failed("The vault file asks for password settings out of range (" +
                             passesText(parameters.opsLimit) + " over " + memoryText(parameters.memLimit) +
                             "; this app takes " + std::to_string(minimumOpsLimit) + " to " +
                             passesText(maximumOpsLimit) + " over " + memoryText(minimumMemLimit) + " to " +
                             memoryText(maximumMemLimit) + "), so no password is tried with it.");
}

PasswordKey::Parameters PasswordKey::Parameters::make() {
    Parameters parameters;
    parameters.salt.resize(saltSize);
    // A new salt gives the same password a different key, so these settings must be stored beside
    // whatever is sealed under that key.
    VaultCrypto::randomBytes(parameters.salt.data(), saltSize);
    parameters.opsLimit = moderateOpsLimit;
    parameters.memLimit = moderateMemLimit;
    return parameters;
}

SymmetricKey PasswordKey::derive(std::string_view password, const Parameters& parameters) {
    if (sodium_init() < 0) throw VaultError::failed("libsodium did not start");
    const Secret bytes = composed(password);
    // crypto_pwhash takes no salt length and reads a fixed number of bytes, so a shorter vector
    // would be read past its end.
    if (parameters.salt.size() != crypto_pwhash_saltbytes())
        throw VaultError::failed("the vault's salt has the wrong length");
    SymmetricKey key{};
    // A negative limit would become a huge size_t in the cast; the test before || keeps it from
    // reaching libsodium.
    if (parameters.memLimit < 0 ||
        crypto_pwhash(key.data(), key.size(), bytes.view().data(), bytes.size(), parameters.salt.data(),
                      parameters.opsLimit, static_cast<std::size_t>(parameters.memLimit),
                      crypto_pwhash_alg_argon2id13()) != 0)
        throw VaultError::failed("not enough memory to check the password");
    return key;
}

// encoded in vault/VaultFile.cpp writes these three names by hand and decoded reads them through
// this coding, so a renamed field has to change in both places.
Json JsonCoding<PasswordKey::Parameters>::write(const PasswordKey::Parameters& value) {
    return JsonObjectWriter()
        .add("memLimit", value.memLimit)
        .add("opsLimit", value.opsLimit)
        .add("salt", value.salt)
        .take();
}

PasswordKey::Parameters JsonCoding<PasswordKey::Parameters>::read(const Json& json, const std::string& path) {
    const JsonObjectReader reader(json, path);
    PasswordKey::Parameters value;
    reader.get("memLimit", value.memLimit);
    reader.get("opsLimit", value.opsLimit);
    reader.get("salt", value.salt);
    return value;
}

} // namespace qor
