#include "QorPages/SampleLines.h"

#include "QorPages/FileError.h"
#include "QorPages/PagesClient.h"
#include "QorPages/WrittenFile.h"
#include "services/ServiceUnavailable.h"

#include <chrono>
#include <fstream>

namespace qor {

namespace SamplePDF {

Box lineBox(std::int64_t line, double size) {
    const double b = size * double(line) * 5 / 3 - 700 + 792;
    const double top = (b - size) * 1000 / 792;
    const double bottom = (size * 0.25 + b) * 1000 / 792;
    return {117, std::int64_t(top), 882, std::int64_t(bottom)};
}

} // namespace SamplePDF

namespace SampleFiles {

namespace {

// The samples have a page service of their own, which a lock ends with the others.
PagesClient& sampleService() {
    static PagesClient service;
    return service;
}

// A read's minute in the service, and the reply's way back.
constexpr std::chrono::seconds deadline{90};
// Far more than a sample of text takes.
constexpr std::size_t mostBytes = 209'715'200;

} // namespace

std::string bytes(const SampleRequest& request) {
    try {
        const WrittenFile pdf;
        const CopyReply reply = sampleService().samples(request, pdf.forService(), deadline);
        if (reply.error) throw FileError(FileError::Code::fileWriteUnknown);
        return pdf.bytes(mostBytes);
    } catch (const FileError&) {
        throw;
    } catch (const PagesConnectionError&) {
        // A service missing from the build, or that can't be run, is named: the person can mend that.
        if (auto unavailable = ServiceUnavailable::forService(sampleService().serviceName())) throw *unavailable;
        throw FileError(FileError::Code::fileWriteUnknown);
    } catch (const std::exception&) {
        throw FileError(FileError::Code::fileWriteUnknown);
    }
}

void write(const SampleRequest& request, const std::filesystem::path& to) {
    const std::string pdf = bytes(request);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(pdf.data(), std::streamsize(pdf.size()));
    out.close();
    if (!out) throw FileError(FileError::Code::fileWriteUnknown);
}

} // namespace SampleFiles

} // namespace qor
