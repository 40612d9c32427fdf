// The custody export checked with outside tools: `openssl ts -verify` run as the README prints it,
// the JSON lines re-hashed here, every proof read back; and a document's steps with their models.
#include "base/AppVersion.h"
#include "custody/CustodyExport.h"
#include "testing/CustodyServers.h"
#include "base/LowerHex.h"
#include "custody/OpenTimestamps.h"
#include "testing/StorageTestSupport.h"
#include "store/custody/CustodyAnchorStore.h"
#include "store/custody/CustodyExportStore.h"
#include "store/custody/CustodyStore.h"
#include "store/documents/DocumentStore.h"

#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qor::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using qor::testing::custodyWorld;

// Binary mode keeps the bytes as they are, which the hashes and proofs need. A file that can't be
// opened reads as empty text.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A final newline adds no empty entry, and empty text gives no lines, so the size of the list is
// the number of records.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> list;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) list.push_back(line);
    return list;
}

// Splits one CSV line into fields. The list starts with one empty field, so a line without commas
// gives one field, and a trailing comma gives an empty last one.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> list(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes a doubled quote stands for one quote. This has to be tested before the
        // single quote, which would otherwise end the quoting: "say ""cheese"", please" is one
        // field, and its comma does not split it.
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"')
            list.back() += line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            list.emplace_back();
        else
            list.back() += c;
    }
    return list;
}

// The README's verification command for one reply, with its placeholders filled in.
std::string readmeCommand(const std::string& readme, const std::string& file, const std::string& hash) {
    const auto start = readme.find("    openssl ts -verify");
    // The command takes two lines in the README: the inner search finds the end of the first, the
    // outer one the end of the second, and the text is cut there.
    std::string command = readme.substr(start, readme.find('\n', readme.find('\n', start) + 1) - start);
    // 6 and 11 are the lengths of the two placeholders. Both must be in the README as written
    // here, or find gives npos and replace throws.
    command.replace(command.find("<file>"), 6, file);
    command.replace(command.find("<head_hash>"), 11, hash);
    return command;
}

class CustodyExportTest : public LibraryFolder {
protected:
    void SetUp() override {
        LibraryFolder::SetUp();
        custodyWorld().reset();
        store = openStore();
        exports = folder / "exports";
        // An export makes its own folder but not the one it goes into, so that has to exist
        // beforehand.
        fs::create_directories(exports);
    }
    // Appends one event. Without a document it belongs to the library as a whole, and the type can
    // be changed to imitate mail, model or document events.
    void appendNote(std::map<std::string, std::string> data, std::optional<std::int64_t> document = {},
                    const std::string& type = "note") {
        store->appendCustody({{type, document, std::move(data), {}}});
    }
    std::vector<CustodyRow> allRows() {
        return store->database().withConnection([](const SQLConnection& c) { return custodyRows(c); });
    }

    std::unique_ptr<ImportStore> store;
    fs::path exports;
};

TEST_F(CustodyExportTest, AnEmptyLogExportsAnEmptyHistory) {
    const CustodyHistoryExport result = store->custodyExports().exportCustodyHistory(exports);
    // The export is itself recorded, but after the log was read, so the result counts no events
    // while the log then holds one.
    EXPECT_EQ(result.events, 0);
    EXPECT_TRUE(result.folder.filename().string().starts_with("Chain of Custody "));
    // The name contains a time, whose colons are replaced, since some file systems don't allow
    // them.
    EXPECT_EQ(result.folder.filename().string().find(':'), std::string::npos);
    EXPECT_EQ(readFile(result.folder / "custody.jsonl"), "");
    EXPECT_EQ(readFile(result.folder / "anchors.csv"), "id,sequence,head_hash,authority,gen_time,file\n");
    EXPECT_EQ(readFile(result.folder / "bitcoin.csv"), "id,sequence,head_hash,calendar,block_height,file\n");
    // The exported root has to be the one the authority signs under, or the README's command could
    // not verify the replies.
    EXPECT_EQ(readFile(result.folder / "certificates" / "sectigo-qualified-ts-ca-r35.pem"),
              custodyWorld().qualified->rootPEM());
    const auto rows = allRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].type, "exported");
    EXPECT_EQ(rows[0].data().at("sha256"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(rows[0].data().at("kind"), "history");
}

TEST_F(CustodyExportTest, TheFolderVerifiesWithOutsideTools) {
    // Umlauts, a slash and quotes are what JSON writers may escape in different ways. The hash
    // covers the payload's exact text, so the export has to give it back unchanged.
    appendNote({{"note", "Grüße / ünïcode \"quoted\""}});
    appendNote({{"n", "2"}}, 7);
    // Taken before any stamp, so this is the head at event 2. The second authority's reply is made
    // for the same hash.
    const CustodyHead head = *store->custody().custodyHead();
    ASSERT_TRUE(store->custodyAnchors().timestampNow(CustodyTimestamp::defaultAuthority()));
    // A second authority's stamp of the same head takes a second name.
    const Bytes reply =
        CustodyTimestamp::post(CustodyTimestamp::request(head.hash, 9), CustodyTimestamp::freeAuthority());
    const double time = CustodyTimestamp::stampedTime(reply, head.hash, CustodyTimestamp::freeAuthority());
    ASSERT_EQ(store->custodyAnchors().stampBitcoin(), 2);
    store->database().withConnection([&](const SQLConnection& c) {
        // Inserted around the store, so the log has no custody_anchored event for this row. It
        // shares event 2 with the first anchor, which forces a second file name.
        c.execute("INSERT INTO custody_anchors (sequence, head_hash, authority, gen_time, recorded_at, response)\n"
                  "VALUES (2, ?1, ?2, ?3, 0, ?4)",
                  {SQLValue(head.hash), CustodyTimestamp::freeAuthority(), time, SQLValue(reply)});
        // No real stamp: its authority has quotes and a comma, so the row shows whether the CSV is
        // quoted properly.
        c.execute("INSERT INTO custody_anchors (sequence, head_hash, authority, gen_time, recorded_at, response)\n"
                  "VALUES (1, x'00', 'say \"cheese\", please', 0, 0, x'00')");
        // This calendar has no host to name a file after, so the export must fall back on a plain
        // name.
        c.execute("INSERT INTO custody_ots (sequence, head_hash, calendar, proof, recorded_at)\n"
                  "VALUES (1, x'00', 'no address', x'00', 0)");
    });
    const CustodyHistoryExport result = store->custodyExports().exportCustodyHistory(exports);
    // One anchor from timestampNow and two inserted; the proofs are two from the calendars and one
    // inserted.
    EXPECT_EQ(result.anchors, 3);
    EXPECT_EQ(result.proofs, 3);
    const fs::path& out = result.folder;

    // Every line re-hashed here from its own fields and the line before.
    const auto jsonLines = lines(readFile(out / "custody.jsonl"));
    ASSERT_EQ(jsonLines.size(), std::size_t(result.events));
    std::string previous;
    for (std::size_t i = 0; i < jsonLines.size(); ++i) {
        const auto row = nlohmann::json::parse(jsonLines[i]);
        EXPECT_EQ(row["sequence"], i + 1);
        // Each line names the hash of the line before it; the first has an empty text there.
        EXPECT_EQ(row["previous"], previous);
        std::string input;
        // The hash input starts with the previous hash as raw bytes, two hex digits to a byte, not
        // as its text. For the first line nothing is put in front.
        for (std::size_t k = 0; k < previous.size(); k += 2)
            input += char(std::stoi(previous.substr(k, 2), nullptr, 16));
        // The fields are joined with bars. A library-wide event has no document, so its field is
        // empty and two bars meet: v1|1|note||, then the time and the payload.
        input += "v1|" + std::to_string(std::int64_t(row["sequence"])) + "|" + std::string(row["type"]) + "|" +
                 (row["document"].is_null() ? "" : std::to_string(std::int64_t(row["document"]))) + "|" +
                 std::string(row["created_at"]) + "|" + std::string(row["payload"]);
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
        EXPECT_EQ(row["hash"], lowerHex(digest, sizeof digest)) << jsonLines[i];
        previous = row["hash"];
    }
    EXPECT_NE(jsonLines[0].find("ünïcode"), std::string::npos);
    EXPECT_NE(jsonLines[0].find(" / "), std::string::npos);

    // The replies verify with openssl as the README says, the free authority's with its own root.
    const std::string readme = readFile(out / "README.txt");
    const auto anchorLines = lines(readFile(out / "anchors.csv"));
    ASSERT_EQ(anchorLines.size(), 4u);
    // Both stamps cover event 2, so the first takes the plain number and the next one a suffix.
    EXPECT_EQ(fields(anchorLines[1])[5], "anchors/2.tsr");
    EXPECT_EQ(fields(anchorLines[2])[5], "anchors/2-2.tsr");
    EXPECT_TRUE(anchorLines[3].starts_with("3,1,00,\"say \"\"cheese\"\", please\",")) << anchorLines[3];
    // The inserted row's time of 0 must come out as the start of 1970 in UTC.
    EXPECT_EQ(fields(anchorLines[3])[4], "1970-01-01T00:00:00Z");
    // Only the first two rows hold real replies; the third has a single byte and could not verify.
    for (int i = 1; i <= 2; ++i) {
        const auto f = fields(anchorLines[std::size_t(i)]);
        // Cuts off "anchors/" (8 characters) and ".tsr" (4), so "anchors/2-2.tsr" with its 15
        // characters leaves the 3 of "2-2", the part the README's placeholder stands for.
        std::string command = readmeCommand(readme, f[5].substr(8, f[5].size() - 12), f[2]);
        // 31 is the length of the certificate's name. The second reply was signed under the other
        // root, so the printed command must name that one instead.
        if (i == 2) command.replace(command.find("sectigo-qualified-ts-ca-r35.pem"), 31, "freetsa-root.pem");
        // The command's paths are relative to the export, so it has to run inside that folder.
        EXPECT_NE(qor::testing::run("cd '" + out.string() + "' && " + command).find("Verification: OK"),
                  std::string::npos);
    }

    // Every proof reads back as its own row's, commits to that row's hash, and the two calendars
    // on one host keep a file each.
    const auto proofLines = lines(readFile(out / "bitcoin.csv"));
    ASSERT_EQ(proofLines.size(), 4u);
    const auto stored = [&](const std::string& id) {
        return store->database().withConnection([&](const SQLConnection& c) {
            const Bytes proof = c.query("SELECT proof FROM custody_ots WHERE id = ?1", {std::int64_t(std::stoll(id))})
                                    .at(0)
                                    .at(0)
                                    .blobValue()
                                    .value_or(Bytes{});
            return std::string(proof.begin(), proof.end());
        });
    };
    const std::string names[] = {"bitcoin/3-127.0.0.1.ots", "bitcoin/3-127.0.0.1-" + fields(proofLines[2])[0] + ".ots",
                                 "bitcoin/1-calendar.ots"};
    for (std::size_t i = 1; i <= 3; ++i) {
        const auto f = fields(proofLines[i]);
        EXPECT_EQ(f[5], names[i - 1]);
        const std::string bytes = readFile(out / f[5]);
        EXPECT_EQ(bytes, stored(f[0])) << f[5];
        // The inserted proof is no readable one. Its byte still has to be exported as stored, but
        // there is nothing to parse.
        if (i == 3) continue;
        EXPECT_EQ(f[4], "pending");
        const auto proof = OpenTimestamps::parse(Bytes(bytes.begin(), bytes.end()));
        EXPECT_EQ(lowerHex(proof.digest.data(), proof.digest.size()), f[2]);
    }
    // The two proofs differ, so the comparisons above would have noticed files swapped between the
    // calendars.
    EXPECT_NE(stored(fields(proofLines[1])[0]), stored(fields(proofLines[2])[0]));
}

TEST_F(CustodyExportTest, ADocumentsRowsAndItsMailSteps) {
    const std::string sha = sha256Hex("content");
    appendNote({{"sha256", sha}, {"message_id", "<old@example>"}}, std::nullopt, "mail_origin");
    // Events 1 and 2 belong to an earlier document with the same content. The new document's
    // export must not take up that one's mail step, though the hash matches.
    appendNote({{"sha256", sha}}, 99, "document_deleted");
    ASSERT_TRUE(store->documents().addDocument(sha, "bill.pdf", 7, "queued", "mail", {}));
    const std::int64_t id = scalar(store->database(), "SELECT id FROM documents");
    // Event 4 names no document and is tied to this one by its content hash alone. Event 5 has
    // another hash and event 6 another document, so both must stay out.
    appendNote({{"sha256", sha}, {"message_id", "<new@example>"}}, std::nullopt, "mail_origin");
    appendNote({{"sha256", sha256Hex("other")}}, std::nullopt, "mail_origin");
    appendNote({{"n", "1"}}, id + 1);
    const fs::path file = exports / "bill.custody.jsonl";
    store->custodyExports().exportCustody(id, file, "pdfa",
                                          [](const CustodyExport& e) { return custodyJSONLines(e.rows); });
    const auto all = allRows();
    const auto exported = lines(readFile(file));
    ASSERT_EQ(exported.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(exported[0])["sequence"], 3);
    // The link is the hash of event 2 in the full log, which is not among the exported lines. A
    // document's export therefore keeps the log's own links instead of forming a new chain.
    EXPECT_EQ(nlohmann::json::parse(exported[0])["previous"], lowerHex(all[1].hash.data(), 32));
    EXPECT_EQ(nlohmann::json::parse(exported[1])["sequence"], 4);
    EXPECT_EQ(all.back().type, "exported");
    EXPECT_EQ(all.back().document, id);
    EXPECT_EQ(all.back().data().at("kind"), "pdfa");
    // The recorded hash is that of the file as it lies on disk, so the log can later show whether
    // a given export is the one that was made.
    EXPECT_EQ(all.back().data().at("sha256"), sha256Hex(readFile(file)));
}

TEST_F(CustodyExportTest, AFailedExportLeavesNoFileAndNoEvent) {
    appendNote({{"n", "1"}});
    // The text is rendered by the caller's function, so its failure has to leave the target as it
    // was: no new file, and an existing one with its old content.
    const auto failing = [](const CustodyExport&) -> std::string { throw std::runtime_error("render failed"); };
    const fs::path fresh = exports / "fresh.jsonl";
    EXPECT_EQ(failureText([&] { store->custodyExports().exportCustody(std::nullopt, fresh, "csv", failing); }),
              "render failed");
    EXPECT_FALSE(fs::exists(fresh));
    const fs::path kept = exports / "kept.jsonl";
    std::ofstream(kept) << "old";
    EXPECT_THROW(store->custodyExports().exportCustody(std::nullopt, kept, "csv", failing), std::runtime_error);
    EXPECT_EQ(readFile(kept), "old");
    // A folder of the same name already there: the second export of that second fails.
    for (int second = 0; second < 2; ++second) {
        // Export folders are named to the second. Taking the names of this second and the next
        // makes the collision certain even if the clock moves on before the export starts.
        std::string stamp = custodyTimeText(CustodyClock::now() + std::chrono::seconds(second));
        std::replace(stamp.begin(), stamp.end(), ':', '.');
        fs::create_directories(exports / ("Chain of Custody " + stamp));
    }
    EXPECT_THROW(store->custodyExports().exportCustodyHistory(exports), fs::filesystem_error);
    EXPECT_THROW(store->custodyExports().exportCustodyHistory(folder / "missing"), fs::filesystem_error);
    // Only the note is in the log: an export is recorded once it has succeeded, so none of the
    // failures above left an event.
    EXPECT_EQ(allRows().size(), 1u);
}

TEST_F(CustodyExportTest, TheReadme) {
    const std::string& readme = custodyExportReadme();
    EXPECT_TRUE(readme.starts_with("Quorrel: the library's history (chain of custody)\n"));
    // The length is counted in bytes, so a letter outside ASCII would count more than once.
    for (const std::string& line : lines(readme)) EXPECT_LE(line.size(), 93u) << line;
    EXPECT_NE(readme.find("\n    ots verify -d <head_hash> bitcoin/<file>.ots\n"), std::string::npos);
    EXPECT_NE(readme.find("-CAfile certificates/freetsa-root.pem"), std::string::npos);
    EXPECT_TRUE(readme.ends_with("    vault_created: Library password set\n"));
    // The labels are listed in byte order, where the underscore comes before the letter s, so
    // site_removed precedes sites_approved.
    EXPECT_LT(readme.find("    site_removed:"), readme.find("    sites_approved:"));
}

TEST_F(CustodyExportTest, StepsCarryTheirModels) {
    ASSERT_TRUE(store->documents().addDocument(sha256Hex("a"), "a.pdf", 1, "queued", "upload", {}));
    const std::int64_t id = scalar(store->database(), "SELECT id FROM documents");
    appendNote({{"manifest", "m1"}, {"llm", "old"}}, std::nullopt, "models");
    // The same manifest is recorded twice with different models; the steps that name m1 must show
    // the later record.
    appendNote({{"manifest", "m1"}, {"llm", "new"}}, std::nullopt, "models");
    // Without a manifest this record can't be matched to a step, and it must not disturb those
    // that can.
    appendNote({{"llm", "no manifest"}}, std::nullopt, "models");
    appendNote({{"manifest", "m1"}}, id, "document_saved");
    appendNote({{"manifest", "m1"}}, id, "document_saved");
    // No models event names m2, so this step has no models, which is not an error.
    appendNote({{"manifest", "m2"}}, id, "document_saved");
    store->database().withConnection([&](const SQLConnection& c) {
        // Written directly, because the payload is not JSON. The sequence has to follow on: one
        // added document, three models events and three saved steps make 7, so this is 8.
        c.execute("INSERT INTO custody_events (sequence, type, document_id, created_at, payload, hash)\n"
                  "VALUES (8, 'document_edited', ?1, 'now', 'not json', x'00')",
                  {id});
    });
    const auto steps = store->custody().custodySteps(id);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].type, "document_added");
    // The app entry was not given to appendNote; the store adds it to the payload when it writes
    // an event.
    const std::map<std::string, std::string> newest{{"app", appVersion()}, {"llm", "new"}, {"manifest", "m1"}};
    EXPECT_EQ(steps[1].models, newest);
    EXPECT_EQ(steps[2].models, newest);
    EXPECT_EQ(steps[3].models, std::nullopt);
    // An unreadable payload gives a step without data or models, so one bad event does not keep
    // the others from being shown.
    EXPECT_TRUE(steps[4].data.empty());
    EXPECT_EQ(steps[4].models, std::nullopt);
    EXPECT_TRUE(store->custody().custodySteps(id + 5).empty());
    // The count is fixed, so adding or removing a label means changing it here.
    EXPECT_EQ(custodyEventLabels().size(), 39u);
    EXPECT_EQ(custodyEventLabels().at("models"), "AI models recorded");
}

} // namespace
} // namespace qor::test
