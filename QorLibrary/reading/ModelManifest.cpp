/*
 * Digests the prompt texts and the pinned model files into one short id, so that a change in
 * either shows up as a new "models" event. The prompt version is taken first and goes into the
 * pins beside the tier; the id is then taken over the whole map. An event is built only when the
 * newest recorded one does not carry that id. The ids rest on exact bytes, so a change to the
 * order, separators or escaping here changes them.
 */
#include "reading/ModelManifest.h"

#include "reading/CardPrompt.h"
#include "reading/StatementPrompt.h"
#include "base/LowerHex.h"
#include "reading/PageTranscript.h"
#include "reading/PeoplePrompt.h"
#include "reading/ProsePrompt.h"
#include "database/SQLConnection.h"

#include <QorInference/ModelCatalog.h>
#include <QorInference/ModelFiles.h>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

namespace qor {

namespace {

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) return std::string(64, '0');
    return lowerHex(digest, size);
}

// Keys in order, no spaces, a forward slash escaped: the form the digest has always been taken of.
std::string canonicalJSON(const std::map<std::string, std::string>& fields) {
    // The map gives sorted keys, and a slash can only occur inside a JSON string, so escaping
    // after the dump is sound: a/b becomes a\/b.
    std::string text = nlohmann::json(fields).dump();
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

} // namespace

const std::vector<std::string>& PromptVersion::texts() {
    static const std::vector<std::string> all{
        PageTranscript::readPrompt,
        PageTranscript::handwritingPrompt,
        ProsePrompt::documentPrompt(),
        ProsePrompt::financialPrompt(),
        ProsePrompt::receiptPrompt(),
        CardPrompt::documentPrompt,
        CardPrompt::schema(std::nullopt, CardPrompt::categoryNames()),
        StatementPrompt::laterPartPrompt,
        CardPrompt::moreSchema(std::nullopt),
        CardPrompt::schema(std::string("bank_statement"), CardPrompt::categoryNames()),
        CardPrompt::moreSchema(std::string("bank_statement")),
        StatementPrompt::wholePrompt,
        ProsePrompt::headerPrompt(),
        PeoplePrompt::prompt,
        PeoplePrompt::schema(),
    };
    return all;
}

std::string PromptVersion::of(const std::vector<std::string>& texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The separator keeps text boundaries in the digest: "ab","c" and "a","bc" would otherwise
        // join to the same bytes.
        if (i) joined += '\0';
        joined += texts[i];
    }
    return sha256Hex(joined).substr(0, 12);
}

const std::string& PromptVersion::current() {
    static const std::string version = of(texts());
    return version;
}

ModelManifest ModelManifest::of(const TierModels& models) {
    std::map<std::string, std::string> pins;
    for (const auto& pack : models.allPacks()) {
        const auto files = ModelCatalog::packFiles().find(pack);
        // A pack the catalogue does not list adds no pins; a file shared by two packs is pinned
        // once.
        if (files == ModelCatalog::packFiles().end()) continue;
        for (const auto& file : files->second) {
            const auto digest = ModelFiles::digests().find(file);
            pins[file] = digest == ModelFiles::digests().end() ? "unpinned" : digest->second;
        }
    }
    std::string tier = models.name;
    std::transform(tier.begin(), tier.end(), tier.begin(), [](unsigned char c) { return std::tolower(c); });
    return of(std::move(pins), tier);
}

ModelManifest ModelManifest::of(std::map<std::string, std::string> pins, const std::string& tier) {
    // These two keys overwrite pins of the same name, and must be set before the digest is taken.
    pins["tier"] = tier;
    pins["prompts"] = PromptVersion::current();
    ModelManifest manifest;
    manifest.id = sha256Hex(canonicalJSON(pins)).substr(0, 16);
    manifest.fields = std::move(pins);
    return manifest;
}

std::optional<CustodyEvent> ModelManifest::custodyEvent(const SQLConnection& connection) const {
    const SQLRows rows =
        connection.query("SELECT payload FROM custody_events WHERE type = 'models'\nORDER BY sequence DESC LIMIT 1");
    if (!rows.empty() && !rows[0].empty()) {
        const auto payload = rows[0][0].textValue();
        // A plain text search, so it matches only a payload written without a space after the
        // colon. Only the newest event counts: going from A to B and back to A records A again.
        if (payload && payload->find("\"manifest\":\"" + id + "\"") != std::string::npos) return std::nullopt;
    }
    CustodyEvent event;
    event.type = "models";
    event.data = fields;
    // Added to the event's copy alone, as the id cannot be part of the fields it digests.
    event.data["manifest"] = id;
    return event;
}

} // namespace qor
