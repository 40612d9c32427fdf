#pragma once

#include "QorPages/Raster.h"

#include <optional>

namespace qor::RecognitionPicture {

// A scanned or photographed page, drawn at so many dots per inch, as recognition reads it best:
// gray, its contrast evened out where the light is uneven, turned upright where it lies a degree or more
// askew; of the same size. Nothing where the picture can't be prepared: recognition then reads it
// as it is.
std::optional<Raster> prepared(const Raster& image, double dpi);

} // namespace qor::RecognitionPicture
