#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class PDFDoc;
class Page;

namespace qor {

// The instant by which a page's drawing or text must be done. poppler looks at it every few
// operators of the page's content and stops there once it has passed.
struct Deadline {
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::time_point::max();

    static Deadline in(std::chrono::steady_clock::duration budget) {
        return {std::chrono::steady_clock::now() + budget};
    }
    bool passed() const { return std::chrono::steady_clock::now() >= at; }
};

// One page of an open PDF, valid while its document is.
struct PdfPage {
    PDFDoc* document = nullptr;
    Page* page = nullptr;
    int index = 0; // from 0
};

// A PDF opened by poppler over bytes that stay where they are, or over bytes of its own. Neither
// the document nor its pages may be used by two threads at once.
class PdfDocument {
public:
    // Nothing when the bytes are not a PDF poppler can open; a password-protected one opens locked.
    // The bytes must outlive the document.
    static std::unique_ptr<PdfDocument> over(std::string_view bytes);
    static std::unique_ptr<PdfDocument> holding(std::string bytes);
    static std::unique_ptr<PdfDocument> load(const std::filesystem::path& file);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Locked: encrypted, and the empty password does not open it.
    bool locked() const { return locked_; }
    int pages() const;
    // Nothing for an index outside the document, or a locked one.
    std::optional<PdfPage> page(int index) const;

private:
    PdfDocument(std::string owned, std::string_view bytes);

    std::string owned_;
    std::unique_ptr<PDFDoc> document_;
    bool locked_ = false;
};

} // namespace qor
