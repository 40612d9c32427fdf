/*
 * Cuts Markdown into chunks for embedding and builds the text the embedder gets for each. blocks()
 * splits the lines into headings, paragraphs and tables; a Run takes these in order, gathers the
 * open section's pieces and turns them into chunks once the next heading or finish() closes the
 * section. Lengths while cutting count grapheme clusters, not bytes, so that no cut falls inside a
 * character. embeddingTexts() runs afterwards over the finished list, because it may borrow text
 * from a chunk's neighbours.
 */
#include "base/Chunker.h"

#include "base/SearchTerms.h"
#include "base/TextOrder.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <set>

namespace qor {

namespace {

// Byte offsets where the text's extended grapheme clusters start, then its size.
std::vector<std::size_t> clusterStarts(std::string_view text) {
    // A text of n clusters gives n + 1 offsets, so two neighbouring entries bound one cluster. An
    // empty text gives the single entry 0, which length() turns into a length of 0.
    std::vector<std::size_t> starts;
    if (isASCII(text)) {
        // In ASCII only a carriage return followed by a line feed forms one cluster of two bytes.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (i == 0 || text[i] != '\n' || text[i - 1] != '\r') starts.push_back(i);
        starts.push_back(text.size());
        return starts;
    }
    // Kept per thread: the iterator holds its text and position, so threads cannot share one, and
    // making a new one for each call would be costly.
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    UErrorCode status = U_ZERO_ERROR;
    // Over a UTF-8 UText the iterator reports byte offsets, which can index the text directly
    // without a detour through UTF-16.
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    breaks->setText(utext, status);
    for (int32_t at = breaks->first(); at != icu::BreakIterator::DONE; at = breaks->next())
        starts.push_back(static_cast<std::size_t>(at));
    utext_close(utext);
    if (starts.empty() || starts.back() != text.size()) starts.push_back(text.size());
    return starts;
}

// Needs at below the text's size. width is the character's length in bytes, 2 for a no-break
// space; an ASCII character that is no blank leaves it untouched, so callers read it only after a
// true result.
bool isBlank(std::string_view text, std::size_t at, std::size_t& width) {
    if (text[at] == ' ' || text[at] == '\t') {
        width = 1;
        return true;
    }
    if (static_cast<unsigned char>(text[at]) < 0x80) return false;
    UChar32 c = 0;
    int32_t next = static_cast<int32_t>(at);
    U8_NEXT(text.data(), next, static_cast<int32_t>(text.size()), c);
    width = static_cast<std::size_t>(next) - at;
    // U8_NEXT gives a negative value for malformed UTF-8, which counts as no blank and is
    // therefore kept.
    return c >= 0 && u_charType(c) == U_SPACE_SEPARATOR;
}

// Trimmed of spaces and tabs (every Unicode space separator), not of line breaks.
std::string_view trimmedBlanks(std::string_view text) {
    std::size_t width = 0;
    while (!text.empty() && isBlank(text, 0, width)) text.remove_prefix(width);
    while (!text.empty()) {
        // The last character may take several bytes; the loop steps back over its continuation
        // bytes to the lead byte.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        // The blank must also reach the very end, or remove_suffix would take off the wrong bytes
        // when stray continuation bytes follow it.
        if (!isBlank(text, start, width) || start + width != text.size()) break;
        text.remove_suffix(width);
    }
    return text;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out.append(i ? separator : "").append(parts[i]);
    return out;
}

std::string withoutBold(std::string text) {
    // The search resumes where the pair was erased, so "****" goes entirely, while "***" leaves
    // one asterisk.
    for (std::size_t at = text.find("**"); at != std::string::npos; at = text.find("**", at)) text.erase(at, 2);
    return text;
}

// A cut text that waits for its section to close, when it gets its headings, context and parent
// number.
struct Piece {
    Chunk::Kind kind;
    std::string text;
};

// The state of one pass over one document: add() takes the blocks in document order, then finish()
// is called once, as it moves the chunks out.
class Run {
public:
    explicit Run(std::string_view title) : title_(title) {}

    void add(const Chunker::Block& block) {
        switch (block.kind) {
        case Chunker::Block::Kind::heading:
            addHeading(block.level, block.lines[0]);
            break;
        case Chunker::Block::Kind::paragraph:
            // blocks() has joined the paragraph's lines into one entry, so lines[0] is all of it.
            addParagraph(block.lines[0]);
            break;
        case Chunker::Block::Kind::table:
            cutTable(block.lines);
            atBlockStart_ = false;
            break;
        }
    }

    std::vector<Chunk> finish() {
        // No heading follows the last section, so it has to be closed here or its text would be
        // lost.
        closeSection();
        return std::move(chunks_);
    }

private:
    void addHeading(int level, const std::string& text) {
        // Comes before any change to the headings or the summary, because the closing section's
        // chunks are stamped with those still in force.
        closeSection();
        // A heading of level 1 or 2 becomes the title while none is set and no chunk exists. It
        // stays out of headings_, so a summary right below it can count for the whole document.
        if (!documentTitle_ && level <= 2 && chunks_.empty()) {
            documentTitle_ = text;
        } else {
            // A new heading ends those of its own level and deeper. With "A" at level 2 and "B" at
            // level 3 open, a level 3 "C" leaves A > C, a level 2 "C" leaves only C.
            std::erase_if(headings_, [level](const auto& entry) { return entry.first >= level; });
            headings_.emplace_back(level, text);
        }
        sectionSummary_.reset();
        atBlockStart_ = true;
    }

    void addParagraph(const std::string& text) {
        // A paragraph that opens in bold directly after a heading, or at the start of the
        // document, serves as a summary. It is kept as ordinary text as well, with its asterisks.
        if (atBlockStart_ && text.starts_with("**"))
            (headings_.empty() ? documentSummary_ : sectionSummary_) = withoutBold(text);
        paragraphs_.push_back(text);
        atBlockStart_ = false;
    }

    // Consecutive paragraphs share a text piece up to the limit; only a longer one is cut.
    void cutParagraphs() {
        std::string buffer;
        std::size_t bufferLength = 0;
        for (const std::string& paragraph : paragraphs_) {
            // The last piece of a long paragraph stays in the buffer, so it can share a text piece
            // with the paragraph after it.
            for (std::string& piece : Chunker::pieces(paragraph, Chunker::textLimit)) {
                const std::size_t length = Chunker::length(piece);
                // The 2 stands for the two line breaks put between paragraphs.
                if (!buffer.empty() && bufferLength + 2 + length > Chunker::textLimit) {
                    pieces_.push_back({Chunk::Kind::text, std::move(buffer)});
                    // A moved-from string holds an unspecified value; clear() makes it empty for
                    // the tests that follow.
                    buffer.clear();
                    bufferLength = 0;
                }
                bufferLength += (buffer.empty() ? 0 : 2) + length;
                buffer += (buffer.empty() ? "" : "\n\n") + piece;
            }
        }
        if (!buffer.empty()) pieces_.push_back({Chunk::Kind::text, std::move(buffer)});
        paragraphs_.clear();
    }

    // Every table chunk repeats the caption and the header rows.
    void cutTable(const std::vector<std::string>& lines) {
        std::vector<std::string> prefixLines;
        // The paragraph right above the table, if short, is its caption. It is taken out before
        // cutParagraphs() runs, or it would also appear in a text piece.
        if (!paragraphs_.empty() && Chunker::length(paragraphs_.back()) <= 400) {
            prefixLines.push_back(std::move(paragraphs_.back()));
            paragraphs_.pop_back();
        }
        // Text ahead of the table becomes pieces first, which keeps the pieces in document order.
        cutParagraphs();
        std::size_t first = 0;
        // Three lines are required because a header and its rule alone would leave no row to
        // group, and the table would yield no piece. Such a table goes through as plain rows.
        if (lines.size() >= 3 && lines[1].find("---") != std::string::npos) {
            prefixLines.push_back(lines[0]);
            prefixLines.push_back(lines[1]);
            first = 2;
        }
        const std::string prefix = joined(prefixLines, "\n");
        const std::size_t prefixLength = Chunker::length(prefix);
        std::vector<std::string> group;
        // Counts the prefix and each row with its line break: a prefix of 100 and two rows of 49
        // make 200.
        std::size_t running = prefixLength;
        for (std::size_t i = first; i < lines.size(); ++i) {
            const std::size_t length = Chunker::length(lines[i]);
            // A group always takes at least one row, so a row longer than the limit stays whole in
            // a piece of its own.
            if (!group.empty() && running + length + 1 > Chunker::tableLimit) {
                closeTableGroup(prefix, group);
                running = prefixLength;
            }
            group.push_back(lines[i]);
            running += length + 1;
        }
        if (!group.empty()) closeTableGroup(prefix, group);
    }

    void closeTableGroup(const std::string& prefix, std::vector<std::string>& group) {
        std::string text = prefix + "\n" + joined(group, "\n");
        // With neither caption nor header the prefix is empty and the text opens with a line
        // break, which is cut off here.
        const std::size_t start = text.find_first_not_of("\r\n");
        const std::size_t end = text.find_last_not_of("\r\n");
        pieces_.push_back({Chunk::Kind::table, start == std::string::npos ? "" : text.substr(start, end - start + 1)});
        group.clear();
    }

    std::vector<std::string> section() const {
        std::vector<std::string> texts;
        for (const auto& entry : headings_) texts.push_back(entry.second);
        return texts;
    }

    std::string context() const {
        std::string block = "Document: " + documentTitle_.value_or(title_);
        if (!headings_.empty()) block += "\nSection: " + joined(section(), " > ");
        // The section's own summary wins; the document's fills in where the section has none.
        if (const auto& summary = sectionSummary_ ? sectionSummary_ : documentSummary_)
            block += "\nSummary: " + *summary;
        return block;
    }

    void closeSection() {
        cutParagraphs();
        // A heading with nothing below it makes no chunk and uses up no parent number.
        if (pieces_.empty()) return;
        // Each later section that yields chunks starts a new parent, so no parent spans two
        // sections. If the first section fills parents 0 and 1, the next starts at 2.
        if (!chunks_.empty()) ++parent_;
        const std::vector<std::string> headings = section();
        const std::string block = context();
        std::size_t groupLength = 0;
        for (Piece& piece : pieces_) {
            const std::size_t length = Chunker::length(piece.text);
            // Pieces share a parent until the next would pass the limit; a piece longer than the
            // limit gets a parent to itself.
            if (groupLength > 0 && groupLength + length > Chunker::parentLimit) {
                ++parent_;
                groupLength = 0;
            }
            groupLength += length;
            chunks_.push_back({piece.kind, headings, block, std::move(piece.text), parent_});
        }
        pieces_.clear();
    }

    std::string title_;
    std::optional<std::string> documentTitle_;
    std::optional<std::string> documentSummary_;
    std::optional<std::string> sectionSummary_;
    std::vector<std::pair<int, std::string>> headings_;
    // Text waits here until a table or the section's end cuts it into pieces_, which in turn wait
    // for the section's end to become chunks_.
    std::vector<std::string> paragraphs_;
    std::vector<Piece> pieces_;
    std::vector<Chunk> chunks_;
    std::int64_t parent_ = 0;
    bool atBlockStart_ = true;
};

} // namespace

std::string Chunk::embeddingText(std::string_view documentPrefix) const {
    // A line that names nothing ("Document: " of a card without a title) would give every such
    // chunk the same word, and their vectors a pull towards each other.
    std::string named;
    // The bound is inclusive, so an empty context makes one harmless round; after the last line,
    // at lies past the size and ends the loop.
    for (std::size_t at = 0; at <= context.size();) {
        const std::size_t end = std::min(context.find('\n', at), context.size());
        const std::string_view line(context.data() + at, end - at);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !trimmedBlanks(line.substr(colon + 1)).empty())
            named.append(named.empty() ? "" : "\n").append(line);
        at = end + 1;
    }
    return std::string(documentPrefix) + (named.empty() ? "" : named + "\n\n") + text;
}

std::string_view rawValue(Chunk::Kind kind) {
    switch (kind) {
    case Chunk::Kind::text:
        return "text";
    case Chunk::Kind::table:
        return "table";
    case Chunk::Kind::summary:
        return "summary";
    }
    return "text";
}

std::optional<Chunk::Kind> chunkKind(std::string_view text) {
    // Reads back the names rawValue() gives. A new kind must join this list too, or its name is
    // read as none.
    for (Chunk::Kind kind : {Chunk::Kind::text, Chunk::Kind::table, Chunk::Kind::summary})
        if (rawValue(kind) == text) return kind;
    return std::nullopt;
}

namespace Chunker {

std::size_t length(std::string_view text) { return clusterStarts(text).size() - 1; }

std::optional<std::pair<int, std::string>> heading(std::string_view line) {
    std::size_t marks = 0;
    while (marks < line.size() && line[marks] == '#') ++marks;
    // "## Fees" is a heading of level 2; "#12", without a space, and a line of seven marks are
    // ordinary text.
    if (marks < 1 || marks > 6 || marks >= line.size() || line[marks] != ' ') return std::nullopt;
    const std::string_view rest = trimmedBlanks(line.substr(marks));
    if (rest.empty()) return std::nullopt;
    return std::make_pair(static_cast<int>(marks), std::string(rest));
}

std::vector<Block> blocks(std::string_view markdown) {
    std::vector<Block> out;
    std::vector<std::string> paragraph, table;
    // Paragraph and table are never both filled, since each branch below flushes the other first,
    // so the order of the two pushes cannot reorder the document.
    auto flush = [&] {
        if (!paragraph.empty()) out.push_back({Block::Kind::paragraph, 0, {joined(paragraph, "\n")}});
        if (!table.empty()) out.push_back({Block::Kind::table, 0, table});
        paragraph.clear();
        table.clear();
    };
    std::size_t start = 0;
    while (start <= markdown.size()) {
        const std::size_t end = std::min(markdown.find('\n', start), markdown.size());
        const std::string_view line = trimmedBlanks(markdown.substr(start, end - start));
        start = end + 1;
        if (auto found = heading(line)) {
            flush();
            out.push_back({Block::Kind::heading, found->first, {found->second}});
        } else if (line.starts_with("|")) {
            if (!paragraph.empty()) flush();
            table.emplace_back(line);
        } else if (!line.empty()) {
            if (!table.empty()) flush();
            paragraph.emplace_back(line);
        } else {
            flush();
        }
    }
    flush();
    return out;
}

std::vector<std::string> slices(std::string_view text, std::size_t length) {
    // Five clusters at length 2 give slices of 2, 2 and 1. The length must be above zero, or the
    // loop would not advance.
    const std::vector<std::size_t> starts = clusterStarts(text);
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < starts.size(); i += length)
        out.emplace_back(text.substr(starts[i], starts[std::min(i + length, starts.size() - 1)] - starts[i]));
    return out;
}

std::vector<std::string> sentences(std::string_view paragraph) {
    const std::vector<std::size_t> starts = clusterStarts(paragraph);
    std::vector<std::string> out;
    std::string current;
    std::string_view previous = " ";
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        const std::string_view character = paragraph.substr(starts[i], starts[i + 1] - starts[i]);
        // The space must directly follow the mark, so "Paid 3.50. Thanks" splits only before
        // "Thanks". The space or line break that ends a sentence is dropped.
        const bool ends =
            character == "\n" || (character == " " && (previous == "." || previous == "!" || previous == "?"));
        previous = character;
        if (!ends) {
            current.append(character);
            continue;
        }
        if (!current.empty()) out.push_back(std::move(current));
        current.clear();
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

std::vector<std::string> pieces(std::string_view paragraph, std::size_t limit) {
    if (length(paragraph) <= limit) return {std::string(paragraph)};
    std::vector<std::string> parts;
    for (std::string& sentence : sentences(paragraph)) {
        if (length(sentence) <= limit) {
            parts.push_back(std::move(sentence));
            continue;
        }
        for (std::string& slice : slices(sentence, limit)) parts.push_back(std::move(slice));
    }
    std::vector<std::string> out;
    std::string buffer;
    std::size_t bufferLength = 0;
    for (std::string& part : parts) {
        const std::size_t partLength = length(part);
        // The 1 is the joining space. At a limit of 10, parts of 4 and 5 fit exactly (4 + 1 + 5);
        // a further part of 3 opens a new piece.
        if (!buffer.empty() && bufferLength + 1 + partLength > limit) {
            out.push_back(std::move(buffer));
            buffer.clear();
            bufferLength = 0;
        }
        bufferLength += (buffer.empty() ? 0 : 1) + partLength;
        // Line breaks between sentences turn into spaces here. No space gets into a sliced
        // sentence, because the slice before each cut already fills the limit.
        buffer += (buffer.empty() ? "" : " ") + part;
    }
    if (!buffer.empty()) out.push_back(std::move(buffer));
    return out;
}

std::vector<Chunk> chunks(std::string_view markdown, std::string_view title) {
    Run run(title);
    for (const Block& block : blocks(markdown)) run.add(block);
    return run.finish();
}

std::vector<std::string> embeddingTexts(const std::vector<Chunk>& chunks, std::string_view documentPrefix,
                                        const std::vector<std::string>& pages) {
    // Words, not figures: a model's sentences about a statement repeat its printed amounts.
    const auto named = [](const std::vector<std::string>& terms) {
        // A set, so a repeated word counts once; a term of digits and points alone, such as 12.50,
        // is left out.
        std::set<std::string> words;
        for (const std::string& term : terms)
            if (term.find_first_not_of("0123456789.") != std::string::npos) words.insert(term);
        return words;
    };
    std::set<std::string> onPages;
    for (const std::string& page : pages) onPages.merge(named(searchTerms(page)));
    // Pages that print next to nothing (a photo read to nothing) say nothing of what a chunk took from them.
    const bool pagesTell = onPages.size() >= fewWords;
    std::vector<std::size_t> words;
    std::vector<bool> unprinted;
    words.reserve(chunks.size());
    for (const Chunk& chunk : chunks) {
        const std::vector<std::string> terms = searchTerms(chunk.text);
        words.push_back(terms.size());
        const std::set<std::string> own = named(terms);
        const auto held = static_cast<std::size_t>(
            std::ranges::count_if(own, [&](const std::string& word) { return onPages.contains(word); }));
        // True when fewer than nine tenths of the chunk's distinct words are on the pages, in
        // whole numbers: 17 of 20 gives 170 < 180, 18 of 20 does not. A chunk without words gives
        // 0 < 0 and is not marked.
        unprinted.push_back(pagesTell && 10 * held < 9 * own.size());
    }
    std::vector<std::string> texts;
    texts.reserve(chunks.size());
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        std::string text = chunks[i].embeddingText(documentPrefix);
        const bool few = words[i] < fewWords;
        std::size_t held = words[i];
        // The chunk's own words come first, so that the embedder never cuts them for the filling; the
        // filling stops at a chunk's length, whatever words the chunks around it hold.
        const auto filling = [&] { return (unprinted[i] || held < filledWords) && text.size() < textLimit; };
        // Neighbours join nearest first, the earlier before the later: chunk 3 takes 2, 4, 1, 5. A
        // chunk with few words stops at filledWords, an unprinted one goes on until the length
        // limit or the last chunk.
        for (std::size_t distance = 1; (few || unprinted[i]) && filling() && distance < chunks.size(); ++distance) {
            for (const std::size_t at : {i - distance, i + distance}) {
                // Below the first chunk, i - distance wraps past the end.
                if (at >= chunks.size() || !filling()) continue;
                // Only the neighbour's text is added, not its context, so the headings and summary
                // above remain those of this chunk.
                text += "\n\n" + chunks[at].text;
                held += words[at];
            }
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

} // namespace Chunker
} // namespace qor
