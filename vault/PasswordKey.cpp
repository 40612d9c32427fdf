#include "vault/PasswordKey.h"

#include "vault/VaultCrypto.h"
#include "vault/VaultError.h"

#include <sodium.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace qor {

namespace {

// The same password typed with precomposed or decomposed accents gives the same bytes.
std::string composed(const std::string& password) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) throw VaultError::failed("Unicode normalisation is not available");
    const icu::UnicodeString normal = nfc->normalize(icu::UnicodeString::fromUTF8(password), status);
    if (U_FAILURE(status)) throw VaultError::failed("Unicode normalisation is not available");
    std::string bytes;
    normal.toUTF8String(bytes);
    return bytes;
}

} // namespace

PasswordKey::Parameters PasswordKey::Parameters::make() {
    Parameters parameters;
    parameters.salt.resize(saltSize);
    VaultCrypto::randomBytes(parameters.salt.data(), saltSize);
    parameters.opsLimit = moderateOpsLimit;
    parameters.memLimit = moderateMemLimit;
    return parameters;
}

SymmetricKey PasswordKey::derive(const std::string& password, const Parameters& parameters) {
    if (sodium_init() < 0) throw VaultError::failed("libsodium did not start");
    std::string bytes = composed(password);
    struct Wiper {
        std::string& text;
        ~Wiper() { VaultCrypto::wipe(text.data(), text.size()); }
    } wiper{bytes};
    if (parameters.salt.size() != crypto_pwhash_saltbytes())
        throw VaultError::failed("the vault's salt has the wrong length");
    SymmetricKey key{};
    if (parameters.memLimit < 0 ||
        crypto_pwhash(key.data(), key.size(), bytes.data(), bytes.size(), parameters.salt.data(), parameters.opsLimit,
                      static_cast<std::size_t>(parameters.memLimit), crypto_pwhash_alg_argon2id13()) != 0)
        throw VaultError::failed("not enough memory to check the password");
    return key;
}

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
