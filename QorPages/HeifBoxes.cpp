/*
 * Walks a file's nested boxes and joins what several tables under 'meta' say about the same item
 * id. 'iinf' gives the item types, 'iref' the tiles, 'iprp' the size properties, and 'iloc' with
 * 'idat' leads to the data of grids and overlays, where their output size stands. Each table is
 * parsed through a bounds-checked reader whose first failed read sticks, so truncated input ends
 * the loops early and what was already gathered is kept. Boxes and types are views into the
 * caller's bytes, while the returned map holds only numbers.
 */
#include "QorPages/HeifBoxes.h"

#include <optional>
#include <string>

namespace qor::HeifBoxes {

namespace {

// Big-endian reads that stop at the end of their bytes: a read past it gives nothing and leaves
// every later read empty too.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes(bytes) {}
    std::optional<std::uint64_t> number(std::size_t size) {
        // `at` never passes the end, so the subtraction can't wrap. A size of 0 succeeds with the
        // value 0 and moves nothing, which the optional fields of 'iloc' rely on; more than 8
        // bytes would not fit the result.
        if (failed || size > 8 || bytes.size() - at < size) {
            failed = true;
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        at += size;
        return value;
    }
    std::optional<std::string_view> take(std::size_t size) {
        if (failed || bytes.size() - at < size) {
            failed = true;
            return std::nullopt;
        }
        const std::string_view out = bytes.substr(at, size);
        at += size;
        return out;
    }
    // Empty after a failure, so a loop that tests what is left ends too.
    std::string_view rest() const { return failed ? std::string_view() : bytes.substr(at); }
    bool ok() const { return !failed; }

private:
    std::string_view bytes;
    std::size_t at = 0;
    bool failed = false;
};

struct Box {
    std::string_view type;
    std::string_view body;
};

// The boxes one after another in `bytes`; a box that runs past them ends the list.
std::vector<Box> boxes(std::string_view bytes) {
    std::vector<Box> out;
    Reader in(bytes);
    while (in.rest().size() >= 8) {
        // The loop condition has made sure of these 8 bytes, so both reads can be dereferenced
        // unchecked.
        std::uint64_t size = *in.number(4);
        const std::string_view type = *in.take(4);
        std::size_t header = 8;
        if (size == 1) {
            const auto large = in.number(8);
            if (!large) break;
            size = *large;
            header = 16;
        } else if (size == 0) {
            // A size of 0 means the box runs to the end. The header is already consumed, so it is
            // added back to make `size` cover the whole box, as in the other two forms.
            size = in.rest().size() + header;
        }
        // A size below its own header would wrap in the subtraction. Comparing the body's size
        // with what is left also avoids a sum that a 64-bit size could overflow.
        if (size < header || size - header > in.rest().size()) break;
        out.push_back({type, *in.take(std::size_t(size - header))});
    }
    return out;
}

// The children of a full box (version and flags first), and its version.
std::vector<Box> fullBoxChildren(std::string_view body, std::size_t skip = 0) {
    if (body.size() < 4 + skip) return {};
    return boxes(body.substr(4 + skip));
}

// The result points into `list`, so the caller must keep that vector alive while using it; of
// several boxes with one type the first wins.
const Box* child(const std::vector<Box>& list, std::string_view type) {
    for (const Box& box : list)
        if (box.type == type) return &box;
    return nullptr;
}

struct Location {
    int method = 0; // 0 in the file, 1 in 'idat'
    std::uint64_t base = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents; // offset, length
};

std::map<std::uint32_t, Location> locations(std::string_view body) {
    std::map<std::uint32_t, Location> out;
    Reader in(body);
    const auto version = in.number(1);
    in.number(3);
    const auto sizes = in.number(2);
    if (!version || !sizes || *version > 2) return out;
    // Four bits each give a field's width in bytes: 0x4480 means 4-byte offsets, 4-byte lengths
    // and 8-byte bases. A width of 0 leaves the field out, and it then reads as 0.
    const std::size_t offsetSize = *sizes >> 12 & 0xF, lengthSize = *sizes >> 8 & 0xF, baseSize = *sizes >> 4 & 0xF;
    // Version 0 has no extent index, so its low four bits are ignored.
    const std::size_t indexSize = *version >= 1 ? *sizes & 0xF : 0;
    const auto count = in.number(*version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; count && i < *count && in.ok(); ++i) {
        const auto id = in.number(*version < 2 ? 2 : 4);
        Location location;
        if (*version >= 1) location.method = int(in.number(2).value_or(0) & 0xF);
        in.number(2); // data reference
        location.base = in.number(baseSize).value_or(0);
        const auto extents = in.number(2);
        for (std::uint64_t e = 0; extents && e < *extents && in.ok(); ++e) {
            in.number(indexSize);
            const auto offset = in.number(offsetSize), length = in.number(lengthSize);
            if (offset && length) location.extents.emplace_back(*offset, *length);
        }
        // An item cut off midway is dropped rather than kept with part of its extents; a repeated
        // id replaces the earlier one.
        if (id && in.ok()) out[std::uint32_t(*id)] = std::move(location);
    }
    return out;
}

// The first bytes of an item's data, enough for a grid's or an overlay's header.
std::string itemStart(const Location& location, std::string_view file, std::string_view idat) {
    // The longest header read is an overlay's with 4-byte sides: 1 + 1 + 8 + 4 + 4 = 18 bytes.
    constexpr std::size_t wanted = 32;
    const std::string_view from = location.method == 1 ? idat : file;
    std::string out;
    for (const auto& [offset, length] : location.extents) {
        const std::uint64_t start = location.base + offset;
        // `substr` throws when its start is past the end, so this check has to come first; a
        // length past the end is merely cut. The header may be split over several extents, which
        // are joined in order.
        if (start >= from.size() || out.size() >= wanted) break;
        out += from.substr(std::size_t(start), std::size_t(std::min<std::uint64_t>(length, wanted - out.size())));
    }
    return out;
}

// The output size in a grid's or an overlay's data; an overlay's fill values come first.
Size outputSize(std::string_view data, bool overlay) {
    Reader in(data);
    in.number(1);
    const auto flags = in.number(1);
    // A grid's rows and columns, an overlay's fill values.
    in.take(overlay ? 8 : 2);
    // Bit 0 of the flags selects 4-byte sides. The grid data 00 00 01 01 02 00 01 80 has it clear,
    // so the sides are 0x0200 and 0x0180: 512 × 384.
    const std::size_t side = flags && (*flags & 1) ? 4 : 2;
    const auto width = in.number(side), height = in.number(side);
    if (!width || !height) return {};
    return {*width, *height};
}

} // namespace

std::map<std::uint32_t, Item> items(std::string_view file) {
    std::map<std::uint32_t, Item> out;
    const std::vector<Box> top = boxes(file);
    const Box* meta = child(top, "meta");
    if (!meta) return out;
    const std::vector<Box> parts = fullBoxChildren(meta->body);

    std::map<std::uint32_t, std::string_view> types;
    if (const Box* iinf = child(parts, "iinf"); iinf && iinf->body.size() >= 4) {
        // The entry count is only skipped, as the boxes themselves show where the list ends; its
        // width depends on the version in the first byte.
        const std::size_t countSize = iinf->body[0] == 0 ? 2 : 4;
        for (const Box& infe : fullBoxChildren(iinf->body, countSize)) {
            if (infe.type != "infe" || infe.body.empty()) continue;
            Reader in(infe.body);
            const auto version = in.number(1);
            in.number(3);
            // Entries before version 2 carry no four-character item type.
            if (!version || *version < 2) continue;
            const auto id = in.number(*version == 2 ? 2 : 4);
            in.number(2); // protection
            const auto type = in.take(4);
            if (id && type) types[std::uint32_t(*id)] = *type;
        }
    }

    if (const Box* iref = child(parts, "iref"); iref && !iref->body.empty()) {
        const std::size_t idSize = iref->body[0] == 0 ? 2 : 4;
        for (const Box& reference : fullBoxChildren(iref->body)) {
            if (reference.type != "dimg") continue;
            Reader in(reference.body);
            const auto from = in.number(idSize), count = in.number(2);
            if (!from || !count) continue;
            // Creates the item if it has no entry yet; a second 'dimg' box for the same id adds to
            // its tiles. With 2-byte ids, 00 05 00 02 00 01 00 02 gives item 5 the tiles 1 and 2.
            auto& tiles = out[std::uint32_t(*from)].tiles;
            for (std::uint64_t i = 0; i < *count; ++i)
                if (const auto to = in.number(idSize)) tiles.push_back(std::uint32_t(*to));
        }
    }

    if (const Box* iprp = child(parts, "iprp")) {
        const std::vector<Box> properties = boxes(iprp->body);
        std::vector<Size> ispes; // by property index, from 1
        if (const Box* ipco = child(properties, "ipco"))
            for (const Box& property : boxes(ipco->body)) {
                Size size;
                if (property.type == "ispe") {
                    Reader in(property.body);
                    in.number(4);
                    size.width = in.number(4).value_or(0);
                    size.height = in.number(4).value_or(0);
                }
                // Properties of other types are stored as an empty size, because associations
                // count every property: with 'ispe' second in 'ipco', index 2 must find
                // `ispes[1]`.
                ispes.push_back(size);
            }
        for (const Box& ipma : properties) {
            if (ipma.type != "ipma") continue;
            Reader in(ipma.body);
            const auto version = in.number(1), flags = in.number(3);
            const auto count = in.number(4);
            for (std::uint64_t i = 0; version && flags && count && i < *count && in.ok(); ++i) {
                const auto id = in.number(*version < 1 ? 2 : 4);
                const auto associations = in.number(1);
                for (std::uint64_t a = 0; id && associations && a < *associations; ++a) {
                    const bool wide = *flags & 1;
                    const auto entry = in.number(wide ? 2 : 1);
                    if (!entry) break;
                    // The top bit is a flag and not part of the index: the one-byte entry 0x82
                    // names property 2.
                    const std::size_t index = std::size_t(*entry & (wide ? 0x7FFF : 0x7F));
                    // Index 0 stands for no property, and a zero width marks a property that gave
                    // no size. If several sizes are associated with one item, the last is kept.
                    if (index >= 1 && index <= ispes.size() && ispes[index - 1].width)
                        out[std::uint32_t(*id)].ispe = ispes[index - 1];
                }
            }
        }
    }

    const Box* iloc = child(parts, "iloc");
    const Box* idat = child(parts, "idat");
    const auto placed = iloc ? locations(iloc->body) : std::map<std::uint32_t, Location>{};
    // Runs over the typed items, so a grid or overlay without an 'iloc' entry gets no output size,
    // and one whose header can't be read gets 0 × 0.
    for (const auto& [id, type] : types) {
        if (type != "grid" && type != "iovl") continue;
        const auto location = placed.find(id);
        if (location == placed.end()) continue;
        Item& item = out[id];
        item.output =
            outputSize(itemStart(location->second, file, idat ? idat->body : std::string_view()), type == "iovl");
    }
    return out;
}

} // namespace qor::HeifBoxes
