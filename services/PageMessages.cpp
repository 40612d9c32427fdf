/*
 * Maps page and picture boxes and messages between the forms the program uses. One part turns a
 * box on a rotated picture back to where it lay before the rotation, and another tells whether a
 * list of elements holds pictures alone. The rest converts the messages to and from JSON. A
 * message has one list of fields, and its write and its read both go through that list, so the two
 * directions agree on names. The functions share no state and may be called in any order.
 */
#include "services/PageMessages.h"

#include <algorithm>
#include <array>

namespace qor {

// Maps two opposite corners back and builds the rectangle around them again. With one turn, {100,
// 200, 300, 400} gives the corners (200, 900) and (400, 700), and so the box {200, 700, 400, 900}.
Box unturned(const Box& box, int quarterTurns) {
    // The remainder of a negative number is negative in C++, so 4 is added before the second
    // remainder: -1 becomes 3 and 5 becomes 1.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    // The size check also guards the four indexes below; an empty box comes back empty.
    if (box.size() != 4 || turns == 0) return box;
    // A point (u, v) of the turned picture, where it was before the turn.
    const auto back = [turns](std::int64_t u, std::int64_t v) -> std::array<std::int64_t, 2> {
        // A clockwise quarter turn takes (x, y) to (1000 - y, x), so u = 1000 - y and v = x;
        // solved for x and y, that gives this line.
        if (turns == 1) return {v, 1000 - u};
        if (turns == 2) return {1000 - u, 1000 - v};
        // Three clockwise turns equal one the other way, which takes (x, y) to (y, 1000 - x); this
        // is its inverse.
        return {1000 - v, u};
    };
    const auto a = back(box[0], box[1]);
    const auto b = back(box[2], box[3]);
    // After a turn the mapped corners need no longer be top left and bottom right, so the smaller
    // and larger coordinates are picked anew.
    return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
}

bool PageElement::onlyPictures(const std::vector<PageElement>& elements) {
    // std::all_of answers true for an empty range, so the empty list is settled first.
    if (elements.empty()) return false;
    return std::all_of(elements.begin(), elements.end(),
                       [](const PageElement& element) { return element.type == picture; });
}

// The value is taken as auto&, so the same list serves the const object being written and the one
// being filled. A member left out here would be neither written nor read, and a renamed key no
// longer matches what the other side sends.
constexpr auto pageViewFields = [](auto& value, auto&& field) {
    field("kind", value.kind);
    field("count", value.count);
    field("width", value.width);
    field("height", value.height);
};

Json JsonCoding<PageView>::write(const PageView& value) { return writeFields(value, pageViewFields); }

PageView JsonCoding<PageView>::read(const Json& json, const std::string& path) {
    return readFields<PageView>(json, path, pageViewFields);
}

// These keys are the same as a PixelSize's, but the numbers here are doubles in points; the JSON
// alone does not tell the two apart.
constexpr auto pageSizeFields = [](auto& value, auto&& field) {
    field("width", value.width);
    field("height", value.height);
};

Json JsonCoding<PageSize>::write(const PageSize& value) { return writeFields(value, pageSizeFields); }

PageSize JsonCoding<PageSize>::read(const Json& json, const std::string& path) {
    return readFields<PageSize>(json, path, pageSizeFields);
}

// The boxes go by code points, not bytes: a text of "é" and "!" may take three bytes in UTF-8 but
// has two boxes.
constexpr auto pageTextFields = [](auto& value, auto&& field) {
    field("text", value.text);
    field("boxes", value.boxes);
};

Json JsonCoding<PageText>::write(const PageText& value) { return writeFields(value, pageTextFields); }

PageText JsonCoding<PageText>::read(const Json& json, const std::string& path) {
    return readFields<PageText>(json, path, pageTextFields);
}

// The crop and the view are optional; a view is nested as an object with the fields of PageView.
constexpr auto pageRequestFields = [](auto& value, auto&& field) {
    field("page", value.page);
    field("dpi", value.dpi);
    field("wantsImage", value.wantsImage);
    field("recognize", value.recognize);
    field("crop", value.crop);
    field("lineBoxes", value.lineBoxes);
    field("view", value.view);
};

Json JsonCoding<PageRequest>::write(const PageRequest& value) { return writeFields(value, pageRequestFields); }

PageRequest JsonCoding<PageRequest>::read(const Json& json, const std::string& path) {
    return readFields<PageRequest>(json, path, pageRequestFields);
}

// The type travels as plain text, and onlyPictures compares that text with "picture".
constexpr auto pageElementFields = [](auto& value, auto&& field) {
    field("text", value.text);
    field("box", value.box);
    field("type", value.type);
};

Json JsonCoding<PageElement>::write(const PageElement& value) { return writeFields(value, pageElementFields); }

PageElement JsonCoding<PageElement>::read(const Json& json, const std::string& path) {
    return readFields<PageElement>(json, path, pageElementFields);
}

constexpr auto pageTableFields = [](auto& value, auto&& field) { field("rows", value.rows); };

Json JsonCoding<PageTable>::write(const PageTable& value) { return writeFields(value, pageTableFields); }

PageTable JsonCoding<PageTable>::read(const Json& json, const std::string& path) {
    return readFields<PageTable>(json, path, pageTableFields);
}

// Tables, elements, sizes and texts nest the messages coded above, so a change to one of their
// field lists changes this reply too.
constexpr auto pageReplyFields = [](auto& value, auto&& field) {
    field("pageCount", value.pageCount);
    field("pixelWidth", value.pixelWidth);
    field("pixelHeight", value.pixelHeight);
    field("renderSeconds", value.renderSeconds);
    field("recognizeSeconds", value.recognizeSeconds);
    field("paragraphs", value.paragraphs);
    field("tables", value.tables);
    field("lines", value.lines);
    field("png", value.png);
    field("textLayer", value.textLayer);
    field("imageCoverage", value.imageCoverage);
    field("pictures", value.pictures);
    field("elements", value.elements);
    field("visionLines", value.visionLines);
    field("upright", value.upright);
    field("source", value.source);
    field("classes", value.classes);
    field("note", value.note);
    // The error's text, code and fields are separate optionals, so an error can travel without the
    // other two.
    field("error", value.error);
    field("errorCode", value.errorCode);
    field("failure", value.failure);
    field("sizes", value.sizes);
    field("texts", value.texts);
};

Json JsonCoding<PageReply>::write(const PageReply& value) { return writeFields(value, pageReplyFields); }

PageReply JsonCoding<PageReply>::read(const Json& json, const std::string& path) {
    return readFields<PageReply>(json, path, pageReplyFields);
}

constexpr auto pixelSizeFields = [](auto& value, auto&& field) {
    field("width", value.width);
    field("height", value.height);
};

Json JsonCoding<PixelSize>::write(const PixelSize& value) { return writeFields(value, pixelSizeFields); }

PixelSize JsonCoding<PixelSize>::read(const Json& json, const std::string& path) {
    return readFields<PixelSize>(json, path, pixelSizeFields);
}

constexpr auto pictureRequestFields = [](auto& value, auto&& field) { field("digest", value.digest); };

Json JsonCoding<PictureRequest>::write(const PictureRequest& value) { return writeFields(value, pictureRequestFields); }

PictureRequest JsonCoding<PictureRequest>::read(const Json& json, const std::string& path) {
    return readFields<PictureRequest>(json, path, pictureRequestFields);
}

// The frames are coded as PixelSize objects; the refusal and the error keep separate keys, so the
// receiver can tell a picture that is too large from a damaged one.
constexpr auto pictureReplyFields = [](auto& value, auto&& field) {
    field("pageCount", value.pageCount);
    field("frames", value.frames);
    field("refusal", value.refusal);
    field("error", value.error);
};

Json JsonCoding<PictureReply>::write(const PictureReply& value) { return writeFields(value, pictureReplyFields); }

PictureReply JsonCoding<PictureReply>::read(const Json& json, const std::string& path) {
    return readFields<PictureReply>(json, path, pictureReplyFields);
}

// The notice that a reader has ended uses this list as well, so it carries the wait flag along
// with the bytes.
constexpr auto readerMemoryFields = [](auto& value, auto&& field) {
    field("bytes", value.bytes);
    field("wait", value.wait);
};

Json JsonCoding<ReaderMemory>::write(const ReaderMemory& value) { return writeFields(value, readerMemoryFields); }

ReaderMemory JsonCoding<ReaderMemory>::read(const Json& json, const std::string& path) {
    return readFields<ReaderMemory>(json, path, readerMemoryFields);
}

// The member starts as false, so a reply that nobody filled in grants nothing.
constexpr auto readerMemoryReplyFields = [](auto& value, auto&& field) { field("granted", value.granted); };

Json JsonCoding<ReaderMemoryReply>::write(const ReaderMemoryReply& value) {
    return writeFields(value, readerMemoryReplyFields);
}

ReaderMemoryReply JsonCoding<ReaderMemoryReply>::read(const Json& json, const std::string& path) {
    return readFields<ReaderMemoryReply>(json, path, readerMemoryReplyFields);
}

} // namespace qor
