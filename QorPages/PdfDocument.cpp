#include "QorPages/PdfDocument.h"

#include <Error.h>
#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>

#include <fstream>
#include <iterator>

namespace qor {
namespace {

// poppler's settings, made once for the process before the first document and kept until it
// ends, past any document still open then; its complaints about damaged files are not ours to log.
// The pointer is volatile so that the optimiser keeps it, and the leak checker sees it held.
void popplerReady() {
    static const GlobalParamsIniter* volatile settings =
        new GlobalParamsIniter([](ErrorCategory, Goffset, const char*) {});
    (void)settings;
}

} // namespace

PdfDocument::PdfDocument(std::string owned, std::string_view bytes) : owned_(std::move(owned)) {
    popplerReady();
    const std::string_view view = owned_.empty() ? bytes : std::string_view(owned_);
    if (view.empty()) return;
    document_ = std::make_unique<PDFDoc>(new MemStream(view.data(), 0, Goffset(view.size()), Object(objNull)));
    if (document_->isOk()) return;
    locked_ = document_->getErrorCode() == errEncrypted;
    if (!locked_) document_.reset();
}

PdfDocument::~PdfDocument() = default;

std::unique_ptr<PdfDocument> PdfDocument::over(std::string_view bytes) {
    std::unique_ptr<PdfDocument> opened(new PdfDocument({}, bytes));
    return opened->document_ ? std::move(opened) : nullptr;
}

std::unique_ptr<PdfDocument> PdfDocument::holding(std::string bytes) {
    std::unique_ptr<PdfDocument> opened(new PdfDocument(std::move(bytes), {}));
    return opened->document_ ? std::move(opened) : nullptr;
}

std::unique_ptr<PdfDocument> PdfDocument::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    return holding({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

int PdfDocument::pages() const { return locked_ ? 0 : document_->getNumPages(); }

std::optional<PdfPage> PdfDocument::page(int index) const {
    if (locked_ || index < 0 || index >= pages()) return std::nullopt;
    Page* found = document_->getPage(index + 1);
    if (!found) return std::nullopt;
    return PdfPage{document_.get(), found, index};
}

} // namespace qor
