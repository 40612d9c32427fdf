#include "QorPages/PagesServiceHost.h"

#include "QorPages/PageReader.h"
#include "QorPages/ServiceMemory.h"
#include "services/MessageCoding.h"

#include <unistd.h>

namespace qor {

namespace {

Blob failed(const std::string& description) {
    PageReply reply;
    reply.error = description;
    return XPCCoding::encode(reply);
}

} // namespace

// Each call already runs on a thread of its own, so the read runs here.
void PagesServiceHost::read(Blob request, SharedBytes pdf, BlobReply reply) {
    PageRequest decoded;
    try {
        decoded = XPCCoding::decode<PageRequest>(request);
    } catch (const std::exception& error) {
        reply(failed(error.what()));
        return;
    }
    try {
        reply(XPCCoding::encode(PageReader::read(decoded, pdf.view())));
    } catch (const std::exception& error) {
        reply(failed(error.what()));
    }
    ServiceMemory::giveBack();
}

void PagesServiceHost::quit() { ::_exit(0); }

} // namespace qor
