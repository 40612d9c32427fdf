#include "QorPages/PagesServiceHost.h"

#include "QorPages/FileError.h"
#include "QorPages/PageReader.h"
#include "QorPages/PicturePDF.h"
#include "QorPages/ReaderProcesses.h"
#include "QorPages/SearchablePDF.h"
#include "QorPages/ServiceMemory.h"
#include "services/MessageCoding.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <ostream>
#include <streambuf>

namespace qor {

namespace {

// Writes through to a file the application opened, a block at a time.
class FileOutput : public std::streambuf {
public:
    explicit FileOutput(int fd) : fd(fd) { setp(buffer.data(), buffer.data() + buffer.size()); }

protected:
    int_type overflow(int_type c) override {
        if (!drained()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    int sync() override { return drained() ? 0 : -1; }

private:
    bool drained() {
        for (const char* at = pbase(); at < pptr();) {
            const ssize_t wrote = ::write(fd, at, std::size_t(pptr() - at));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return false;
            at += wrote;
        }
        setp(buffer.data(), buffer.data() + buffer.size());
        return true;
    }

    int fd;
    std::array<char, 1 << 16> buffer{};
};

} // namespace

PagesServiceHost::PagesServiceHost(std::shared_ptr<ReaderProcesses> readers) : readers_(std::move(readers)) {}

// Each call already runs on a thread of its own, so the read, or the wait for a reader, runs here.
void PagesServiceHost::read(Blob request, SharedBytes pdf, MessageReply reply) {
    PageRequest decoded;
    try {
        decoded = XPCCoding::decode<PageRequest>(request);
    } catch (const std::exception& error) {
        reply(ReaderProcess::failure(error.what()));
        return;
    }
    if (readers_) {
        reply(readers_->read(request, decoded, pdf));
        return;
    }
    try {
        reply(XPCCoding::encodeMessage(PageReader::read(decoded, pdf)));
    } catch (const std::bad_alloc& error) {
        reply(ReaderProcess::failure(error.what(), ErrorCode::outOfMemory));
    } catch (const std::exception& error) {
        reply(ReaderProcess::failure(error.what()));
    }
    ServiceMemory::giveBack();
}

void PagesServiceHost::convert(Blob request, SharedBytes picture, UniqueFd pdf, BlobReply reply) {
    PictureReply answer;
    try {
        const auto decoded = XPCCoding::decode<PictureRequest>(request);
        FileOutput file(pdf.get());
        std::ostream out(&file);
        answer.pageCount = PicturePDF::write(picture.view(), decoded.digest, out);
    } catch (const PictureRefused& refused) {
        answer.refusal = refused.what();
    } catch (const std::bad_alloc&) {
        answer.refusal = "needs more memory to decode than a picture may take";
    } catch (const std::exception& error) {
        answer.error = error.what();
    }
    reply(XPCCoding::encode(answer));
    ServiceMemory::giveBack();
}

void PagesServiceHost::copy(Blob request, SharedBytes pdf, UniqueFd copy, BlobReply reply) {
    CopyRequest decoded;
    try {
        decoded = XPCCoding::decode<CopyRequest>(request);
    } catch (const std::exception& error) {
        reply(ReaderProcess::copyFailure(error.what()));
        return;
    }
    if (readers_) {
        reply(readers_->copy(request, decoded, pdf, std::move(copy)));
        return;
    }
    reply(XPCCoding::encode(copied(decoded, pdf, copy.get())));
    ServiceMemory::giveBack();
}

CopyReply PagesServiceHost::copied(const CopyRequest& request, const SharedBytes& pdf, int file) {
    CopyReply answer;
    try {
        std::vector<std::optional<std::vector<PageElement>>> pages;
        for (const auto& page : request.pages) {
            auto& entry = pages.emplace_back();
            if (!page.empty()) entry = page;
        }
        const std::string bytes = SearchablePDF::data(pdf, pages, request.info);
        FileOutput output(file);
        std::ostream out(&output);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.flush();
        if (!out) throw std::runtime_error("the copy could not be written");
        answer.bytes = std::int64_t(bytes.size());
    } catch (const SearchablePDF::WriteError& error) {
        answer.error = error.what();
        answer.errorCode = error.code;
    } catch (const std::bad_alloc&) {
        documentCache().clear();
        answer.error = "not enough memory to make the copy";
        answer.errorCode = ErrorCode::outOfMemory;
    } catch (const std::exception& error) {
        answer.error = error.what();
        answer.errorCode = ErrorCode::failed;
    }
    return answer;
}

void PagesServiceHost::quit() { ::_exit(0); }

} // namespace qor
