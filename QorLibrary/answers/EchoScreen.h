#pragma once

// What a small model writes back of the answer prompt instead of an answer, screened out of its
// reply as a whole or line by line while it streams.

#include "answers/AnswerChecks.h"
#include "records/AnswerRecords.h"
#include "reading/ProsePrompt.h"

#include <services/GenerationMessages.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {

// The reply without what it writes back of the request: an excerpt's header line with the lines of
// that excerpt under it, runs of the instructions and the question that no excerpt prints
// (ProsePrompt::withoutInstructions), a page's marker ("### Page 1") and an excerpt's lead-in with no
// figure ("The document text is:"), "[n]" where no excerpt has the number n, a line's third and
// later copies, and the turns it goes on to write after its answer (AnswerChecks::TurnCut); empty
// when nothing else is left. A line that restates the question in its words and gives a figure of
// the field it asks ("Le nouveau solde du compte est 3 118,42 €") is the answer, whole.
std::string withoutEcho(const std::string& reply, const GenerateRequest& request, const std::vector<Citation>& excerpts,
                        const std::string& question);

// Whether the reply is lines the excerpts print, two of them or more and at most one of its own to
// four of theirs, framed perhaps by headings and a last line cut off inside a given one, or nothing
// but headings ("### Page 2 ### Page 3"): a passage written back without its header is no answer
// either, whichever document it comes from.
bool onlyExcerptLines(const std::string& reply, const std::vector<Citation>& excerpts);

// The file name the reply is and nothing else ("21-de-letter-scan.pdf", with or without its "[n]").
std::optional<std::string> onlyAFileName(const std::string& reply);

// That screen, made once for the request, its excerpts and its question and given the reply line by
// line.
class EchoScreen {
public:
    EchoScreen(const GenerateRequest& request, const std::vector<Citation>& excerpts, const std::string& question);
    // The line as shown, none when it is part of what the model wrote back.
    std::optional<std::string> line(const std::string& line);
    // What of a line's start can be shown while the line is still being written: none while it
    // may still grow into what the model writes back.
    std::string settled(const std::string& start) const;
    // The reply goes on, at this line's start or before, to a turn of its own making: nothing from
    // there on is the answer.
    bool turnStarts(const std::string& start) const { return turns_.startsTurn(start); }

private:
    bool restatesWithAnswer(const std::string& line) const;
    std::optional<std::string> quotedRun(const std::string& left) const;

    struct Source {
        std::set<std::string> headers; // "[n] name" and "[n] name > section", as word keys
        std::set<std::string> lines;   // the excerpt's lines, as word keys
    };
    ProsePrompt::InstructionScreen instructions_;
    AnswerChecks::TurnCut turns_;
    std::map<std::int64_t, Source> sources_;
    std::set<std::int64_t> numbers_;
    std::set<std::string> leadIns_; // the excerpts' lines that only lead in to what follows, as word keys
    std::string question_;
    std::set<std::string> asked_;         // the question's words
    std::string instructionText_;         // the figures of which are the prompt's, not the answer's
    std::optional<std::int64_t> copying_; // the excerpt whose header the reply wrote last
    std::map<std::string, int> copies_;   // of each line shown, by its word key
    bool blank_ = true;                   // the last line shown was blank, or none was
};

} // namespace qor
