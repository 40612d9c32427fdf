#pragma once

#include "services/CopyMessages.h"
#include "services/PageMessages.h"
#include "services/ServiceInterfaces.h"

#include <memory>

namespace qor {

class ReaderProcesses;

// The page service's exported object: decodes each request, reads the page or writes the
// picture's PDF, and answers every call exactly once with an encoded PageReply or PictureReply.
// Given reader processes, it has them read the pages; without, it reads them itself (a reader).
class PagesServiceHost final : public QorPagesInterface {
public:
    explicit PagesServiceHost(std::shared_ptr<ReaderProcesses> readers = nullptr);
    void read(Blob request, SharedBytes pdf, MessageReply reply) override;
    // A picture's PDF, written by a reader under a read's budget: a picture refused by its limits,
    // or one that needs more memory or time than a reader may take, answers a refusal; a damaged
    // one an error.
    void convert(Blob request, SharedBytes picture, UniqueFd pdf, BlobReply reply) override;
    // A searchable copy, made by a reader like a page read and under the copy's budget; a file that
    // reads refuse, or one past the reader's limits, answers an error with its kind.
    void copy(Blob request, SharedBytes pdf, UniqueFd copy, BlobReply reply) override;
    // The archive copy of a searchable copy the application got back, and a printed page cut into
    // Letter pages, each made by a reader under a read's budget: whatever fails answers an error
    // with its kind.
    void archive(Blob request, SharedBytes copy, UniqueFd archive, BlobReply reply) override;
    void letters(Blob request, SharedBytes printed, UniqueFd pages, BlobReply reply) override;
    // A sample written from lines of text, by a reader under a read's budget, so that the
    // application holds no PDF writer of its own.
    void samples(Blob request, SharedBytes none, UniqueFd pdf, BlobReply reply) override;
    // Ends the readers no read uses, whose memory then goes back to the application.
    void giveBack() override;
    // Ends the readers, then the process at once; reads in flight are abandoned.
    [[noreturn]] void quit() override;

private:
    // Each writes its file, as a reader makes it.
    static CopyReply copied(const CopyRequest& request, const SharedBytes& pdf, int file);
    static CopyReply archived(const ArchiveRequest& request, const SharedBytes& copy, int file);
    static CopyReply sliced(const SharedBytes& printed, int file);
    static CopyReply sampled(const SampleRequest& request, int file);

    std::shared_ptr<ReaderProcesses> readers_;
};

} // namespace qor
