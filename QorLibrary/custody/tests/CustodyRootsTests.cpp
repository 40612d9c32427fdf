// The roots the application is built with, under its own settings: the authorities' published
// certificates, and the export's certificates/ folder holding them as OpenSSL reads them.
#include "custody/CustodyTimestamp.h"
#include "testing/CustodyServers.h"
#include "testing/StorageTestSupport.h"
#include "store/custody/CustodyExportStore.h"

#include <fstream>
#include <sstream>

namespace qor::test {
namespace {

namespace fs = std::filesystem;

// The accessors are kept as function pointers, so building this table calls none of them; the test
// calls each one inside its loop. Size and digest are written out here instead of being computed,
// so a root that changes in the program can't change its own expectation.
struct Root {
    const char* file;
    const std::vector<std::uint8_t>& (*der)();
    const std::string& (*authority)();
    const char* name;
    std::size_t size;
    const char* sha256;
};

const Root roots[] = {
    {"sectigo-qualified-ts-ca-r35.pem", &CustodyTimestamp::qualifiedRoot, &CustodyTimestamp::qualifiedAuthority,
     "Sectigo", 1580, "cd0a3e00a1bdae3a159fa9e3d70f8e664f560fdce16357cbe440ed0b0d88244f"},
    {"freetsa-root.pem", &CustodyTimestamp::freeRoot, &CustodyTimestamp::freeAuthority, "FreeTSA", 2051,
     "a6379e7cecc05faa3cbf076013d745e327bbbaa38c0b9af22469d4701d18aabc"},
};

using CustodyRootsTest = LibraryFolder;

TEST_F(CustodyRootsTest, TheBuiltInRootsAreThePublishedCertificatesAndTheExportHoldsThem) {
    const auto store = openStore();
    // The export runs once, and both loops read the same folder. It needs no custody events to be
    // added first: the roots are expected in it regardless.
    const fs::path exported = store->custodyExports().exportCustodyHistory(folder).folder;
    for (const Root& root : roots) {
        SCOPED_TRACE(root.file);
        const std::vector<std::uint8_t>& der = root.der();
        EXPECT_EQ(der.size(), root.size);
        EXPECT_EQ(sha256Hex(std::string(der.begin(), der.end())), root.sha256);
        EXPECT_EQ(CustodyTimestamp::authorityName(root.authority()), root.name);

        const fs::path pem = exported / "certificates" / root.file;
        // OpenSSL turns the PEM file back into DER, so this compares the certificate itself and
        // not its text layout. sha256sum reading from a pipe prints the digest, two spaces, a dash
        // and a newline.
        EXPECT_EQ(qor::testing::run("openssl x509 -in '" + pem.string() + "' -outform DER | sha256sum"),
                  std::string(root.sha256) + "  -\n");
        std::ifstream in(pem);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // An assertion that stops the test, because front() and back() below may not be called on
        // an empty vector.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), "-----BEGIN CERTIFICATE-----");
        EXPECT_EQ(lines.back(), "-----END CERTIFICATE-----");
        std::size_t base64 = 0;
        for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
            EXPECT_LE(lines[i].size(), 64u);
            base64 += lines[i].size();
        }
        // Base64 writes four characters for every three bytes begun, padding included: 1580 bytes
        // give 527 groups and 2108 characters, 2051 bytes give 684 groups and 2736.
        EXPECT_EQ(base64, (root.size + 2) / 3 * 4);
    }
    // The README's commands name files the folder holds.
    std::ifstream readme(exported / "README.txt");
    const std::string text{std::istreambuf_iterator<char>(readme), {}};
    for (const Root& root : roots)
        EXPECT_NE(text.find(std::string("-CAfile certificates/") + root.file), std::string::npos) << root.file;
}

} // namespace
} // namespace qor::test
