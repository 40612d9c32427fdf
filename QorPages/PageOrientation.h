#pragma once

#include "QorPages/Raster.h"
#include "services/PageMessages.h"

#include <optional>

namespace tesseract {
class TessBaseAPI;
}

// A scan or a photo may lie a quarter or a half turn off upright: a receipt photographed sideways, a
// letter fed upside down. Recognition reads such a page as noise, so the page is recognised set
// upright, and what it finds is placed back on the page as it is shown.
namespace qor::PageOrientation {

// The quarter turns clockwise (0 to 3) that set a gray picture of print, drawn at `dpi`, upright,
// as the engine's orientation detection finds them: the engine is made with the orientation data
// and used by one thread at a time. Nothing where it finds too little print to judge by. On a
// noisy photo of a few lines its finding is often wrong, so it only names the way to try first.
std::optional<int> quarterTurns(tesseract::TessBaseAPI& engine, const Raster& picture, double dpi);

// The picture turned clockwise by so many quarter turns.
Raster turned(const Raster& picture, int quarterTurns);

} // namespace qor::PageOrientation
