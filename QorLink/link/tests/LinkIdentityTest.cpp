/*
 * Checks how a link identity is built, from DER lengths, times and serial numbers up to a whole
 * self-signed certificate and its pin. The small encoders are compared with bytes written out by
 * hand. The certificate is handed to OpenSSL, both through its library and through the openssl
 * command, so a mistake shared by our own writer and reader would not hide. The last test covers
 * identities that must not become a TLS identity.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "QorLink/link/LinkError.h"
#include "QorLink/link/LinkIdentity.h"
#include "QorLink/link/tests/TlsTestPeer.h"

namespace qor {
namespace {

using namespace std::chrono;

LinkTimePoint utc(int year, unsigned month, unsigned day, int hour, int minute, int second) {
    return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} + hours{hour} +
           minutes{minute} + seconds{second};
}

std::string text(const Bytes& bytes, std::size_t from) { return std::string(bytes.begin() + from, bytes.end()); }

TEST(LinkIdentity, DerLengthsUseTheShortFormBelow128) {
    struct Case {
        std::size_t size;
        Bytes lengthBytes;
    };
    // Below 128 the length is one byte. From 128 on, the first byte is 0x80 plus the number of
    // length bytes that follow: 300 is 0x012C and so becomes 82 01 2C, and 65536 needs three bytes
    // after 83.
    const std::vector<Case> cases = {{0, {0x00}},
                                     {127, {0x7F}},
                                     {128, {0x81, 0x80}},
                                     {255, {0x81, 0xFF}},
                                     {300, {0x82, 0x01, 0x2C}},
                                     {65536, {0x83, 0x01, 0x00, 0x00}}};
    for (const auto& c : cases) {
        const Bytes element = derElement(0x04, Bytes(c.size, 0xEE));
        ASSERT_EQ(element.size(), 1 + c.lengthBytes.size() + c.size) << c.size;
        EXPECT_EQ(element[0], 0x04);
        EXPECT_EQ(Bytes(element.begin() + 1, element.begin() + 1 + static_cast<long>(c.lengthBytes.size())),
                  c.lengthBytes)
            << c.size;
    }
}

TEST(LinkIdentity, TimesAreUtcTimeBefore2050) {
    struct Case {
        LinkTimePoint at;
        std::uint8_t tag;
        const char* written;
    };
    // Tag 0x17 is UTCTime with a two-digit year and 0x18 is GeneralizedTime with four digits.
    // X.509 readers take two-digit years from 50 on as 19xx, so 2050 is the first year that must
    // switch.
    const std::vector<Case> cases = {
        {utc(2026, 12, 15, 8, 30, 5), 0x17, "261215083005Z"},
        {utc(2049, 12, 31, 23, 59, 59), 0x17, "491231235959Z"},
        {utc(2050, 1, 1, 0, 0, 0), 0x18, "20500101000000Z"},
        {utc(2000, 2, 29, 12, 0, 0), 0x17, "000229120000Z"},
    };
    for (const auto& c : cases) {
        const Bytes element = derTime(c.at);
        EXPECT_EQ(element[0], c.tag);
        EXPECT_EQ(element[1], std::string_view(c.written).size());
        EXPECT_EQ(text(element, 2), c.written);
    }
}

TEST(LinkIdentity, SerialsArePositiveOddAndNeverLeadWithZero) {
    for (int i = 0; i < 200; ++i) {
        const Bytes serial = randomSerial();
        ASSERT_EQ(serial.size(), 16u);
        // The mask keeps the top and the bottom bit of the first byte. A clear top bit makes the
        // DER integer positive without a padding byte, and a set bottom bit means the first byte
        // is never zero.
        EXPECT_EQ(serial[0] & 0x81, 0x01);
    }
}

TEST(LinkIdentity, KeysRebuildFromTheirRawScalar) {
    const LinkKey key = LinkKey::generate();
    const LinkKey rebuilt = LinkKey::fromRaw(key.rawRepresentation());
    EXPECT_EQ(rebuilt.publicKeyX963(), key.publicKeyX963());
    EXPECT_EQ(key.publicKeyX963().size(), 65u);
    EXPECT_EQ(key.publicKeyX963()[0], 0x04);
    // A private scalar runs from 1 to the order less one, so zero and the order itself are
    // refused, as are the lengths of 31 and 33 bytes.
    const Bytes order = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                         0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};
    for (const Bytes& bad : {Bytes(32, 0), Bytes(31, 1), Bytes(33, 1), order}) {
        EXPECT_THROW(LinkKey::fromRaw(bad), LinkKeyError);
    }
}

// The certificate is read by OpenSSL's own parser and command-line tool, not by our code.
TEST(LinkIdentity, CertificateIsWellFormedAndSelfSigned) {
    const LinkKey key = LinkKey::generate();
    const auto notBefore = system_clock::now() - hours(1);
    const LinkIdentity identity = LinkIdentity::make(key, "Quorrel", notBefore, 3650);

    const unsigned char* cursor = identity.certificateDER.data();
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(
        d2i_X509(nullptr, &cursor, static_cast<long>(identity.certificateDER.size())), X509_free);
    ASSERT_TRUE(certificate);
    // d2i_X509 moves the cursor past what it read, so this proves that no bytes follow the
    // certificate.
    EXPECT_EQ(cursor, identity.certificateDER.data() + identity.certificateDER.size());
    EXPECT_EQ(X509_get_version(certificate.get()), 2);
    EXPECT_EQ(X509_verify(certificate.get(), X509_get0_pubkey(certificate.get())), 1);
    EXPECT_EQ(X509_get_ext_count(certificate.get()), 1);
    EXPECT_EQ(X509_check_ca(certificate.get()), 0);
    EXPECT_EQ(LinkIdentity::pin(certificate.get()), identity.pin());
    EXPECT_EQ(identity.pin(), test::pinOf(X509_get0_pubkey(certificate.get())));
    EXPECT_EQ(LinkIdentity::pin(key.publicKeyX963()), identity.pin());
    int dayCount = 0;
    int secondCount = 0;
    ASN1_TIME_diff(&dayCount, &secondCount, X509_get0_notBefore(certificate.get()),
                   X509_get0_notAfter(certificate.get()));
    EXPECT_EQ(dayCount, 3650);
    EXPECT_EQ(secondCount, 0);

    const std::string file = test::temporaryFolder() + "/certificate.der";
    // The stream is a temporary and closes at the end of the statement, so the file is written out
    // before the openssl command reads it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(identity.certificateDER.data()),
               static_cast<std::streamsize>(identity.certificateDER.size()));
    const std::string parsed = test::run("openssl asn1parse -inform DER -in " + file);
    // asn1parse prints a DER true, 0xFF, as 255. The boolean meant is the extension's critical
    // flag, since the extension's own content sits inside an octet string.
    for (const char* expected :
         {"ecdsa-with-SHA256", "commonName", "UTF8STRING        :Quorrel", "UTCTIME", "id-ecPublicKey", "prime256v1",
          "X509v3 Basic Constraints", "BOOLEAN           :255"}) {
        EXPECT_NE(parsed.find(expected), std::string::npos) << expected << "\n" << parsed;
    }
    const std::string shown = test::run("openssl x509 -inform DER -noout -text -in " + file);
    EXPECT_NE(shown.find("CA:FALSE"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Issuer: CN = Quorrel"), std::string::npos) << shown;
}

TEST(LinkIdentity, UnreadableCertificatesMakeNoTlsIdentity) {
    const LinkIdentity good = LinkIdentity::make(LinkKey::generate(), "Quorrel", system_clock::now(), 1);
    LinkIdentity truncated = good;
    truncated.certificateDER.resize(good.certificateDER.size() / 2);
    // The certificate is intact but belongs to another key, so the failure has to come from
    // comparing the two and not from parsing.
    LinkIdentity otherKey{LinkKey::generate(), good.certificateDER};
    for (const auto* identity : {&truncated, &otherKey}) {
        try {
            identity->secIdentity();
            ADD_FAILURE();
        } catch (const LinkError& error) {
            EXPECT_EQ(error.kind(), LinkError::Kind::certificate);
        }
    }
    EXPECT_NO_THROW(good.secIdentity());
}

} // namespace
} // namespace qor
