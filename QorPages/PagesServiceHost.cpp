/*
 * Answers the page service's calls in one of two roles, fixed at construction: with a set of
 * readers it hands each read or file-writing call on to them, and without one it does the work in
 * its own process. Work done here turns the exceptions it catches into fields of the reply, so a
 * failed call still gets an answer. The file writers build their bytes, write them to the
 * descriptor that came with the call and answer with the count. After a call worked here has been
 * answered, ServiceMemory::giveBack runs.
 */
#include "QorPages/PagesServiceHost.h"

#include "QorPages/FileError.h"
#include "QorPages/LetterPages.h"
#include "QorPages/PDFAWriter.h"
#include "QorPages/PageReader.h"
#include "QorPages/PicturePDF.h"
#include "QorPages/ReaderProcesses.h"
#include "QorPages/SamplePDF.h"
#include "QorPages/SearchablePDF.h"
#include "QorPages/ServiceMemory.h"
#include "services/MessageCoding.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <ostream>
#include <streambuf>

namespace qor {

namespace {

// Writes through to a file the application opened, a block at a time.
class FileOutput : public std::streambuf {
public:
    explicit FileOutput(int fd) : fd(fd) { setp(buffer.data(), buffer.data() + buffer.size()); }

protected:
    // Reached when all 65536 bytes are taken: the block is written out first, which empties the
    // buffer, and only then is there room to store c. Called with eof it just drains, and not_eof
    // keeps that success from reading as a failure.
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
        // A write may take fewer bytes than offered: of 65536 pending, if 40000 go out, the next
        // turn offers the remaining 25536. A call interrupted by a signal is tried again, while a
        // result of zero counts as failure, so the loop can't spin without progress.
        for (const char* at = pbase(); at < pptr();) {
            const ssize_t wrote = ::write(fd, at, std::size_t(pptr() - at));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return false;
            at += wrote;
        }
        // Reached only once everything pending is out; a failure above leaves the buffer as it
        // was.
        setp(buffer.data(), buffer.data() + buffer.size());
        return true;
    }

    int fd;
    std::array<char, 1 << 16> buffer{};
};

// Writes the pieces one after another into the file; false when it takes them not all.
bool writeAll(int fd, std::initializer_list<std::string_view> pieces) {
    FileOutput output(fd);
    std::ostream out(&output);
    for (const std::string_view piece : pieces) out.write(piece.data(), std::streamsize(piece.size()));
    // The stream buffer writes nothing when it is destroyed, so without this flush the last block
    // would be lost and its failure go unseen.
    out.flush();
    // A failed write or flush leaves the stream in a failed state, so one look at the end covers
    // every piece.
    return bool(out);
}

// Runs `write` and answers with what it wrote, or with why it wrote nothing; `code` tells the kind
// of the writer's own errors, and `made` names what it makes.
template <class Write, class Code>
CopyReply written(const std::string& made, Write write, Code code) {
    // `bytes` is set only when `write` returns, so a reply carries either a count or an error with
    // its code.
    CopyReply answer;
    try {
        answer.bytes = ServiceMemory::throwingWhenShort(write);
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base, so that `code` is never asked about a lack of
        // memory. The cache is cleared before the message is put together, as that needs memory
        // too.
        documentCache().clear();
        answer.error = "not enough memory to make " + made;
        answer.errorCode = ErrorCode::outOfMemory;
    } catch (const std::exception& error) {
        answer.error = error.what();
        answer.errorCode = code(error);
    }
    return answer;
}

// Answers a call that writes a file: its request decoded and handed to the readers, or, in a
// reader, the file written here.
template <class Request, class ToReaders, class Here>
void answerWriting(const Blob& request, const BlobReply& reply, bool readers, ToReaders toReaders, Here here) {
    // A request that can't be decoded is answered at once in both roles. The readers' answer is
    // passed on as it comes, already encoded, while `here` returns a CopyReply that is encoded on
    // the way out.
    Request decoded;
    try {
        decoded = MessageCoding::decode<Request>(request);
    } catch (const std::exception& error) {
        reply(ReaderProcess::copyFailure(error.what()));
        return;
    }
    if (readers) {
        reply(toReaders(decoded));
        return;
    }
    reply(MessageCoding::encode(here(decoded)));
    ServiceMemory::giveBack();
}

} // namespace

// Null `readers` makes this the process that does the work itself; every call below tests the
// pointer to choose its path.
PagesServiceHost::PagesServiceHost(std::shared_ptr<ReaderProcesses> readers) : readers_(std::move(readers)) {}

// Each call already runs on a thread of its own, so the read, or the wait for a reader, runs here.
void PagesServiceHost::read(Blob request, SharedBytes pdf, MessageReply reply) {
    PageRequest decoded;
    try {
        decoded = MessageCoding::decode<PageRequest>(request);
    } catch (const std::exception& error) {
        reply(ReaderProcess::failure(error.what()));
        return;
    }
    // The readers get the raw request along with its decoded form, so it need not be encoded
    // again.
    if (readers_) {
        reply(readers_->read(request, decoded, pdf));
        return;
    }
    try {
        reply(MessageCoding::encodeMessage(PageReader::read(decoded, pdf)));
    } catch (const std::bad_alloc& error) {
        reply(ReaderProcess::failure(error.what(), ErrorCode::outOfMemory));
    } catch (const std::exception& error) {
        reply(ReaderProcess::failure(error.what()));
    }
    ServiceMemory::giveBack();
}

void PagesServiceHost::convert(Blob request, SharedBytes picture, UniqueFd pdf, BlobReply reply) {
    // A picture is decoded by a reader, under its limits, like a page.
    if (readers_) {
        reply(readers_->convert(request, picture, std::move(pdf)));
        return;
    }
    PictureReply answer;
    try {
        // Decoded inside the try, so a malformed request comes back as the reply's `error`.
        const auto decoded = MessageCoding::decode<PictureRequest>(request);
        FileOutput file(pdf.get());
        std::ostream out(&file);
        answer.frames = PicturePDF::write(picture.view(), decoded.digest, out);
        // One page is counted for each frame: a picture of 3 frames answers 3.
        answer.pageCount = std::int64_t(answer.frames.size());
    } catch (const PictureRefused& refused) {
        answer.refusal = refused.what();
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported as a refusal of the picture, not as an error.
        answer.refusal = PictureReply::tooMuchMemory;
    } catch (const std::exception& error) {
        answer.error = error.what();
    }
    reply(MessageCoding::encode(answer));
    ServiceMemory::giveBack();
}

// Only one of the two lambdas runs, so moving `copy` in the first takes nothing from the second.
// When the file is written here, the descriptor stays owned by this call until it returns.
void PagesServiceHost::copy(Blob request, SharedBytes pdf, UniqueFd copy, BlobReply reply) {
    answerWriting<CopyRequest>(
        request, reply, readers_ != nullptr,
        [&](const CopyRequest& decoded) { return readers_->copy(request, decoded, pdf, std::move(copy)); },
        [&](const CopyRequest& decoded) { return copied(decoded, pdf, copy.get()); });
}

CopyReply PagesServiceHost::copied(const CopyRequest& request, const SharedBytes& pdf, int file) {
    return written(
        "the copy",
        [&] {
            std::vector<std::optional<std::vector<PageElement>>> pages;
            for (const auto& page : request.pages) {
                // Each page gets an entry, even one without elements, so that positions still
                // match the request: elements, none, elements becomes a value, nullopt, a value.
                auto& entry = pages.emplace_back();
                if (!page.empty()) entry = page;
            }
            const std::string bytes = SearchablePDF::data(pdf, pages, request.info);
            if (!writeAll(file, {bytes})) throw std::runtime_error("the copy could not be written");
            return std::int64_t(bytes.size());
        },
        [](const std::exception& error) {
            // A WriteError brings its own code; others, such as the failed write above, count as
            // `failed`.
            const auto* refused = dynamic_cast<const SearchablePDF::WriteError*>(&error);
            return refused ? refused->code : ErrorCode::failed;
        });
}

void PagesServiceHost::archive(Blob request, SharedBytes copy, UniqueFd archive, BlobReply reply) {
    answerWriting<ArchiveRequest>(
        request, reply, readers_ != nullptr,
        [&](const ArchiveRequest&) { return readers_->archive(request, copy, std::move(archive)); },
        [&](const ArchiveRequest& decoded) { return archived(decoded, copy, archive.get()); });
}

CopyReply PagesServiceHost::archived(const ArchiveRequest& request, const SharedBytes& copy, int file) {
    return written(
        "the archive copy",
        [&] {
            // `at` is in whole seconds since the system clock's epoch.
            const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(request.at));
            const std::string update =
                PDFAWriter::incrementalUpdate(copy.view(), request.attachments, request.info, request.provenance, at);
            // The copy goes out unchanged with the update appended, so 1000 bytes of copy and 200
            // of update answer 1200.
            if (!writeAll(file, {copy.view(), update}))
                throw std::runtime_error("the archive copy could not be written");
            return std::int64_t(copy.size() + update.size());
        },
        // The copy was written by a reader: one whose structure the writer can't follow is damaged.
        [](const std::exception& error) {
            return dynamic_cast<const PDFAWriter::WriteError*>(&error) ? ErrorCode::damaged : ErrorCode::failed;
        });
}

// The request is not decoded here, only passed on to the readers, so this does without
// answerWriting.
void PagesServiceHost::letters(Blob request, SharedBytes printed, UniqueFd pages, BlobReply reply) {
    if (readers_) {
        reply(readers_->letters(request, printed, std::move(pages)));
        return;
    }
    reply(MessageCoding::encode(sliced(printed, pages.get())));
    ServiceMemory::giveBack();
}

CopyReply PagesServiceHost::sliced(const SharedBytes& printed, int file) {
    return written(
        "the pages",
        [&] {
            const std::string bytes = LetterPages::data(printed);
            if (!writeAll(file, {bytes})) throw std::runtime_error("the pages could not be written");
            return std::int64_t(bytes.size());
        },
        [](const std::exception& error) {
            const auto* refused = dynamic_cast<const LetterPages::WriteError*>(&error);
            return refused ? refused->code : ErrorCode::failed;
        });
}

// The unnamed bytes are ignored: a sample is made from its request alone.
void PagesServiceHost::samples(Blob request, SharedBytes, UniqueFd pdf, BlobReply reply) {
    answerWriting<SampleRequest>(
        request, reply, readers_ != nullptr,
        [&](const SampleRequest&) { return readers_->samples(request, std::move(pdf)); },
        [&](const SampleRequest& decoded) { return sampled(decoded, pdf.get()); });
}

CopyReply PagesServiceHost::sampled(const SampleRequest& request, int file) {
    return written(
        "the sample",
        [&] {
            const std::string bytes = SamplePDF::data(request);
            if (!writeAll(file, {bytes})) throw std::runtime_error("the sample could not be written");
            return std::int64_t(bytes.size());
        },
        [](const std::exception&) { return ErrorCode::failed; });
}

void PagesServiceHost::giveBack() {
    if (readers_) readers_->endIdle();
}

void PagesServiceHost::quit() {
    // The readers must be ended first, because _exit runs no destructors or exit handlers that
    // could do it later.
    if (readers_) readers_->endAll();
    ::_exit(0);
}

} // namespace qor
