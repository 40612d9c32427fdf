#pragma once

// A page reader's pictures: the picture boxes of a text-layer page worth describing, and each one
// described by the model. Reached through ModelPageReader::pictures(); it holds the reader it was
// handed out by.

#include <services/PageMessages.h>
#include <services/SharedBytes.h>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

struct ModelPageReader;

class PagePictures {
public:
    explicit PagePictures(const ModelPageReader& reader) : reader_(reader) {}

    // The picture boxes worth describing, largest first; none when there is no such box.
    static std::optional<std::vector<PageElement>> pictureElements(const PageReply& reply);
    std::string describe(const SharedBytes& pdf, std::int64_t page, const Box& box, std::stop_token stop = {}) const;

private:
    const ModelPageReader& reader_;
};

} // namespace qor
