#include "reading/InstructionScreen.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>

namespace qor::ProsePrompt {

namespace {

// Runs of this many words that the instructions print and the document doesn't are copied from
// the prompt: few sentences of a page share five words in a row with the prompt by chance.
constexpr std::size_t runLength = 5;
// A piece left between two copied runs needs this many words to count as the model's own.
constexpr std::size_t pieceWords = 3;

struct Word {
    std::string text;
    std::size_t begin = 0;
    std::size_t end = 0;
};

bool isWordByte(unsigned char c) { return std::isalnum(c) || c >= 0x80; }

std::vector<Word> words(std::string_view text) {
    std::vector<Word> out;
    for (std::size_t i = 0; i < text.size();) {
        if (!isWordByte(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        Word word{{}, i, i};
        while (i < text.size() && isWordByte(static_cast<unsigned char>(text[i])))
            word.text += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
        word.end = i;
        out.push_back(std::move(word));
    }
    return out;
}

std::string run(const std::vector<Word>& list, std::size_t from, std::size_t count) {
    std::string out;
    for (std::size_t i = from; i < from + count; ++i) out += list[i].text + ' ';
    return out;
}

} // namespace

// Named, as the screen's state holds it.
namespace echo {

// Every run of `count` words of the text, and the text's words with a space after each.
struct Runs {
    Runs(const std::string& text) {
        const auto list = words(text);
        for (std::size_t i = 0; i + runLength <= list.size(); ++i) grams.insert(run(list, i, runLength));
        all = " " + run(list, 0, list.size());
    }
    bool holds(const std::vector<Word>& list, std::size_t from, std::size_t count) const {
        return count >= runLength ? grams.contains(run(list, from, runLength))
                                  : all.find(" " + run(list, from, count)) != std::string::npos;
    }
    std::set<std::string> grams;
    std::string all;
};

} // namespace echo

namespace {

using echo::Runs;

std::string trimmedLine(std::string_view line) {
    static constexpr std::string_view loose = " \t>:;,-(";
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = line.find_last_not_of(loose);
    return last == std::string_view::npos || last < first ? std::string() : std::string(line.substr(0, last + 1));
}

// The line without the runs of words copied from the instructions; empty when nothing is left.
std::string screened(const std::string& line, const Runs& instructions, const Runs& document,
                     const std::set<std::string>& instructionLines, std::size_t& dropped) {
    const auto list = words(line);
    if (list.empty()) return line;
    const std::string whole = run(list, 0, list.size());
    if (instructionLines.contains(whole) && !document.holds(list, 0, list.size())) {
        ++dropped;
        return {};
    }
    std::vector<bool> copied(list.size(), false);
    if (list.size() < runLength) {
        if (list.size() >= pieceWords && instructions.holds(list, 0, list.size()) &&
            !document.holds(list, 0, list.size()))
            copied.assign(list.size(), true);
    } else {
        for (std::size_t i = 0; i + runLength <= list.size(); ++i)
            if (instructions.holds(list, i, runLength) && !document.holds(list, i, runLength))
                std::fill_n(copied.begin() + static_cast<std::ptrdiff_t>(i), runLength, true);
    }
    if (std::none_of(copied.begin(), copied.end(), [](bool c) { return c; })) return line;
    ++dropped;

    // Short pieces beside a copied run are its debris ("the", "e.g."), not the document's.
    for (std::size_t i = 0; i < list.size();) {
        std::size_t end = i;
        while (end < list.size() && copied[end] == copied[i]) ++end;
        if (!copied[i] && end - i < pieceWords) std::fill(copied.begin() + i, copied.begin() + end, true);
        i = end;
    }
    std::string kept;
    std::size_t from = 0;
    for (std::size_t i = 0; i < list.size();) {
        if (!copied[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < list.size() && copied[end]) ++end;
        kept += line.substr(from, list[i].begin - from);
        from = end < list.size() ? list[end].begin : line.size();
        i = end;
    }
    kept += line.substr(from);
    return words(kept).empty() ? std::string() : trimmedLine(kept);
}

// The end of the fence tag that opens at `at` ("<DOC-ABCDEF>", "<EXCERPT-ABCDEF>"), or npos.
std::size_t fenceEnd(const std::string& text, std::size_t at) {
    std::size_t end = at + 1;
    while (end < text.size() && (std::isupper(static_cast<unsigned char>(text[end])) ||
                                 std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-'))
        ++end;
    const bool fence = end < text.size() && text[end] == '>' && text.find('-', at) < end;
    return fence ? end : std::string::npos;
}

} // namespace

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

std::string wordKey(const std::string& text) {
    const auto list = words(text);
    return run(list, 0, list.size());
}

struct InstructionScreen::State {
    State(const std::string& instructionText, const std::string& documentText)
        : instructions(instructionText), document(documentText) {
        for (const auto& line : lines(instructionText))
            if (auto key = wordKey(line); !key.empty()) instructionLines.insert(std::move(key));
    }
    Runs instructions;
    Runs document;
    std::set<std::string> instructionLines;
    std::vector<std::string> fences; // the request's own tags, "<DOC-…>" and "</DOC-…>"
};

InstructionScreen::InstructionScreen(const GenerateRequest& request) {
    std::string instructionText;
    std::string documentText;
    std::vector<std::string> fences;
    for (const auto& message : request.messages) {
        if (message.role == "assistant") continue;
        if (message.role != "user") {
            instructionText += message.content + "\n";
            continue;
        }
        // The document sits between its fences, in one block or many; the rest of a user turn is
        // instructions too. A turn without fences is the document whole.
        const std::string& content = message.content;
        bool fenced = false;
        std::size_t from = 0;
        for (std::size_t open = content.find('<'); open != std::string::npos; open = content.find('<', open + 1)) {
            const std::size_t openEnd = fenceEnd(content, open);
            if (openEnd == std::string::npos) continue;
            const std::string close = "</" + content.substr(open + 1, openEnd - open);
            const std::size_t closeAt = content.find(close, openEnd);
            if (closeAt == std::string::npos) continue;
            instructionText += content.substr(from, open - from) + "\n";
            documentText += content.substr(openEnd + 1, closeAt - openEnd - 1) + "\n";
            fences.push_back(content.substr(open, openEnd - open + 1));
            fences.push_back(close);
            from = closeAt + close.size();
            open = from - 1;
            fenced = true;
        }
        if (!fenced) {
            documentText += content + "\n";
            continue;
        }
        instructionText += content.substr(from) + "\n";
    }
    auto state = std::make_shared<State>(instructionText, documentText);
    state->fences = std::move(fences);
    state_ = std::move(state);
}

std::optional<std::string> InstructionScreen::line(const std::string& line) {
    // A small model writes the document's fences back around its text: they are the request's.
    std::string unfenced = line;
    for (const std::string& fence : state_->fences)
        for (std::size_t at = unfenced.find(fence); at != std::string::npos; at = unfenced.find(fence, at))
            unfenced.erase(at, fence.size());
    if (unfenced.size() != line.size() && words(unfenced).empty()) return std::nullopt;
    std::string kept = screened(unfenced, state_->instructions, state_->document, state_->instructionLines, dropped_);
    if (kept.empty() && !unfenced.empty()) return std::nullopt;
    return kept;
}

std::string InstructionScreen::settled(const std::string& start) const {
    std::vector<Word> list = words(start);
    if (!list.empty() && list.back().end == start.size()) list.pop_back(); // the last word may still grow
    // Too short to tell, or the words of an instruction so far: it may still become a copied line.
    if (list.size() < runLength || state_->instructions.all.find(" " + run(list, 0, list.size())) != std::string::npos)
        return {};
    std::size_t copied = 0;
    screened(start.substr(0, list.back().end), state_->instructions, state_->document, state_->instructionLines,
             copied);
    return copied ? std::string() : start.substr(0, list[list.size() - (runLength - 1)].begin);
}

std::string withoutInstructions(const std::string& reply, const GenerateRequest& request, std::size_t* droppedLines) {
    InstructionScreen screen(request);
    std::string out;
    bool first = true;
    for (const auto& line : lines(reply)) {
        const std::optional<std::string> kept = screen.line(line);
        if (!kept) continue;
        out += (first ? "" : "\n") + *kept;
        first = false;
    }
    if (droppedLines) *droppedLines = screen.dropped();
    return words(out).empty() ? std::string() : out;
}

} // namespace qor::ProsePrompt
