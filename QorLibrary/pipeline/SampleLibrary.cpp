/*
 * Prints the sample documents as PDFs and enters them in a library with their text, cards and
 * index already filled in. Markdown prose is turned into printable lines and cut into pages, and
 * those same lines give both the PDF and the stored page text. All PDFs are written to a private
 * temporary folder first; then each is sealed under its hash and recorded in the store. Samples
 * whose names the library already lists are passed over, so a repeated call adds just the ones it
 * lacks.
 */
#include "pipeline/SampleLibrary.h"

#include "intake/ImportIntake.h"
#include "opening/Library.h"
#include "store/ImportStore.h"
#include "store/documents/DocumentStore.h"
#include "store/chunks/ChunkStore.h"
#include "store/documents/LibraryRowStore.h"
#include "pipeline/Indexer.h"
#include "pipeline/SampleDocuments.h"
#include "reading/PageTranscript.h"
#include "database/SealedFile.h"

#include <QorPages/SampleLines.h>
#include <services/MessageCoding.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace qor::SampleLibrary {

namespace {

constexpr std::size_t linesPerPage = 34;
constexpr double textSize = 11;
constexpr double scanDPI = 150;

// The search goes on after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Lays a table row out as one line, its last cell set off by a tab and the others joined by five
// spaces: "| Labor, licensed plumber | 2 hours | $180.00 |" gives the first two cells, a tab, then
// $180.00. Empty cells are dropped, and a lone cell stands without a tab.
std::optional<std::string> tableLine(const std::string& row) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t bar = row.find('|'); start <= row.size(); bar = row.find('|', start)) {
        const std::string piece =
            trimmed(row.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (!piece.empty()) pieces.push_back(piece);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // A row is the rule under a table's heading only if all its cells are dashes and colons, so an
    // amount such as -$79.55 does not make it one. A row without cells also prints nothing.
    const bool rule = std::all_of(pieces.begin(), pieces.end(), [](const std::string& piece) {
        return piece.find_first_not_of("-:") == std::string::npos;
    });
    if (pieces.empty() || rule) return std::nullopt;
    if (pieces.size() == 1) return pieces.front();
    std::string line;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) line += (i ? "     " : "") + pieces[i];
    return line + "\t" + pieces.back();
}

} // namespace

// Bold marks go first, so the tests below see the bare line. Section headings lose their mark and
// are set in capitals, table rows go through `tableLine`, and the rest, blank lines and the "# "
// title included, stays as written.
std::vector<std::string> printableLines(const std::string& markdown) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = markdown.find('\n', start);
        std::string line =
            replaced(markdown.substr(start, end == std::string::npos ? std::string::npos : end - start), "**", "");
        if (line.starts_with("## ")) {
            line = line.substr(3);
            std::transform(line.begin(), line.end(), line.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            lines.push_back(line);
        } else if (line.starts_with("|")) {
            if (auto row = tableLine(line)) lines.push_back(*row);
        } else {
            lines.push_back(line);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Returns false when the store does not take the document or its row can't be found. `elements`
// must have an entry for every page, since both are read by the same index.
bool addSample(const std::filesystem::path& file, const std::string& name, const std::string& prose,
               const std::vector<std::string>& pages, const DocumentCard& card,
               const std::vector<std::optional<std::string>>& elements, ImportStore& store) {
    const auto [sha256, bytes] = ImportIntake::sha256(file);
    const auto sealed = store.sealedFileURL(sha256);
    if (!std::filesystem::exists(sealed)) store.sealFile(file, sha256);
    if (!store.documents().addDocument(sha256, name, bytes, "adding", "sample", {})) return false;
    std::optional<std::int64_t> id;
    // `addDocument` is used here only as a yes or no, so the new row's number is looked up by the
    // file's hash.
    store.database().withConnection([&](const SQLConnection& c) {
        const SQLRows rows = c.query("SELECT id FROM documents WHERE sha256 = ?1", {sha256});
        if (!rows.empty()) id = rows[0][0].intValue();
    });
    if (!id) return false;
    for (std::size_t page = 0; page < pages.size(); ++page)
        store.documents().savePage(*id, static_cast<std::int64_t>(page), pages[page], std::nullopt, elements[page],
                                   "sample", std::nullopt, 0, std::nullopt);
    store.documents().setPageCount(static_cast<std::int64_t>(pages.size()), *id);
    store.documents().saveProse(prose, *id, 0);
    const std::vector<Chunk> chunks = Indexer::chunks(prose, card, "");
    // The samples carry no vectors, but the list still needs one entry per chunk, so it is filled
    // with empty ones.
    store.chunks().saveIndex(card, chunks, std::vector<std::vector<float>>(chunks.size()), std::nullopt, *id, 0);
    // Comes last, so the document is finished only once its pages, prose and index are saved.
    store.documents().finishDocument(*id);
    return true;
}

std::int64_t add(ImportStore& store, Form form) {
    // The PDFs are plain bytes: only this user's runtime folder may hold them until they are sealed.
    const auto folder = Library::runtimeFolder() / ("Samples-" + PageTranscript::requestID());
    Library::makePrivateFolder(folder);
    // The folder is removed however the function is left, by an exception too. The error code
    // keeps the removal from throwing inside a destructor.
    struct Remove {
        std::filesystem::path folder;
        ~Remove() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } remove{folder};
    std::set<std::string> names;
    for (const LibraryRow& row : store.rows().libraryRows()) names.insert(row.name);
    // Keeps the lines as they were cut for the PDF, so the stored text and boxes follow the same
    // page breaks.
    struct Written {
        const SampleDocument* sample;
        std::vector<SamplePDF::Lines> pages;
        std::filesystem::path file;
    };
    // Every PDF is written before any sample is added: a page service that can't be reached adds nothing.
    std::vector<Written> written;
    for (const SampleDocument& sample : SampleDocuments::documents()) {
        if (names.contains(sample.name)) continue;
        const std::vector<std::string> lines = printableLines(sample.prose);
        std::vector<SamplePDF::Lines> pages;
        // The last page takes what is left. The longest samples come to 30 lines once their table
        // rules are dropped, so each now fills one page.
        for (std::size_t at = 0; at < lines.size(); at += linesPerPage)
            pages.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(at),
                               lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), at + linesPerPage)));
        const auto file = folder / sample.name;
        SampleFiles::write(
            {pages, textSize, form == Form::tagged, form == Form::scan ? std::optional<double>(scanDPI) : std::nullopt},
            file);
        written.push_back({&sample, std::move(pages), file});
    }
    std::int64_t added = 0;
    for (const auto& [sample, pages, file] : written) {
        std::vector<std::string> texts;
        std::vector<std::optional<std::string>> elements;
        for (const SamplePDF::Lines& page : pages) {
            std::string text;
            std::vector<PageElement> pageElements;
            for (std::size_t i = 0; i < page.size(); ++i) {
                // The stored text has no bullet mark, and the tab before an amount becomes five
                // spaces.
                std::string shown = page[i].starts_with("- ") ? page[i].substr(2) : page[i];
                text += (i ? "\n" : "") + replaced(shown, "\t", "     ");
                pageElements.push_back({replaced(replaced(page[i], "- ", ""), "\t", "     "),
                                        SamplePDF::lineBox(static_cast<std::int64_t>(i), textSize), "text"});
            }
            texts.push_back(text);
            // A plain PDF has no page elements, but an empty entry is still added to keep the list
            // as long as the pages.
            if (form == Form::plain) {
                elements.emplace_back();
            } else {
                elements.emplace_back(MessageCoding::encode(pageElements));
            }
        }
        if (addSample(file, sample->name, sample->prose, texts, sample->card, elements, store)) ++added;
    }
    return added;
}

} // namespace qor::SampleLibrary
