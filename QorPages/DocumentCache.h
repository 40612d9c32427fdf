#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/ErrorCode.h"
#include "services/PageFailure.h"
#include "services/SharedBytes.h"

class QPDF;
class QPDFPageObjectHelper;

namespace qor {

class ContentBounds;
class PageIndex;
class PdfDocument;
struct Deadline;

// One reader's poppler and qpdf objects for one PDF. Neither library's document may be used by
// two threads at once, so such a set serves one read at a time.
class OpenDocument {
public:
    explicit OpenDocument(SharedBytes bytes);
    ~OpenDocument();
    OpenDocument(const OpenDocument&) = delete;
    OpenDocument& operator=(const OpenDocument&) = delete;

    std::string_view bytes() const { return bytes_.view(); }
    // poppler's document; nothing when poppler cannot open the file, or qpdf found a size it
    // declares past PdfLimits (QorPages/PdfLimits.h), a page tree that PageTree refuses, or could
    // not read it to look.
    PdfDocument* rendered() const { return rendered_.get(); }
    // Why the page tree was refused.
    const std::optional<PageFailure>& refusal() const { return refusal_; }
    // When poppler's document is missing, what kind of file it is: one past the limits or whose page
    // tree is refused (tooLarge), bytes that are no PDF (notPDF), or a PDF that can't be opened (damaged).
    ErrorCode unreadableAs() const;
    // The pages the page tree holds, when qpdf read it to the end: the page count a file
    // declares may be any number.
    std::optional<std::int64_t> pageCount() const { return pageCount_; }
    // qpdf's reading of the file; nothing when qpdf cannot open it.
    QPDF* parsed();
    // The page (counted from 0) in qpdf's reading, as pageAt finds it (QorPages/PageGeometry.h);
    // nothing when qpdf cannot open the file or finds no such page.
    std::optional<QPDFPageObjectHelper> parsedPage(std::int64_t index);
    // poppler's document of a copy of the file that shows every page turned by the rotation (0, 90,
    // 180 or 270 degrees clockwise, whatever the page's own /Rotate), made on first need; nothing
    // when the copy cannot be made or opened.
    PdfDocument* turned(int rotation);
    // Why the page (counted from 0) is not drawn (QorPages/ContentBounds.h); nothing when it may be,
    // or when the pass that looks ran past the deadline, which the caller then finds passed.
    std::optional<std::string> drawingRefused(std::int64_t index, const Deadline& deadline);

private:
    SharedBytes bytes_; // the libraries read them in place
    std::unique_ptr<PdfDocument> rendered_;
    std::unique_ptr<QPDF> parsed_;
    std::unique_ptr<PageIndex> pages_; // of parsed_, made with it
    bool parseTried_ = false;
    bool passwordLocked_ = false; // what qpdf said when it could not open the file
    std::optional<PageFailure> refusal_;
    bool beyondLimits_ = false;
    std::optional<std::int64_t> pageCount_;
    std::array<std::unique_ptr<PdfDocument>, 4> turned_;
    std::array<bool, 4> turnedTried_{};
    std::unique_ptr<ContentBounds> bounds_;
};

// The last few PDFs the page service opened, kept by the SHA-256 of their bytes, so that reading
// the pages of one document does not parse it again for every page. Bytes that came as a sealed
// memory file are known again by that file without being hashed again, so the next page of a large
// PDF costs no pass over its bytes. A read checks a set of
// objects out and gives it back when its lease ends; two reads of one file at the same time get
// two sets. The oldest files go once more than `maxDocuments` files or `maxBytes` bytes are kept.
class DocumentCache {
public:
    class Lease {
    public:
        Lease(DocumentCache& cache, std::string key, std::unique_ptr<OpenDocument> document);
        Lease(Lease&&) = default;
        ~Lease();

        OpenDocument& operator*() const { return *document_; }
        OpenDocument* operator->() const { return document_.get(); }

    private:
        DocumentCache* cache_;
        std::string key_;
        std::unique_ptr<OpenDocument> document_;
    };

    DocumentCache(std::size_t maxDocuments, std::size_t maxBytes, std::size_t setsPerDocument);

    Lease checkOut(std::string_view pdf);
    Lease checkOut(const SharedBytes& pdf);
    // Drops every set not checked out, as when memory runs short.
    void clear();
    // How many sets wait to be checked out, over all files.
    std::size_t idleSets();

private:
    struct Entry {
        std::string key;
        SharedBytes bytes;
        // The last sealed file these bytes came in, held so that its identity stays its own.
        SharedBytes file;
        std::vector<std::unique_ptr<OpenDocument>> idle;

        std::size_t heldBytes() const;
    };

    // A set to lend: one that waits, or else the bytes to open one from.
    struct Taken {
        std::string key;
        std::unique_ptr<OpenDocument> document;
        SharedBytes bytes;
    };
    Taken take(Entry& entry); // with the lock held
    Lease lease(Taken taken);
    void checkIn(const std::string& key, std::unique_ptr<OpenDocument> document);
    // Moves the file's entry to the front, adding it with `bytes()` when it is new, and drops the
    // oldest entries beyond the bounds into `dropped`, to be destroyed outside the lock.
    Entry& use(const std::string& key, const std::function<SharedBytes()>& bytes, std::vector<Entry>& dropped);

    const std::size_t maxDocuments_;
    const std::size_t maxBytes_;
    const std::size_t setsPerDocument_;
    std::mutex mutex_;
    std::list<Entry> entries_; // the most recently used first
};

} // namespace qor
