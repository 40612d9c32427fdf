#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/GenerationMessages.h"
#include "services/JsonCoding.h"

// The page service's vocabulary. Boxes and crops are four integers (left, top, right, bottom) in
// thousandths of the picture they refer to, from its top-left corner.
namespace qor {

using Box = std::vector<std::int64_t>;

struct PageRequest {
    std::int64_t page = 0;
    double dpi = 0;
    bool wantsImage = false;
    bool recognize = false;
    std::optional<Box> crop{};
    bool lineBoxes = false;
};

struct PageElement {
    static constexpr const char* picture = "picture";

    std::string text{};
    std::optional<Box> box{};
    std::string type{};

    // False for an empty list; otherwise whether every element is of type "picture".
    static bool onlyPictures(const std::vector<PageElement>& elements);

    friend bool operator==(const PageElement&, const PageElement&) = default;
};

struct PageTable {
    std::vector<std::vector<std::string>> rows{};

    friend bool operator==(const PageTable&, const PageTable&) = default;
};

struct PageReply {
    std::int64_t pageCount = 0;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    double renderSeconds = 0;
    double recognizeSeconds = 0;
    std::int64_t paragraphs = 0;
    std::vector<PageTable> tables{};
    std::vector<std::string> lines{};
    std::optional<Bytes> png{};
    std::optional<std::string> textLayer{};
    double imageCoverage = 0;
    std::vector<Box> pictures{};
    std::optional<std::vector<PageElement>> elements{};
    std::optional<std::vector<PageElement>> visionLines{};
    std::string source = "vision";
    std::optional<ClassifierAnswers> classes{};
    std::optional<std::string> note{};
    std::optional<std::string> error{};
};

// A picture file to be written as a PDF; the picture's bytes and the PDF's file travel beside it.
struct PictureRequest {
    std::string digest{}; // the picture's SHA-256 in hexadecimal, from which the PDF's identifier is taken
};

// A written PDF's page count, or why nothing usable was written: `refusal` when the picture
// declares more than a picture may have (a phrase that follows the file's name), `error` when it
// is damaged or no picture.
struct PictureReply {
    std::int64_t pageCount = 0;
    std::optional<std::string> refusal{};
    std::optional<std::string> error{};
};

QOR_DECLARE_JSON_CODING(PageRequest);
QOR_DECLARE_JSON_CODING(PageElement);
QOR_DECLARE_JSON_CODING(PageTable);
QOR_DECLARE_JSON_CODING(PageReply);
QOR_DECLARE_JSON_CODING(PictureRequest);
QOR_DECLARE_JSON_CODING(PictureReply);

} // namespace qor
