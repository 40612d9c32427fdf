#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/ErrorCode.h"
#include "services/GenerationMessages.h"
#include "services/JsonCoding.h"
#include "services/PageFailure.h"

// The page service's vocabulary. Boxes and crops are four integers (left, top, right, bottom) in
// thousandths of the picture they refer to, from its top-left corner.
namespace qor {

using Box = std::vector<std::int64_t>;

// What showing a document asks of the service in place of a page's reading: the sizes or the text
// of `count` pages from the request's page, or the page drawn alone, fitted into width × height
// pixels (and cut to the request's crop).
struct PageView {
    static constexpr const char* sizes = "sizes";
    static constexpr const char* picture = "picture";
    static constexpr const char* text = "text";
    // The most pages one request may ask the sizes or the text of.
    static constexpr std::int64_t mostSizes = 1024;
    static constexpr std::int64_t mostTexts = 16;

    std::string kind{};
    std::int64_t count = 1;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

struct PageRequest {
    std::int64_t page = 0;
    double dpi = 0;
    bool wantsImage = false;
    bool recognize = false;
    std::optional<Box> crop{};
    bool lineBoxes = false;
    std::optional<PageView> view{};
};

// A page's size in points as it is shown, turned by its rotation; 0 × 0 for a page that can't be read.
struct PageSize {
    double width = 0;
    double height = 0;

    friend bool operator==(const PageSize&, const PageSize&) = default;
};

// A page's text in reading order, and for each of its characters (code points) the character's box
// on the page as shown; an empty box for a character the page gives none.
struct PageText {
    std::string text{};
    std::vector<Box> boxes{};

    friend bool operator==(const PageText&, const PageText&) = default;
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

// A box, in thousandths of a picture turned clockwise by so many quarter turns, where it lies on
// the picture before the turn: the upright rectangle around it. A box of another size stays.
Box unturned(const Box& box, int quarterTurns);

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
    // The quarter turns clockwise (1 to 3) that set a scanned or photographed page upright, where
    // its recognition found it lying turned; the png, then, is the page set upright, whether the
    // read asked for it or not. Line boxes stay where the lines lie on the page as shown. None for
    // a page read as it lies.
    std::optional<std::int64_t> upright{};
    std::string source = "vision";
    std::optional<ClassifierAnswers> classes{};
    std::optional<std::string> note{};
    std::optional<std::string> error{};
    std::optional<ErrorCode> errorCode{};
    // What the error names, as fields; none for an error without numbers of its own, and from a
    // service of an earlier build.
    std::optional<PageFailure> failure{};
    // Answers to a view request: one entry per page asked for and found.
    std::optional<std::vector<PageSize>> sizes{};
    std::optional<std::vector<PageText>> texts{};
};

// A picture file to be written as a PDF; the picture's bytes and the PDF's file travel beside it.
struct PictureRequest {
    std::string digest{}; // the picture's SHA-256 in hexadecimal, from which the PDF's identifier is taken
};

// The pixels of one picture the PDF shows.
struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// A written PDF's page count and the pixels of each page's picture, so that nobody need read the
// PDF again to know them, or why nothing usable was written: `refusal` when the picture declares
// more than a picture may have (a phrase that follows the file's name), `error` when it is damaged
// or no picture.
struct PictureReply {
    static constexpr const char* tooMuchMemory = "needs more memory to decode than a picture may take";
    std::int64_t pageCount = 0;
    std::vector<PixelSize> frames{};
    std::optional<std::string> refusal{};
    std::optional<std::string> error{};
};

// A page service's ask for the memory of one more reader: the reader's data limit in bytes, and
// whether the application may keep the ask waiting until others give memory back. The same record
// tells the application that a reader under that limit has ended.
struct ReaderMemory {
    std::int64_t bytes = 0;
    bool wait = false;
};

// The application's answer: whether the reader may start under that limit.
struct ReaderMemoryReply {
    bool granted = false;
};

QOR_DECLARE_JSON_CODING(PageView);
QOR_DECLARE_JSON_CODING(PageRequest);
QOR_DECLARE_JSON_CODING(PageSize);
QOR_DECLARE_JSON_CODING(PageText);
QOR_DECLARE_JSON_CODING(PageElement);
QOR_DECLARE_JSON_CODING(PageTable);
QOR_DECLARE_JSON_CODING(PageReply);
QOR_DECLARE_JSON_CODING(PixelSize);
QOR_DECLARE_JSON_CODING(PictureRequest);
QOR_DECLARE_JSON_CODING(PictureReply);
QOR_DECLARE_JSON_CODING(ReaderMemory);
QOR_DECLARE_JSON_CODING(ReaderMemoryReply);

} // namespace qor
