/*
 * Keeps a library's random root key in a small JSON file, sealed twice: under a key from the
 * password and under one from the recovery code. Either opens the same root key, from which the
 * database, files and custody keys are derived, so changing a password or code reseals the root
 * key and leaves the data's keys as they are. Reading bounds the size and shape of the text before
 * parsing and checks the form of each part before any key is tried. The methods that change a
 * vault return a new value, which reaches the disk only through write.
 */
#include "vault/VaultFile.h"

#include "vault/VaultCrypto.h"
#include "vault/VaultError.h"

#include <services/JsonCoding.h>

#include <fcntl.h>
#include <unistd.h>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

namespace qor {

namespace {

const char* const unreadableText = "The vault file can't be read: ";
const char* const restoreText = " Restore the library from a backup to open it.";
const char* const passwordWrapDamaged = "its key sealed under the password is damaged.";
const char* const recoveryWrapDamaged = "its key sealed under the recovery key is damaged.";
const char* const idDamaged = "its library identifier is damaged.";
const char* const tooLargeReason = "the file is larger than a vault file can be";
// Limits handed to jsonShapeProblem before the text is parsed. What encoded writes is far below
// them: one object with a single object inside it.
constexpr int maxDepth = 8;
constexpr std::size_t maxValues = 1024;

// Ties a wrap to its purpose and its library, as in "quorrel.vault.password." followed by the id.
// A wrap moved to the other field or into another library's file doesn't open. Changing this text
// would make existing wraps unopenable.
std::string associatedData(const char* label, const std::string& id) {
    return std::string("quorrel.vault.") + label + "." + id;
}

// The canonical upper-case form of a UUID text (8-4-4-4-12 hexadecimal digits), or none.
std::optional<std::string> canonicalID(const std::string& text) {
    if (text.size() != 36) return std::nullopt;
    std::string canonical;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // One comparison refuses both a missing hyphen and one in the wrong place.
        if (hyphen != (text[i] == '-')) return std::nullopt;
        if (!hyphen && !std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        // The id is part of the associated data, where case counts, so a file whose id was put in
        // lower case still opens.
        canonical.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
    }
    return canonical;
}

void checkLength(std::string_view password) {
    if (VaultFile::passwordLength(password) < VaultFile::passwordFloor) throw VaultError::passwordTooShort();
}

std::vector<std::uint8_t> sealed(const SymmetricKey& rootKey, const SymmetricKey& key, const char* label,
                                 const std::string& id) {
    auto wrap = VaultCrypto::wrap(rootKey, key, associatedData(label, id));
    if (!wrap) throw VaultError::failed("can't seal the key");
    return std::move(*wrap);
}

// Reads one part of the file: a part that doesn't decode is named as the person knows it, not by
// its field, with what to do.
template <class T>
void readPart(const JsonObjectReader& reader, const char* key, T& out, const char* damaged) {
    try {
        reader.get(key, out);
    } catch (const DecodingError&) {
        throw DecodingError(std::string(damaged) + restoreText);
    }
}

VaultFile decoded(const std::string& text) {
    // With exceptions turned off, a syntax error gives a discarded value instead of a throw.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) throw DecodingError("the file is not JSON");
    const JsonObjectReader reader(json, "VaultFile");
    VaultFile file;
    std::string id;
    readPart(reader, "version", file.version, "its version is damaged.");
    readPart(reader, "id", id, idDamaged);
    readPart(reader, "kdf", file.kdf, "its password settings are damaged.");
    readPart(reader, "passwordWrap", file.passwordWrap, passwordWrapDamaged);
    readPart(reader, "recoveryWrap", file.recoveryWrap, recoveryWrapDamaged);
    // Another version may seal its keys otherwise: it would only ever say the password is wrong.
    if (file.version != VaultFile::currentVersion)
        throw DecodingError("it is of version " + std::to_string(file.version) + ", which this app doesn't know");
    auto canonical = canonicalID(id);
    if (!canonical) throw DecodingError(std::string(idDamaged) + restoreText);
    file.id = *canonical;
    for (const auto& [name, wrap] :
         {std::pair{passwordWrapDamaged, &file.passwordWrap}, std::pair{recoveryWrapDamaged, &file.recoveryWrap}}) {
        // A wrap of the wrong size is reported as damage here; unwrap would return none for it,
        // and open would then blame the password or the recovery key.
        if (wrap->size() != VaultCrypto::wrapSize) throw DecodingError(std::string(name) + restoreText);
    }
    return file;
}

std::string encoded(const VaultFile& file) {
    // nlohmann::json keeps its keys sorted.
    nlohmann::json json;
    json["version"] = file.version;
    json["id"] = file.id;
    json["kdf"] = {
        {"salt", base64Encode(file.kdf.salt)}, {"opsLimit", file.kdf.opsLimit}, {"memLimit", file.kdf.memLimit}};
    json["passwordWrap"] = base64Encode(file.passwordWrap);
    json["recoveryWrap"] = base64Encode(file.recoveryWrap);
    return json.dump(2) + "\n";
}

// To be called straight after the failing system call, since a later call may change errno.
[[noreturn]] void failWithErrno(const std::string& what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

} // namespace

std::pair<VaultFile, SymmetricKey> VaultFile::create(std::string_view password, const RecoveryCode& recoveryCode) {
    // The key is made in the returned pair itself, so that no copy of it is left behind.
    std::pair<VaultFile, SymmetricKey> made;
    // These names refer into made, so filling them fills the pair that is returned.
    auto& [file, rootKey] = made;
    VaultCrypto::randomBytes(rootKey.data(), rootKey.size());
    // The id and the settings must be in place before anything is sealed: the id goes into the
    // associated data, and the settings decide the password key.
    file.id = VaultCrypto::randomUUID();
    file.kdf = PasswordKey::Parameters::make();
    // Checked before derive, so a password that is too short doesn't cost a run over 256 MiB.
    checkLength(password);
    const SymmetricKey passwordKey = PasswordKey::derive(password, file.kdf);
    file.passwordWrap = sealed(rootKey, passwordKey, "password", file.id);
    const SymmetricKey codeKey = recoveryCode.key();
    file.recoveryWrap = sealed(rootKey, codeKey, "recovery", file.id);
    return made;
}

SymmetricKey VaultFile::open(std::string_view password) const {
    // The settings come from the file and decide how much memory and time derive spends, so they
    // are checked before it runs.
    PasswordKey::checkRange(kdf);
    const SymmetricKey passwordKey = PasswordKey::derive(password, kdf);
    auto rootKey = VaultCrypto::unwrap(passwordWrap, passwordKey, associatedData("password", id));
    // No hash of the password is stored; a wrap that doesn't open is the only sign of a wrong one.
    // A wrap of the right size with changed bytes therefore gives the same answer.
    if (!rootKey) throw VaultError::wrongPassword();
    return *rootKey;
}

SymmetricKey VaultFile::open(const RecoveryCode& recoveryCode) const {
    // The code already holds 160 random bits, so it goes through HKDF alone, and the salt and
    // limits in kdf play no part.
    const SymmetricKey codeKey = recoveryCode.key();
    auto rootKey = VaultCrypto::unwrap(recoveryWrap, codeKey, associatedData("recovery", id));
    if (!rootKey) throw VaultError::wrongRecoveryKey();
    return *rootKey;
}

// rootKey must be the key that open returned for this vault. It isn't compared with the existing
// wraps, and another key would leave the password and the recovery code opening different keys.
// The recovery wrap is carried over, so the old code still works.
VaultFile VaultFile::withPassword(std::string_view password, const SymmetricKey& rootKey) const {
    VaultFile file = *this;
    file.kdf = PasswordKey::Parameters::make();
    checkLength(password);
    const SymmetricKey passwordKey = PasswordKey::derive(password, file.kdf);
    file.passwordWrap = sealed(rootKey, passwordKey, "password", file.id);
    return file;
}

VaultFile VaultFile::withRecoveryCode(const RecoveryCode& recoveryCode, const SymmetricKey& rootKey) const {
    VaultFile file = *this;
    const SymmetricKey codeKey = recoveryCode.key();
    // The password wrap and its settings stay, so the password goes on working; the former code no
    // longer opens the returned vault.
    file.recoveryWrap = sealed(rootKey, codeKey, "recovery", file.id);
    return file;
}

std::optional<VaultFile> VaultFile::read(const std::filesystem::path& folder) {
    const auto path = folder / fileName;
    std::error_code error;
    // None means the file is surely absent. If the check itself fails, for example for lack of
    // permission, reading goes on, so that an existing vault isn't taken for a missing one.
    if (!std::filesystem::exists(path, error) && !error) return std::nullopt;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw DecodingError("the file can't be opened");
        // The file holds a few hundred bytes; one from a backup may hold anything, and read into a
        // tree a text costs tens of bytes a character. Never more than the bound is read, whatever
        // its size says.
        std::string text(maxFileBytes + 1, '\0');
        // The extra byte tells a file of exactly maxFileBytes, which is accepted, from a longer
        // one. A shorter file sets the end and fail bits in the normal case, so only bad() counts
        // as an error.
        in.read(text.data(), std::streamsize(text.size()));
        if (in.bad()) throw DecodingError("the file can't be read to its end");
        text.resize(std::size_t(in.gcount()));
        if (text.size() > maxFileBytes) throw DecodingError(tooLargeReason);
        if (const auto problem = jsonShapeProblem(text, maxDepth, maxValues))
            throw DecodingError("the file " + *problem);
        return decoded(text);
    } catch (const std::exception& failure) {
        // Whatever standard exception arises above, running out of memory included, reaches the
        // caller as a VaultError with the same opening words.
        throw VaultError::failed(unreadableText + std::string(failure.what()));
    }
}

VaultError VaultFile::tooLarge() { return VaultError::failed(unreadableText + std::string(tooLargeReason)); }

void VaultFile::write(const std::filesystem::path& folder) const {
    const std::string text = encoded(*this);
    const auto destination = folder / fileName;
    // The temporary file sits in the same folder because rename replaces a file in one step only
    // within a file system. A reader sees the old vault or the new one, not a half-written one.
    std::string temporary = (folder / ".vault.json-XXXXXX").string();
    // mkstemp puts the chosen name into this buffer, so cleanup must take its copy of the path
    // afterwards.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) failWithErrno("can't write the vault file", destination);
    struct Cleanup {
        int fd;
        std::string path;
        bool moved = false;
        // Runs on each way out: a throw closes and deletes the temporary file, and after the
        // rename only the descriptor is left to close.
        ~Cleanup() {
            if (fd >= 0) ::close(fd);
            if (!moved) ::unlink(path.c_str());
        }
    } cleanup{fd, temporary};
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so done moves on by what was accepted; an
        // interrupted call is repeated.
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) failWithErrno("can't write the vault file", destination);
        done += static_cast<std::size_t>(written);
    }
    // The contents must be on disk before the rename, or a power loss could leave the vault's name
    // on an incomplete file.
    if (::fsync(fd) != 0) failWithErrno("can't write the vault file", destination);
    if (::rename(temporary.c_str(), destination.c_str()) != 0) failWithErrno("can't write the vault file", destination);
    cleanup.moved = true;
    // The new name outlives a power loss once the folder itself is flushed.
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place here, so failing to open or flush the folder isn't
    // reported.
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
}

// The info text alone sets the three derived keys apart. Changing one gives a different key, which
// no longer fits what was protected under the old one.
SymmetricKey VaultFile::databaseKey(const SymmetricKey& rootKey) {
    return VaultCrypto::hkdf(rootKey.data(), rootKey.size(), "quorrel.database");
}

SymmetricKey VaultFile::filesKey(const SymmetricKey& rootKey) {
    return VaultCrypto::hkdf(rootKey.data(), rootKey.size(), "quorrel.files");
}

SymmetricKey VaultFile::custodyKey(const SymmetricKey& rootKey) {
    return VaultCrypto::hkdf(rootKey.data(), rootKey.size(), "quorrel.custody");
}

// Counts characters as a person sees them: "e" followed by a combining accent is two code points
// but counts as one, the same as the precomposed letter.
int VaultFile::passwordLength(std::string_view password) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // ICU's UTF-16 copy of the password is wiped before it goes.
    struct WipedText {
        icu::UnicodeString text;
        ~WipedText() {
            if (char16_t* units = text.getBuffer(text.length())) {
                VaultCrypto::wipe(units, static_cast<std::size_t>(text.getCapacity()) * sizeof(char16_t));
                text.releaseBuffer(0);
            }
        }
    } typed{
        icu::UnicodeString::fromUTF8(icu::StringPiece(password.data(), static_cast<std::int32_t>(password.size())))};
    // Without a break iterator the count falls back to code points, where that accented letter
    // counts as two. Returning here also keeps characters from being used after its creation
    // failed.
    if (U_FAILURE(status)) return typed.text.countChar32();
    characters->setText(typed.text);
    int count = 0;
    while (characters->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

} // namespace qor
