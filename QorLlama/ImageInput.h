#pragma once

#include "QorLlama/ImageEmbeddings.h"
#include "services/GenerationMessages.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct mtmd_input_chunk;
struct mtmd_input_chunks;

namespace qor {

class TextModel;
struct Slot;

// The messages with the projector's media marker before the last user message's content, unless
// a message holds the marker already.
std::vector<ChatMessage> withMediaMarker(std::vector<ChatMessage> messages);

// A picture's chunks as the projector tokenized it with the first prompt that showed it (its tiles
// decoded and scaled, with the text around them), and the picture's size, kept so that a later
// request with the same picture, a page's transcription after its question, is not decoded and
// tiled again. The tiles are kept as floats, a few MiB each: two pictures, least recently used
// first, dropped with the projector.
class PictureTiles {
public:
    struct Entry {
        ImageEmbeddings::Digest key{};
        std::shared_ptr<mtmd_input_chunks> chunks;
        uint32_t width = 0;
        uint32_t height = 0;
    };

    const Entry* lookup(const ImageEmbeddings::Digest& key);
    void insert(Entry entry);
    void clear() { entries_.clear(); }

private:
    static constexpr size_t kCapacity = 2;
    std::vector<Entry> entries_;
};

// A request's prompt and picture as the projector tokenized them, in the order they are read:
// either its own chunks, or its own layout, tokenized around a stand-in of the picture's size, with
// the kept picture's chunks in place of the stand-in's.
struct PicturePrompt {
    ImageEmbeddings::Digest key{};
    std::shared_ptr<mtmd_input_chunks> chunks;
    std::shared_ptr<mtmd_input_chunks> keptTiles;
    std::vector<const mtmd_input_chunk*> order;

    size_t tokenCount() const;
};

PicturePrompt picturePrompt(TextModel& text, const std::vector<uint8_t>& image, const std::string& prompt);

// The layout's chunks with each picture chunk replaced by the kept one in its place, where the
// kept chunks hold as many pictures, each of the same kind, tokens and positions as the layout's;
// otherwise none.
std::optional<std::vector<const mtmd_input_chunk*>> withKeptPictures(const mtmd_input_chunks* layout,
                                                                     const mtmd_input_chunks* kept);

// Reads a request's picture and text chunks into its sequence, with the picture's encode taken
// from those kept when the same picture came before, and takes the first token from the last
// output.
void evaluateImage(TextModel& text, Slot& slot, const PicturePrompt& prompt);

} // namespace qor
