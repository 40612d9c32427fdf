#pragma once

#include "QorPages/DocumentCache.h"
#include "QorPages/Gate.h"
#include "services/PageMessages.h"
#include "services/PageFailure.h"
#include "QorPages/PageDrawing.h"
#include "QorPages/Raster.h"
#include "QorPages/ServiceMemory.h"

#include <chrono>
#include <optional>
#include <string_view>

namespace qor {

// Serialises text recognition in the whole process.
Gate& visionGate();
// Bounds the page reads in progress at once (opening, drawing, encoding, the text layer and
// recognition), and so the memory they take, whatever number of calls arrive.
Gate& pageGate();
// The files the reads opened last: four at most, 256 MiB at most, with as many sets of
// document objects per file as the page gate lets reads run at once.
DocumentCache& documentCache();

// Reads one page of a PDF: render, text layer, pictures and, on request, recognised text.
// Never fails as a call: every problem comes back in the reply's error.
namespace PageReader {

// How long a read may draw its page and read its text, counted from when it gets its place;
// well inside the application's own deadline, so a page that would take longer is answered with a
// reason and its place goes to the next read.
inline constexpr std::chrono::seconds readBudget{60};
// How long, counted from the same start, recognition may run: slow machines need most of the
// application's 120 seconds for a dense scan, but an answer before that deadline keeps the service
// from being restarted for it.
inline constexpr std::chrono::seconds recognitionBudget{110};

PageReply read(const PageRequest& request, std::string_view pdf, std::chrono::seconds budget = readBudget,
               std::chrono::seconds recognizing = recognitionBudget);
// The same for bytes that may have come as a sealed memory file, which the next read of the same
// file then finds without hashing them again.
PageReply read(const PageRequest& request, const SharedBytes& pdf, std::chrono::seconds budget = readBudget,
               std::chrono::seconds recognizing = recognitionBudget);
std::optional<Bytes> png(const Raster& image);
// The picture that a read of the page (counted from 0) at that resolution hands to recognition
// when it is not asked for the picture itself: the page's own image where the page is only that
// image at exactly those pixels, the page drawn otherwise. Nothing when the page can't be drawn.
std::optional<Raster> recognizedPicture(std::string_view pdf, std::int64_t index, double dpi);

// Why reads refuse the file as a whole (its page tree, the sizes it declares, a password, bytes
// that are no PDF), and the kind of that failure; nothing when reads open it. Whatever else the
// service writes of a PDF it first asks this, so that no engine parses what reads refuse.
struct Refusal {
    std::string text;
    ErrorCode code = ErrorCode::failed;
};
std::optional<Refusal> refusal(const SharedBytes& pdf);

} // namespace PageReader
} // namespace qor
