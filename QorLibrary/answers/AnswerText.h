#pragma once

// What the answer pipeline says in fixed words: the not-found sentences, the opening of answers
// from the model's own knowledge, and the request that asks the model to answer from numbered
// excerpts. The prompt's rules are built from the same constants the pipeline tests answers
// against, so the sentences the model is told to write are exactly the ones recognised.

#include "records/AnswerRecords.h"
#include "reading/ProsePrompt.h"

#include "search/SpendingAnswer.h"

#include <services/GenerationMessages.h>

#include <map>
#include <optional>
#include <set>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace qor::AnswerText {

inline constexpr const char* notFound = "I couldn't find that in your documents.";
inline constexpr const char* notFoundInParts = "I couldn't find that in the parts I read.";
inline constexpr const char* notFromDocuments = "Not from your documents:";
// The answer when the model wrote nothing but the request back.
inline constexpr const char* onlyEcho =
    "The model only repeated what it was given instead of answering. Try asking in other words.";

inline constexpr std::int64_t searchAnswerTokens = 512;
inline constexpr std::int64_t chosenAnswerTokens = 2000;

const std::string& searchRules();
const std::string& chosenRules();

// "[n] name > section", then the text fenced by the marker.
std::string excerpt(const Citation& citation, const std::string& marker);
// The request to answer the question from the excerpts; chosen when they are every source the
// person chose, not search hits. today is a "yyyy-MM-dd" day.
GenerateRequest prompt(const std::string& question, const std::vector<Citation>& excerpts, bool chosen,
                       const std::string& today);
// The text without the tags that fence excerpts, parts and results in the prompts ("<EXCERPT-…>",
// "</PART-…>"), and one cut off at its end: a small model copies them into its answer.
std::string withoutPromptTags(std::string_view text);
// How many bytes at the end of a streamed text could still grow into such a tag.
std::size_t promptTagTail(std::string_view text);

// Streamed pieces without those tags: the end that could still grow into one is held back until
// a later piece tells. Not thread-safe; the caller holds its own lock.
class PromptTagScreen {
public:
    // The text that can be shown now.
    std::string pass(std::string_view piece);
    // What was held back at the end of the stream, without a tag cut off there.
    std::string rest();

private:
    std::string unscreened_;
};

// The reply without what it writes back of the request: an excerpt's header line with the lines of
// that excerpt under it, runs of the instructions and the question that no excerpt prints
// (ProsePrompt::withoutInstructions), "[n]" where no excerpt has the number n, and a line's third
// and later copies; empty when nothing else is left.
std::string withoutEcho(const std::string& reply, const GenerateRequest& request,
                        const std::vector<Citation>& excerpts);

// That screen, made once for the request and its excerpts and given the reply line by line.
class EchoScreen {
public:
    EchoScreen(const GenerateRequest& request, const std::vector<Citation>& excerpts);
    // The line as shown, none when it is part of what the model wrote back.
    std::optional<std::string> line(const std::string& line);
    // What of a line's start can be shown while the line is still being written: none while it
    // may still grow into what the model writes back.
    std::string settled(const std::string& start) const;

private:
    struct Source {
        std::set<std::string> headers; // "[n] name" and "[n] name > section", as word keys
        std::set<std::string> lines;   // the excerpt's lines, as word keys
    };
    ProsePrompt::InstructionScreen instructions_;
    std::map<std::int64_t, Source> sources_;
    std::set<std::int64_t> numbers_;
    std::optional<std::int64_t> copying_; // the excerpt whose header the reply wrote last
    std::map<std::string, int> copies_;   // of each line shown, by its word key
    bool blank_ = true;                   // the last line shown was blank, or none was
};

// Minor units of the home currency in the "en_US" currency style: $1,234.56.
std::string money(std::int64_t cents);
// The same without what comes before the first digit, "-" in front when negative: 1,234.56.
std::string plainAmount(std::int64_t cents);

// A total the model wrote that no source prints becomes the sum of the amounts listed; a question
// for a total without a total line gets one when every amount is printed in a source.
std::string fixTotals(const std::string& answer, const std::vector<std::string>& sources, bool totalQuestion);
// An answer that cites no excerpt, with each sentence's figures cited where exactly one excerpt
// prints them, of those that name what the question names when some do: "[n]" before the
// sentence's full stop. Figures the question holds, and answers from the model's own knowledge,
// are left as written.
std::string citePrintedFigures(const std::string& answer, const std::vector<Citation>& excerpts,
                               const std::string& question);
// Up to three sentences of the cited sources that disagree with the answer, each after a blank
// line; empty when there is no such note.
std::string conflictNote(const std::string& question, const std::string& answer,
                         const std::vector<Citation>& citations);
// The question asks for a total, every item, a list or all of something.
bool isListQuestion(const std::string& question);

// The lines of a text at every kind of line break, empty ones dropped.
std::vector<std::string> lines(const std::string& text);
const std::set<std::string>& stopWords();
std::set<std::string> stems(const std::string& text);
std::vector<std::string> sentences(const std::string& text);
std::vector<std::string> relatedSentences(const std::string& question, const std::string& source);

// "yyyy-MM-dd" days and the words that describe a plan's filters.
std::optional<std::chrono::sys_days> dayDate(const std::string& day);
std::string longDate(std::chrono::sys_days day);
std::optional<std::string> rangePhrase(const std::optional<std::string>& from, const std::optional<std::string>& to);
std::vector<std::string> merchantNames(const SpendingAnswer& answer, const QuestionPlan& plan);
std::string scopePhrase(const QuestionPlan& plan, const std::vector<std::string>& merchants);
std::string atOn(const std::string& merchant, const std::optional<std::string>& date);
// One sentence for a spending answer; noun names what was counted ("document", "purchase").
std::string spendingSummary(const SpendingAnswer& answer, const QuestionPlan& plan, const std::string& noun);
std::string newestSummary(const SpendingAnswer& answer, const QuestionPlan& plan, const std::string& noun);

} // namespace qor::AnswerText
