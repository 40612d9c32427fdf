#include "QorPages/DocumentCache.h"

#include "QorPages/BoundedDecoding.h"
#include "QorPages/ContentBounds.h"
#include "QorPages/PageGeometry.h"
#include "QorPages/PdfDocument.h"
#include "QorPages/PdfLimits.h"
#include "QorPages/PageTree.h"

#include <openssl/evp.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdint>

namespace qor {
namespace {

// Whether a line of the file begins an object numbered beyond 8,388,607, the most objects a PDF
// may hold. When poppler rebuilds a damaged cross-reference table it reads such lines and sizes
// its table by the highest number, so a file of a few kilobytes naming object 60,000,000 would
// cost it gigabytes and minutes.
bool numbersTooManyObjects(std::string_view pdf) {
    constexpr std::int64_t mostObjects = 8'388'607;
    auto isBlank = [](char ch) { return ch == ' ' || ch == '\t'; };
    auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
    std::size_t i = 0;
    auto skip = [&](auto test) {
        const auto from = i;
        while (i < pdf.size() && test(pdf[i])) ++i;
        return i - from;
    };
    while (i < pdf.size()) {
        skip(isBlank);
        const auto start = i;
        std::int64_t number = 0;
        for (; i < pdf.size() && isDigit(pdf[i]) && number <= mostObjects; ++i) number = number * 10 + (pdf[i] - '0');
        skip(isDigit);
        if (number > mostObjects && i > start && skip(isBlank) && skip(isDigit) && skip(isBlank) &&
            pdf.substr(i, 3) == "obj")
            return true;
        skip([](char ch) { return ch != '\n' && ch != '\r'; });
        skip([](char ch) { return ch == '\n' || ch == '\r'; });
    }
    return false;
}

// A copy of the PDF that shows every page turned by the rotation. poppler orders words as a page
// is shown, so text that does not run upright as shown is read again from the copy that shows it
// upright.
std::unique_ptr<PdfDocument> turnedCopy(std::string_view pdf, int rotation) {
    try {
        QPDF source;
        BoundedDecoding::open(source, "turned", pdf);
        for (auto& page : QPDFPageDocumentHelper(source).getAllPages())
            page.getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotation));
        QPDFWriter writer(source);
        writer.setOutputMemory();
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.setPreserveEncryption(false);
        writer.write();
        const auto buffer = writer.getBufferSharedPointer();
        const auto* bytes = reinterpret_cast<const char*>(buffer->getBuffer());
        return PdfDocument::holding(std::string(bytes, buffer->getSize()));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (std::exception&) {
        return nullptr;
    }
}

std::string sha256(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return {reinterpret_cast<const char*>(digest), length};
}

} // namespace

// poppler is handed only a file whose every stream declares sizes within the limits, or one locked
// by a password, of which it reads nothing more than its cross-reference table without it.
OpenDocument::OpenDocument(SharedBytes bytes) : bytes_(std::move(bytes)) {
    const auto pdf = bytes_.view();
    if (pdf.empty()) return;
    beyondLimits_ = numbersTooManyObjects(pdf);
    if (beyondLimits_) return;
    auto* checked = parsed();
    if (!passwordLocked_ && !checked) return;
    beyondLimits_ = checked && !PdfLimits::within(*checked);
    if (beyondLimits_) return;
    if (checked) {
        auto tree = PageTree::walk(*checked);
        refusal_ = std::move(tree.refusal);
        pageCount_ = tree.pages;
        if (refusal_) return;
    }
    rendered_ = PdfDocument::over(pdf);
}

ErrorCode OpenDocument::unreadableAs() const {
    if (beyondLimits_ || refusal_) return ErrorCode::tooLarge;
    // Readers look for the header within the first kilobyte; bytes without one were never a PDF.
    const auto pdf = bytes_.view();
    if (pdf.substr(0, 1024).find("%PDF-") == std::string_view::npos) return ErrorCode::notPDF;
    return ErrorCode::damaged;
}

OpenDocument::~OpenDocument() = default;

QPDF* OpenDocument::parsed() {
    if (parseTried_) return parsed_.get();
    parseTried_ = true;
    try {
        auto pdf = std::make_unique<QPDF>();
        BoundedDecoding::open(*pdf, "page", bytes_.view());
        pages_ = std::make_unique<PageIndex>(*pdf);
        parsed_ = std::move(pdf);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const QPDFExc& error) {
        passwordLocked_ = error.getErrorCode() == qpdf_e_password;
    } catch (std::exception&) {
        // A file qpdf cannot open has no pictures to report.
    }
    return parsed_.get();
}

std::optional<QPDFPageObjectHelper> OpenDocument::parsedPage(std::int64_t index) {
    if (!parsed()) return std::nullopt;
    return pages_->at(index);
}

std::optional<std::string> OpenDocument::drawingRefused(std::int64_t index, const Deadline& deadline) {
    if (!parsed()) return std::nullopt;
    if (!bounds_) bounds_ = std::make_unique<ContentBounds>(*pages_);
    return bounds_->refusal(index, deadline);
}

PdfDocument* OpenDocument::turned(int rotation) {
    const auto quarter = std::size_t(((rotation / 90) % 4 + 4) % 4);
    if (!turnedTried_[quarter]) {
        turnedTried_[quarter] = true;
        turned_[quarter] = turnedCopy(bytes_.view(), int(quarter) * 90);
    }
    return turned_[quarter].get();
}

DocumentCache::Lease::Lease(DocumentCache& cache, std::string key, std::unique_ptr<OpenDocument> document)
    : cache_(&cache), key_(std::move(key)), document_(std::move(document)) {}

DocumentCache::Lease::~Lease() {
    if (document_) cache_->checkIn(key_, std::move(document_));
}

DocumentCache::DocumentCache(std::size_t maxDocuments, std::size_t maxBytes, std::size_t setsPerDocument)
    : maxDocuments_(maxDocuments), maxBytes_(maxBytes), setsPerDocument_(setsPerDocument) {}

std::size_t DocumentCache::Entry::heldBytes() const {
    return bytes.size() + (file.view().data() == bytes.view().data() ? 0 : file.size());
}

DocumentCache::Lease DocumentCache::checkOut(std::string_view pdf) {
    const auto key = sha256(pdf);
    std::vector<Entry> dropped; // destroyed after the lock is let go
    Taken taken;
    {
        std::lock_guard lock(mutex_);
        taken = take(use(
            key, [&] { return SharedBytes(std::string(pdf)); }, dropped));
    }
    return lease(std::move(taken));
}

DocumentCache::Lease DocumentCache::checkOut(const SharedBytes& pdf) {
    const auto file = pdf.mappedFile();
    std::vector<Entry> dropped;
    Taken taken;
    if (file) {
        std::lock_guard lock(mutex_);
        const auto found =
            std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.file.mappedFile() == file; });
        if (found != entries_.end()) {
            entries_.splice(entries_.begin(), entries_, found);
            taken = take(entries_.front());
        }
    }
    if (taken.key.empty()) {
        const auto key = sha256(pdf.view());
        std::lock_guard lock(mutex_);
        auto& entry = use(
            key, [&] { return pdf; }, dropped);
        if (file) entry.file = pdf;
        taken = take(entry);
    }
    return lease(std::move(taken));
}

DocumentCache::Taken DocumentCache::take(Entry& entry) {
    if (entry.idle.empty()) return {entry.key, nullptr, entry.bytes};
    auto document = std::move(entry.idle.back());
    entry.idle.pop_back();
    return {entry.key, std::move(document), {}};
}

// A new set is opened outside the lock, so other reads go on meanwhile.
DocumentCache::Lease DocumentCache::lease(Taken taken) {
    auto document = taken.document ? std::move(taken.document) : std::make_unique<OpenDocument>(taken.bytes);
    return Lease(*this, std::move(taken.key), std::move(document));
}

DocumentCache::Entry& DocumentCache::use(const std::string& key, const std::function<SharedBytes()>& bytes,
                                         std::vector<Entry>& dropped) {
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (found != entries_.end())
        entries_.splice(entries_.begin(), entries_, found);
    else
        entries_.push_front(Entry{key, bytes(), {}, {}});
    auto held = [&] {
        std::size_t total = 0;
        for (const auto& entry : entries_) total += entry.heldBytes();
        return total;
    };
    while (entries_.size() > 1 && (entries_.size() > maxDocuments_ || held() > maxBytes_)) {
        dropped.push_back(std::move(entries_.back()));
        entries_.pop_back();
    }
    return entries_.front();
}

void DocumentCache::checkIn(const std::string& key, std::unique_ptr<OpenDocument> document) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (found == entries_.end() || found->idle.size() >= setsPerDocument_)
        return; // the set is destroyed with `document`, after the lock
    found->idle.push_back(std::move(document));
}

void DocumentCache::clear() {
    std::list<Entry> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(entries_);
}

std::size_t DocumentCache::idleSets() {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& entry : entries_) count += entry.idle.size();
    return count;
}

} // namespace qor
