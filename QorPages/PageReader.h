#pragma once

#include "Gate.h"
#include "PageMessages.h"
#include "Raster.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace poppler {
class page;
}

namespace qor {

// Serialises text recognition in the whole process.
Gate& visionGate();
// Held around every text-layer extraction of the process.
extern std::mutex pdfKitLock;

// Reads one page of a PDF: render, text layer, pictures and, on request, recognised text.
// Never fails as a call: every problem comes back in the reply's error.
namespace PageReader {

extern const char* const unreadable;
extern const char* const passwordProtected;
extern const char* const noPages;
// The texts that mean that the file itself cannot be read.
const std::set<std::string>& hopeless();

PageReply read(const PageRequest& request, std::string_view pdf);
// The page drawn on white at a resolution, its longer side capped at 10000 pixels.
std::optional<Raster> render(const poppler::page& page, double dpi);
std::optional<Bytes> png(const Raster& image);

} // namespace PageReader
} // namespace qor
