// Exports of the custody log: one document's rows or the whole log into one file, and the
// whole-history folder with the time-stamp replies, the proofs and the authorities' roots.

#include "custody/CustodyExport.h"
#include "custody/CustodyTimestamp.h"
#include "store/custody/CustodyExportStore.h"
#include "base/LowerHex.h"

#include <platform/URLSession.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <set>

namespace qor {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string hex(const Bytes& bytes) { return lowerHex(bytes.data(), bytes.size()); }

// Hashes the exact bytes handed to the file writer, so the digest in the event can be compared
// with the exported file.
std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return lowerHex(digest, sizeof digest);
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes what is still buffered, so the test below also catches a failure that
    // shows only then, such as a full disk.
    out.close();
    if (!out) throw fs::filesystem_error("can't write the file", path, std::make_error_code(std::errc::io_error));
}

std::string timeText(double seconds) {
    // Rounds down to whole seconds, also before the epoch: 12.9 gives 12 and -0.5 gives -1. A
    // value that isn't finite becomes 0, as casting it to an integer would be undefined.
    const double whole = std::isfinite(seconds) ? std::floor(seconds) : 0;
    return custodyTimeText(CustodyClock::time_point(std::chrono::seconds(static_cast<std::int64_t>(whole))));
}

// Makes one CSV field: a quote inside is doubled and the whole is wrapped, so a"b becomes "a""b"
// and a comma stays within the field.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string pem(const Bytes& der) {
    // Base64 makes 4 characters of every 3 bytes begun, and EVP_EncodeBlock writes a closing zero
    // byte, hence the extra 1. For 100 bytes that is 4 * 34 + 1 = 137; the resize then drops the
    // zero, and the 136 characters go out in lines of 64, 64 and 8.
    std::string base64(4 * ((der.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), der.data(), static_cast<int>(der.size()));
    base64.resize(static_cast<std::size_t>(length));
    std::string text = "-----BEGIN CERTIFICATE-----\n";
    for (std::size_t at = 0; at < base64.size(); at += 64) text += base64.substr(at, 64) + "\n";
    return text + "-----END CERTIFICATE-----\n";
}

// Fails when the folder exists or its parent does not.
void createFolder(const fs::path& folder) {
    // mkdir reports a folder that is already there as an error, where create_directories would
    // accept it. The caller depends on that, as it deletes the folder when a later step fails.
    if (::mkdir(folder.c_str(), 0755) != 0)
        throw fs::filesystem_error("can't create the export folder", folder,
                                   std::error_code(errno, std::generic_category()));
}

} // namespace

CustodyExportStore::CustodyExportStore(StoreCore& core) : core_(core) {}

void CustodyExportStore::exportCustody(std::optional<std::int64_t> documentID, const fs::path& destination,
                                       const std::string& kind, const CustodyRender& render) {
    // Has to be read before the write, since afterwards the file exists either way. The cleanup
    // removes only a file that wasn't there before.
    const bool existed = fs::exists(destination);
    try {
        // Reading the rows, rendering, writing the file and logging the event all belong to one
        // transaction. If rendering or writing throws, no event is logged; if the transaction
        // fails after the write, the handler below takes a new file away again.
        core_.custodyTransaction([&](const SQLConnection& c) {
            // The rows are read before the "exported" event is added, so an export doesn't contain
            // its own event. The event reuses this time, which keeps file and log in agreement.
            const CustodyExport exported{qor::custodyHead(c), custodyRows(c, documentID), CustodyClock::now()};
            const std::string bytes = render(exported);
            writeFileAtomically(destination, bytes);
            return std::vector<CustodyEvent>{
                {"exported", documentID, {{"sha256", sha256Hex(bytes)}, {"kind", kind}}, exported.at}};
        });
    } catch (...) {
        std::error_code ignored;
        // The overload with an error code doesn't throw, so a failed removal can't replace the
        // exception being passed on.
        if (!existed) fs::remove(destination, ignored);
        throw;
    }
}

CustodyHistoryExport CustodyExportStore::exportCustodyHistory(const fs::path& parent) {
    std::string stamp = custodyTimeText(CustodyClock::now());
    // The stamp becomes part of a folder name, and colons aren't accepted there on every file
    // system.
    std::replace(stamp.begin(), stamp.end(), ':', '.');
    const fs::path folder = parent / ("Chain of Custody " + stamp);
    // Stays outside the try block: if the folder exists already, the call fails here and the
    // cleanup never touches what is in it.
    createFolder(folder);
    try {
        CustodyHistoryExport result{folder, 0, 0, 0};
        result.anchors = writeAnchorFiles(folder);
        result.proofs = writeProofFiles(folder);
        fs::create_directories(folder / "certificates");
        const std::pair<const char*, const Bytes*> roots[] = {
            {"sectigo-qualified-ts-ca-r35.pem", &CustodyTimestamp::qualifiedRoot()},
            {"freetsa-root.pem", &CustodyTimestamp::freeRoot()}};
        // A root with no bytes gets no file instead of an empty certificate.
        for (const auto& [name, der] : roots)
            if (!der->empty()) writeFileAtomically(folder / "certificates" / name, pem(*der));
        writeFileAtomically(folder / "README.txt", custodyExportReadme());
        // Comes last because it logs the export: a failure in any earlier step leaves no event
        // behind. The event's SHA-256 covers custody.jsonl alone, not the other files in the
        // folder.
        exportCustody(std::nullopt, folder / "custody.jsonl", "history", [&](const CustodyExport& exported) {
            // Counted inside the callback, the one place where the rows are at hand; `result` is
            // captured by reference and the callback runs before exportCustody returns.
            result.events = static_cast<std::int64_t>(exported.rows.size());
            return custodyJSONLines(exported.rows);
        });
        return result;
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        throw;
    }
}

// Writes all anchors, with each reply as its own file and a CSV line that leads to it. An empty
// table still gives the folder and a CSV with just its header.
std::int64_t CustodyExportStore::writeAnchorFiles(const fs::path& folder) {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query(
            "SELECT id, sequence, head_hash, authority, gen_time, response FROM custody_anchors ORDER BY id");
    });
    fs::create_directories(folder / "anchors");
    std::string csv = "id,sequence,head_hash,authority,gen_time,file\n";
    std::set<std::int64_t> named;
    for (const SQLRow& row : rows) {
        const std::int64_t id = row[0].intValue().value_or(0), sequence = row[1].intValue().value_or(0);
        // One event may be stamped more than once. The first anchor of event 12 is 12.tsr, and a
        // later one with id 7 is 12-7.tsr, so neither overwrites the other.
        const std::string name =
            std::to_string(sequence) + (named.insert(sequence).second ? "" : "-" + std::to_string(id)) + ".tsr";
        writeFile(folder / "anchors" / name, row[5].blobValue().value_or(Bytes{}));
        csv += std::to_string(id) + "," + std::to_string(sequence) + "," + hex(row[2].blobValue().value_or(Bytes{})) +
               "," + quoted(row[3].textValue().value_or("")) + "," + timeText(row[4].doubleValue().value_or(0)) +
               ",anchors/" + name + "\n";
    }
    writeFileAtomically(folder / "anchors.csv", csv);
    return static_cast<std::int64_t>(rows.size());
}

// Exports only the latest row for each sequence and calendar, so a confirmed proof takes the place
// of its pending one and the count returned can be lower than the table's.
std::int64_t CustodyExportStore::writeProofFiles(const fs::path& folder) {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT o.id, o.sequence, o.head_hash, o.calendar, o.block_height, o.proof FROM custody_ots o\n"
                       "WHERE o.id = (SELECT max(id) FROM custody_ots p\n"
                       "              WHERE p.sequence = o.sequence AND p.calendar = o.calendar)\n"
                       "ORDER BY o.id");
    });
    fs::create_directories(folder / "bitcoin");
    std::string csv = "id,sequence,head_hash,calendar,block_height,file\n";
    // Calendars on one host (or without one) would share a name, so a later one takes its id too.
    std::set<std::string> named;
    for (const SQLRow& row : rows) {
        const std::string id = std::to_string(row[0].intValue().value_or(0));
        const std::string sequence = std::to_string(row[1].intValue().value_or(0));
        const std::string calendar = row[3].textValue().value_or("");
        const std::string stem = sequence + "-" + URLSession::host(calendar).value_or("calendar");
        std::string name = stem;
        // The assignment inside the call changes `name` too, so the file gets the longer form:
        // 12-host.ots first, then 12-host-9.ots for the row with id 9.
        if (!named.insert(name).second) named.insert(name = stem + "-" + id);
        name += ".ots";
        writeFile(folder / "bitcoin" / name, row[5].blobValue().value_or(Bytes{}));
        const auto height = row[4].intValue();
        // The height column holds a number once the proof is confirmed and the word "pending"
        // before that.
        csv += id + "," + sequence + "," + hex(row[2].blobValue().value_or(Bytes{})) + "," + calendar + "," +
               (height ? std::to_string(*height) : "pending") + ",bitcoin/" + name + "\n";
    }
    writeFileAtomically(folder / "bitcoin.csv", csv);
    return static_cast<std::int64_t>(rows.size());
}

} // namespace qor
