#pragma once

#include "services/ServiceInterfaces.h"

namespace qor {

// The page service's exported object: decodes each request, reads the page and
// answers every call exactly once with an encoded PageReply.
class PagesServiceHost final : public QorPagesXPC {
public:
    void read(Blob request, SharedBytes pdf, BlobReply reply) override;
    // Ends the process at once; reads in flight are abandoned.
    [[noreturn]] void quit() override;
};

} // namespace qor
