#pragma once

#include <array>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class QPDF;

namespace qor {

class PdfDocument;

// One reader's poppler and qpdf objects for one PDF. Neither library's document may be used by
// two threads at once, so such a set serves one read at a time.
class OpenDocument {
public:
    explicit OpenDocument(std::shared_ptr<const std::string> bytes);
    ~OpenDocument();
    OpenDocument(const OpenDocument&) = delete;
    OpenDocument& operator=(const OpenDocument&) = delete;

    std::string_view bytes() const { return *bytes_; }
    // poppler's document; nothing when poppler cannot open the file.
    PdfDocument* rendered() const { return rendered_.get(); }
    // qpdf's reading of the file, made on first need; nothing when qpdf cannot open it.
    QPDF* parsed();
    // poppler's document of a copy of the file that shows every page turned by the rotation (0, 90,
    // 180 or 270 degrees clockwise, whatever the page's own /Rotate), made on first need; nothing
    // when the copy cannot be made or opened.
    PdfDocument* turned(int rotation);

private:
    std::shared_ptr<const std::string> bytes_; // the libraries read them in place
    std::unique_ptr<PdfDocument> rendered_;
    std::unique_ptr<QPDF> parsed_;
    bool parseTried_ = false;
    std::array<std::unique_ptr<PdfDocument>, 4> turned_;
    std::array<bool, 4> turnedTried_{};
};

// The last few PDFs the page service opened, kept by the SHA-256 of their bytes, so that reading
// the pages of one document does not parse it again for every page. A read checks a set of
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
    // Drops every set not checked out, as when memory runs short.
    void clear();
    // How many sets wait to be checked out, over all files.
    std::size_t idleSets();

private:
    struct Entry {
        std::string key;
        std::shared_ptr<const std::string> bytes;
        std::vector<std::unique_ptr<OpenDocument>> idle;
    };

    void checkIn(const std::string& key, std::unique_ptr<OpenDocument> document);
    // Moves the file's entry to the front, adding it when it is new, and drops the oldest
    // entries beyond the bounds into `dropped`, to be destroyed outside the lock.
    Entry& use(const std::string& key, std::string_view pdf, std::vector<Entry>& dropped);

    const std::size_t maxDocuments_;
    const std::size_t maxBytes_;
    const std::size_t setsPerDocument_;
    std::mutex mutex_;
    std::list<Entry> entries_; // the most recently used first
};

} // namespace qor
