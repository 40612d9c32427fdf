#pragma once

// What a HEIF file declares of its images, read from its boxes before a decoder sees them. libheif
// sizes a grid or an overlay by the output size in its own data, whatever the image's 'ispe'
// property says, and decodes every tile a grid names: a few kilobytes can declare a 30000 × 30000
// grid of 64 × 64 tiles. Everything is read within the bytes; what can't be read is left out, for
// libheif to refuse.

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace qor::HeifBoxes {

struct Size {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool operator==(const Size&) const = default;
};

struct Item {
    Size ispe;                        // its image size property, when it has one
    Size output;                      // a grid's or an overlay's stated output size
    std::vector<std::uint32_t> tiles; // the images it is derived from ('dimg'), in order
};

// Every item that declares a size or derives from others, by its id.
std::map<std::uint32_t, Item> items(std::string_view file);

} // namespace qor::HeifBoxes
