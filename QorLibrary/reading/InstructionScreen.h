#pragma once

// What a model's reply copies of its request's instructions, screened out: whole lines of them, and
// runs of their words that the document doesn't print. The prose writer, the page reader and the
// answers use it on their replies.

#include <services/GenerationMessages.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qor::ProsePrompt {

// The text's lines, split at each line feed.
std::vector<std::string> lines(const std::string& text);
// The text's words, lower case, each followed by a space: texts that differ only in case, spacing
// and punctuation have one key.
std::string wordKey(const std::string& text);
// The screen of withoutInstructions, made once for a request and given a reply line by line.
class InstructionScreen {
public:
    explicit InstructionScreen(const GenerateRequest& request);
    // The line without what it copies, none when nothing of it is left; an empty line stays.
    std::optional<std::string> line(const std::string& line);
    // What of a line's start no later word can make part of a copy: empty while the start may
    // still become a copied line or already copies something, else the start without its last
    // whole words (a run may still begin among them) and the word still growing.
    std::string settled(const std::string& start) const;
    // How many lines lost something so far.
    std::size_t dropped() const { return dropped_; }

private:
    struct State;
    std::shared_ptr<const State> state_;
    std::size_t dropped_ = 0;
};

// The reply without what it copies of the request's instructions (its lines, or runs of its words that
// the document doesn't print), and how many lines lost something; empty when none of the document
// is left. The document is what the user turns fence ("<DOC-…>", "<EXCERPT-…>"), in one block or
// many, or a user turn whole where it has no fence; everything else is instructions.
std::string withoutInstructions(const std::string& reply, const GenerateRequest& request,
                                std::size_t* droppedLines = nullptr);

} // namespace qor::ProsePrompt
