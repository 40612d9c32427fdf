/*
 * Turns the bytes of a bank or card export into a BankFile: a random identity, the file's name,
 * its text as UTF-8 and the SHA-256 of the bytes as they came. BankFile::read loads a file from
 * disk and hands it to fromBytes, which also takes bytes already in memory. Decoding tries one
 * encoding after another and keeps the first that fits the whole file.
 */
#include "ledger/BankFile.h"

#include "base/LowerHex.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

namespace qor {

namespace {

// The bytes in the named encoding, or none at the first byte sequence it does not define.
std::optional<icu::UnicodeString> decoded(std::string_view bytes, const char* encoding) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(encoding, &status), ucnv_close);
    if (U_FAILURE(status)) return std::nullopt;
    // ICU by default puts a substitute character for bytes it cannot convert. Stopping instead
    // makes a wrong encoding fail, so that decodedBankText can try the next one.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    icu::UnicodeString text;
    const char* source = bytes.data();
    const char* const end = bytes.data() + bytes.size();
    std::u16string buffer(4096, u'\0');
    while (U_SUCCESS(status)) {
        UChar* target = buffer.data();
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, buffer.data() + buffer.size(), &source, end, nullptr, true, &status);
        text.append(buffer.data(), static_cast<int32_t>(target - buffer.data()));
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
        // A full buffer is no failure: source has moved past what was converted, and the status is
        // cleared so that the loop goes on with the rest.
        status = U_ZERO_ERROR;
    }
    if (U_FAILURE(status)) return std::nullopt;
    return text;
}

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return lowerHex(digest, length);
}

std::string randomID() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("No random bytes for a file's identity.");
    // The version and variant bits of a random (version 4) UUID: 0xAB in byte 6 becomes 0x4B, and
    // 0xFF in byte 8 becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    const std::string hex = lowerHex(bytes, sizeof bytes);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

} // namespace

BankFileTooLarge::BankFileTooLarge()
    : PlainError("This file is larger than " + std::to_string(BankFile::sizeLimit / (1024 * 1024)) +
                 " MB, too large for a bank or card export. Choose the CSV file of one account's statement.") {}

std::string decodedBankText(std::string_view bytes) {
    const bool utf16 =
        bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
    std::optional<icu::UnicodeString> text;
    if (utf16) text = decoded(bytes, "UTF-16");
    // UTF-8 goes before the single-byte encodings, which would take its multi-byte characters for
    // several letters each. A lone 0xE9 before a space fails as UTF-8 and becomes é in
    // windows-1252. ISO-8859-1 has a character for every byte value, so it comes last.
    for (const char* encoding : {"UTF-8", "windows-1252", "ISO-8859-1"})
        if (!text) text = decoded(bytes, encoding);
    if (!text->isEmpty() && text->charAt(0) == 0xFEFF) text->remove(0, 1);
    std::string out;
    return text->toUTF8String(out);
}

BankFile BankFile::fromBytes(std::string name, std::string_view bytes) {
    if (bytes.size() > sizeLimit) throw BankFileTooLarge();
    return {randomID(), std::move(name), decodedBankText(bytes), sha256Hex(bytes)};
}

BankFile BankFile::read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), path.string());
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) throw std::system_error(EIO, std::generic_category(), path.string());
    // Checked here as well as in fromBytes, so that an oversized file is refused before memory is
    // taken for it.
    if (static_cast<std::uintmax_t>(size) > sizeLimit) throw BankFileTooLarge();
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), size)) throw std::system_error(EIO, std::generic_category(), path.string());
    return fromBytes(path.filename().string(), bytes);
}

} // namespace qor
