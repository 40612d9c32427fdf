#pragma once

// Samples written from lines of text (the sample library's documents, the demo bank's statements):
// where each line lies on its page, and the PDF, which the page service writes so that no PDF
// writer runs in the application.

#include "services/CopyMessages.h"
#include "services/PageMessages.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qor {

namespace SamplePDF {

using Lines = std::vector<std::string>;

// The box of a page's `line`-th line written at `size`, in thousandths of the page.
Box lineBox(std::int64_t line, double size);

} // namespace SamplePDF

namespace SampleFiles {

// The sample's PDF, written by a page service of its own. Throws ServiceUnavailable when that
// service's program is missing or can't be run, FileError when the PDF can't be made otherwise.
std::string bytes(const SampleRequest& request);
// The same written at `to`.
void write(const SampleRequest& request, const std::filesystem::path& to);

} // namespace SampleFiles

} // namespace qor
