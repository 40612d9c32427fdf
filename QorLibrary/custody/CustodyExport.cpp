#include "custody/CustodyExport.h"

#include "custody/CustodySettings.h"
#include "custody/CustodySteps.h"
#include "base/LowerHex.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sstream>
#include <system_error>

namespace qor {

namespace {

std::string hex(const std::vector<std::uint8_t>& bytes) { return lowerHex(bytes.data(), bytes.size()); }

// Prose wrapped at 93 characters a line; the addresses in it are settings of the build. A \x01
// joins two words that stay on one line.
std::string wrapped(const std::string& paragraph) {
    constexpr std::size_t width = 93;
    std::string text, line;
    std::istringstream words(paragraph);
    for (std::string word; words >> word;) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    text += line + "\n";
    std::replace(text.begin(), text.end(), '\x01', ' ');
    return text;
}

std::string readmeText() {
    const CustodySettings& settings = custodySettings();
    const std::string blocks[] = {
        wrapped("Quorrel: the library's history (chain of custody)"),
        wrapped("custody.jsonl holds the library's history, one JSON object a line, oldest first. Each line "
                "has seven members: sequence, type, document (the document's number, or null), created_at (the "
                "ISO 8601 time the row was made), payload (the exact text that was hashed), hash and previous "
                "(both in hex; previous is empty for the first row). Each row's hash is"),
        "    SHA-256( previous hash as 32 bytes ||\n"
        "             UTF-8 of \"v1|<sequence>|<type>|<document>|<created_at>|<payload>\" )\n",
        wrapped("with <document> empty when it is null. Recompute each row in order: every hash must match, "
                "each previous must be the row before's hash, and sequences run 1, 2, 3 with none missing."),
        wrapped("A document's archive copy (PDF/A) carries only that document's rows, as "
                "<name>.custody.jsonl. Its sequences skip the events of other documents, and each row carries "
                "the hash of the row before it in the whole history, so that each row is verified on its own: "
                "its hash from its previous and its line."),
        wrapped("anchors.csv lists the time-stamps: id, sequence, head_hash (the hash of that row), "
                "authority, gen_time (the authority's time) and file. Each file in anchors/ is the authority's "
                "RFC 3161 reply exactly as received. certificates/ holds the certificate each service's replies "
                "must chain to: the qualified authority's time-stamping certificate authority (the one the EU "
                "trusted list names) and the free authority's root, each named after its authority. With "
                "OpenSSL 3:"),
        "    openssl ts -verify -in anchors/<file>.tsr -digest <head_hash> \\\n"
        "        -CAfile certificates/sectigo-qualified-ts-ca-r35.pem -partial_chain\n",
        wrapped("That is for the qualified authority's replies; the free authority's replies take "
                "-CAfile\x01"
                "certificates/freetsa-root.pem instead. \"Verification: OK\" means that the authority "
                "signed that hash at gen_time, so every row up to that sequence existed then and is unchanged."),
        wrapped("bitcoin.csv lists the Bitcoin proofs: id, sequence, head_hash, calendar, block_height "
                "(\"pending\" while the calendar had not yet put the hash in Bitcoin) and file. Each file in "
                "bitcoin/ is an .ots proof. Verify it with the OpenTimestamps client (" +
                settings.otsClientSource + ") and a Bitcoin node:"),
        "    ots verify -d <head_hash> bitcoin/<file>.ots\n",
        wrapped("or by uploading the file to " + settings.otsWebSite +
                ". A complete proof shows that the history up to that sequence existed before the block's "
                "time, and nobody, not the calendar and not the app's maker, can make one for an earlier "
                "time. The app checks every reply, signature and proof when it is made and again each time "
                "the library opens."),
        wrapped("Exporting the history adds an \"exported\" row (kind \"history\") with the SHA-256 of this "
                "custody.jsonl; it comes after the rows in the file."),
        wrapped("Each row's type, in plain words. A \"ledger_entry\" whose payload has \"reverses\" takes "
                "that entry off the books; a \"fetch_step\"'s \"by\" says who took the step: \"person\", "
                "\"recipe\" or \"agent\"."),
    };
    std::string text;
    for (const std::string& block : blocks) text += (text.empty() ? "" : "\n") + block;
    text += "\n";
    for (const auto& [type, label] : custodyEventLabels()) text += "    " + type + ": " + label + "\n";
    return text;
}

} // namespace

std::string custodyJSONLines(const std::vector<CustodyRow>& rows) {
    std::string out;
    for (const CustodyRow& row : rows) {
        nlohmann::json line = nlohmann::json::object();
        line["created_at"] = row.createdAt;
        line["document"] = row.document ? nlohmann::json(*row.document) : nlohmann::json(nullptr);
        line["hash"] = hex(row.hash);
        line["payload"] = row.payload;
        line["previous"] = hex(row.previous);
        line["sequence"] = row.sequence;
        line["type"] = row.type;
        out += line.dump();
        out += '\n';
    }
    return out;
}

const std::string& custodyExportReadme() {
    static const std::string text = readmeText();
    return text;
}

void writeFileAtomically(const std::filesystem::path& destination, const std::string& bytes) {
    // Named apart from the destination, so that any name its folder holds can be written through it.
    static std::atomic<std::uint64_t> made{0};
    std::filesystem::path temporary;
    int file = -1;
    for (int tries = 0; file < 0 && tries < 100; ++tries) {
        temporary =
            destination.parent_path() / ("." + std::to_string(::getpid()) + "-" + std::to_string(made++) + ".partial");
        file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file < 0 && errno != EEXIST) break;
    }
    if (file < 0) throw std::system_error(errno, std::generic_category(), "can't write " + destination.string());
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t wrote = ::write(file, bytes.data() + written, bytes.size() - written);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) {
            const int error = errno;
            ::close(file);
            ::unlink(temporary.c_str());
            throw std::system_error(error, std::generic_category(), "can't write " + destination.string());
        }
        written += static_cast<std::size_t>(wrote);
    }
    const bool synced = ::fsync(file) == 0;
    ::close(file);
    if (!synced || ::rename(temporary.c_str(), destination.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw std::system_error(error, std::generic_category(), "can't write " + destination.string());
    }
}

} // namespace qor
