#pragma once

#include "services/ServiceInterfaces.h"

#include <memory>

namespace qor {

class ReaderProcesses;

// The page service's exported object: decodes each request, reads the page or writes the
// picture's PDF, and answers every call exactly once with an encoded PageReply or PictureReply.
// Given reader processes, it has them read the pages; without, it reads them itself (a reader).
class PagesServiceHost final : public QorPagesXPC {
public:
    explicit PagesServiceHost(std::shared_ptr<ReaderProcesses> readers = nullptr);
    void read(Blob request, SharedBytes pdf, MessageReply reply) override;
    // A picture refused by its limits, or one that needs more memory than the service may take,
    // answers a refusal; a damaged one an error.
    void convert(Blob request, SharedBytes picture, UniqueFd pdf, BlobReply reply) override;
    // Ends the process at once; reads in flight are abandoned.
    [[noreturn]] void quit() override;

private:
    std::shared_ptr<ReaderProcesses> readers_;
};

} // namespace qor
