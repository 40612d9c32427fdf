/*
 * Keeps mailbox passwords in the Secret Service, one item for each source, user and host. store,
 * read and remove build the item's name through account(), so they must be given the same three
 * values to meet the same item. Items named by the source id alone are an older form: store and
 * remove delete them, and read doesn't look for them. Storing and reading turn keyring errors into
 * VaultKeyError with text for the user, while the removals swallow them.
 */
#include "vault/MailPassword.h"

#include "vault/VaultCrypto.h"

#include <platform/SecretService.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace qor {

namespace {

std::string lowerCase(const std::string& text) {
    std::string lower;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(lower);
    return lower;
}

// Invalid UTF-8 sequences become U+FFFD.
std::string validUTF8(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    const icu::UnicodeString decoded = icu::UnicodeString::fromUTF8(
        icu::StringPiece(reinterpret_cast<const char*>(bytes.data()), static_cast<std::int32_t>(bytes.size())));
    // Decoding has already replaced the malformed sequences, so what is written back is
    // well-formed.
    decoded.toUTF8String(text);
    return text;
}

// The caller builds the account text, so a failure to build it arises outside this noexcept
// function, where remove can catch it.
void removeQuietly(const std::string& account) noexcept {
    try {
        SecretService::remove(MailPassword::service, account);
    } catch (const SecretServiceError&) {
        // The next store replaces what could not be removed.
    }
}

// The keyringMissing kind marks the cases the user can mend in the desktop's keyring: no default,
// an unanswered prompt or no keyring running. A cancelled prompt and a general failure go without
// it.
VaultKeyError storeFailure(const SecretServiceError& error) {
    switch (error.kind) {
    case SecretServiceError::Kind::noDefaultCollection:
        return VaultKeyError("The desktop keyring has no default keyring to keep the password in. Make one of its "
                             "keyrings the default in your desktop's password manager, then try again.",
                             VaultKeyError::Kind::keyringMissing);
    case SecretServiceError::Kind::unanswered:
        return VaultKeyError("The desktop keyring asked to show a prompt (to unlock a keyring or to make a default "
                             "one), and none appeared or nobody answered it. Open your desktop's password manager, "
                             "unlock a keyring and make it the default, then try again.",
                             VaultKeyError::Kind::keyringMissing);
    case SecretServiceError::Kind::cancelled:
        return VaultKeyError("Saving the mail password was cancelled.");
    case SecretServiceError::Kind::unavailable:
        return VaultKeyError("No desktop keyring is running to keep the password. Start your desktop's keyring, or "
                             "sign in to a desktop session that has one, then try again.",
                             VaultKeyError::Kind::keyringMissing);
    case SecretServiceError::Kind::failed:
        break;
    }
    return VaultKeyError("Keyring error storing the mail password: " + std::string(error.what()));
}

} // namespace

// Source 7, user "Post" and host "MAIL" give "7 Post@mail". Only the host is lower-cased, so users
// that differ in case have separate items. A changed user or host names another item, and the old
// one has to be removed under its old values.
std::string MailPassword::account(std::int64_t sourceID, const std::string& user, const std::string& host) {
    return std::to_string(sourceID) + " " + user + "@" + lowerCase(host);
}

void MailPassword::store(const std::string& password, std::int64_t sourceID, const std::string& user,
                         const std::string& host, std::stop_token stop) {
    // The new secret replaces the item of the same account in place; only once it is kept does
    // the item of older versions go, so a refused write leaves the stored secret as it was.
    std::vector<std::uint8_t> value(password.begin(), password.end());
    try {
        SecretService::store(service, account(sourceID, user, host), "Quorrel: mailbox " + user + "@" + lowerCase(host),
                             value, stop);
    } catch (const SecretServiceError& error) {
        // This copy of the password is overwritten before the error is thrown, as it is after a
        // successful write.
        VaultCrypto::wipe(value.data(), value.size());
        throw storeFailure(error);
    }
    VaultCrypto::wipe(value.data(), value.size());
    // The bare source id is the name of the older item.
    removeQuietly(std::to_string(sourceID));
}

std::string MailPassword::read(std::int64_t sourceID, const std::string& user, const std::string& host) {
    std::optional<std::vector<std::uint8_t>> value;
    try {
        value = SecretService::lookup(service, account(sourceID, user, host));
    } catch (const SecretServiceError& error) {
        throw VaultKeyError("Keyring error reading the mail password: " + std::string(error.what()));
    }
    // A missing item is told apart from a keyring error, because entering the password again mends
    // only the first.
    if (!value)
        throw VaultKeyError("This mailbox's password isn't saved on this computer. Choose Edit and enter it again.");
    // The text is copied out before the looked-up bytes are wiped; the returned string is then the
    // caller's to look after.
    std::string password = validUTF8(*value);
    VaultCrypto::wipe(value->data(), value->size());
    return password;
}

void MailPassword::remove(std::int64_t sourceID, const std::string& user, const std::string& host) noexcept {
    try {
        removeQuietly(account(sourceID, user, host));
        removeQuietly(std::to_string(sourceID));
    } catch (...) {
        // Never fails: a text that can't be lower-cased has no item either.
    }
}

void MailPassword::removeAll() noexcept {
    try {
        // With no account given, the request covers the items of this service for all mailboxes.
        SecretService::remove(service, std::nullopt);
    } catch (const SecretServiceError&) {
        // Erasing goes on; the keyring is asked again next time.
    }
}

} // namespace qor
