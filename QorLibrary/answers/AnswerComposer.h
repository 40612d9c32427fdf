#pragma once

// Answers the model writes from numbered citations: the answer prompt streamed with the not-found
// answer, echoes of the prompt and loops held back, then the citations kept and the notes added.

#include "answers/Asker.h"

#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class AnswerComposer {
public:
    explicit AnswerComposer(const Asker& asker) : asker_(asker) {}

    // The model's answer to the asking text from the citations, streamed to onPiece as written; a
    // not-found answer is held back and comes only in the result. chosen: the citations are the
    // documents the person chose, not search hits. today is a "yyyy-MM-dd" day.
    ComposedAnswer compose(const std::string& text, const std::vector<Citation>& citations, bool chosen,
                           const Asker::Pieces& onPiece, const std::string& today, std::stop_token stop = {}) const;
    // The answer with the check note on the file names it writes that no document of the library
    // bears; unchanged by an asker without a store.
    std::string withNameNote(const std::string& answer) const;

private:
    // Where the model wrote nothing but the request back, or a figure of another field than the
    // question's: the excerpts' own line for the question (QuotedLine), cited, else `otherwise`.
    ComposedAnswer quoted(const std::string& text, const std::vector<Citation>& citations,
                          ComposedAnswer otherwise) const;

    const Asker& asker_;
};

} // namespace qor
