// What a small model writes back of the answer prompt instead of an answer: the excerpts under
// their headers, the question, the instructions and the numbers of excerpts that were never given.

#include "answers/EchoScreen.h"

#include "answers/AnswerField.h"
#include "answers/AnswerText.h"
#include "base/Regex.h"
#include "base/SearchTerms.h"
#include "reading/ProsePrompt.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace qor {

namespace {

// The text without "[n]" where no excerpt has the number n.
std::string withoutUnknownNumbers(const std::string& text, const std::set<std::int64_t>& given) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at + 1;
        if (text[at] == '[')
            while (end < text.size() && end - at <= 9 && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (text[at] != '[' || end == at + 1 || end >= text.size() || text[end] != ']') {
            out += text[at++];
            continue;
        }
        if (given.contains(std::stoll(text.substr(at + 1, end - at - 1)))) {
            out += text.substr(at, end + 1 - at);
        } else if (out.empty()) {
            end = text.find_first_not_of(' ', end + 1) - 1; // none left where the line began
        }
        at = end + 1;
    }
    return out;
}

std::size_t wordCount(const std::string& text) {
    const std::string key = ProsePrompt::wordKey(text);
    return static_cast<std::size_t>(std::count(key.begin(), key.end(), ' '));
}

// The opening the rules tell the model to write is its own, not a copy of them.
GenerateRequest withoutOpening(GenerateRequest request) {
    for (ChatMessage& message : request.messages)
        for (std::size_t at; (at = message.content.find(AnswerText::notFromDocuments)) != std::string::npos;)
            message.content.erase(at, std::string_view(AnswerText::notFromDocuments).size());
    return request;
}

// A passage's lead-in with no figure ("The document text is:"), which stored prose may hold where a
// small model wrote its request back: copied into an answer, it says nothing.
bool leadIn(const std::string& line) {
    const std::string own(AnswerText::trimmed(line));
    return own.ends_with(':') && !ProsePrompt::wordKey(own).empty() &&
           std::ranges::none_of(own, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

} // namespace

EchoScreen::EchoScreen(const GenerateRequest& request, const std::vector<Citation>& excerpts,
                       const std::string& question)
    : instructions_(withoutOpening(request)), question_(question), instructionText_(question) {
    for (const ChatMessage& message : request.messages)
        if (message.role == "system") instructionText_ += "\n" + message.content;
    for (std::string& word : foldedWords(question)) asked_.insert(std::move(word));
    for (const Citation& citation : excerpts) {
        Source& source = sources_[citation.number];
        const std::string head = "[" + std::to_string(citation.number) + "] " + citation.name;
        source.headers.insert(ProsePrompt::wordKey(head));
        if (!citation.section.empty()) source.headers.insert(ProsePrompt::wordKey(head + " > " + citation.section));
        for (const std::string& line : ProsePrompt::lines(citation.text)) {
            source.lines.insert(ProsePrompt::wordKey(line));
            if (leadIn(line)) leadIns_.insert(ProsePrompt::wordKey(line));
        }
        numbers_.insert(citation.number);
    }
}

std::optional<std::string> EchoScreen::line(const std::string& line) {
    // A label on the line as written starts a turn even where its words copy the prompt's question.
    if (turns_.endsAt(line)) return std::nullopt;
    const std::string key = ProsePrompt::wordKey(line);
    if (copying_ && (key.empty() || sources_.at(*copying_).lines.contains(key))) return std::nullopt;
    copying_.reset();
    for (const auto& [number, source] : sources_)
        if (source.headers.contains(key)) copying_ = number;
    if (copying_) return std::nullopt;
    // A page's marker answers nothing, and a passage's lead-in only what follows it.
    if (ProsePrompt::pageMarker(line) || leadIns_.contains(key)) return std::nullopt;
    std::optional<std::string> kept = instructions_.line(line);
    // The question's words with a figure of its field are the answer, whole; other lines mostly
    // copied are the prompt's, and what is left of them is debris ("The document contains").
    if (kept != line && restatesWithAnswer(line)) kept = line;
    if (kept && *kept != line && 2 * wordCount(*kept) < wordCount(line)) kept = quotedRun(*kept);
    if (!kept) return std::nullopt;
    const std::optional<std::string> turn = turns_.line(*kept);
    if (!turn) return std::nullopt;
    std::string shown = withoutUnknownNumbers(*turn, numbers_);
    // A model that goes round in a loop writes its lines again and again: two copies are enough.
    const std::string shownKey = ProsePrompt::wordKey(shown);
    if (!shownKey.empty() && ++copies_[shownKey] > 2) return std::nullopt;
    // One blank line stands for the lines left out between two shown ones.
    if (shownKey.empty() && std::exchange(blank_, true)) return std::nullopt;
    if (!shownKey.empty()) blank_ = false;
    return shown;
}

// The question's words, most of the line, and a figure of the field it asks that neither the question
// nor the rules print: a small model answers in the words it was asked.
bool EchoScreen::restatesWithAnswer(const std::string& line) const {
    const std::vector<std::string> written = foldedWords(line);
    const auto restated =
        std::ranges::count_if(written, [&](const std::string& word) { return asked_.contains(word); });
    return 2 * static_cast<std::size_t>(restated) >= written.size() &&
           AnswerField::writesField(question_, line, instructionText_);
}

// What is left of a line that writes the prompt back, where an excerpt prints it among one line's
// words and it says more than the question ("… commencer dans un délai de trois ans"): the answer
// in the page's own words, cited to that excerpt.
std::optional<std::string> EchoScreen::quotedRun(const std::string& left) const {
    const std::string key = ProsePrompt::wordKey(left);
    const std::vector<std::string> words = foldedWords(left);
    if (wordCount(left) < 2 || left.find('[') != std::string::npos ||
        std::ranges::all_of(words, [&](const std::string& word) { return asked_.contains(word); }))
        return std::nullopt;
    for (const auto& [number, source] : sources_)
        for (const std::string& printed : source.lines)
            if ((" " + printed).find(" " + key) != std::string::npos) {
                std::string text(AnswerText::trimmed(left));
                while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
                return text + " [" + std::to_string(number) + "].";
            }
    return std::nullopt;
}

std::string EchoScreen::settled(const std::string& start) const {
    return copying_ ? std::string() : withoutUnknownNumbers(turns_.settled(instructions_.settled(start)), numbers_);
}

bool onlyExcerptLines(const std::string& reply, const std::vector<Citation>& excerpts) {
    std::set<std::string> printed;
    std::vector<std::string> cutFrom; // the keys a copy may stop inside: the lines and the names
    for (const Citation& citation : excerpts) {
        for (const std::string& line : ProsePrompt::lines(citation.text)) {
            printed.insert(ProsePrompt::wordKey(line));
            cutFrom.push_back(ProsePrompt::wordKey(line));
        }
        cutFrom.push_back(ProsePrompt::wordKey(citation.name));
        cutFrom.push_back(ProsePrompt::wordKey(citation.section));
    }
    std::vector<std::string> lines;
    for (const std::string& line : ProsePrompt::lines(reply))
        if (!ProsePrompt::wordKey(line).empty()) lines.push_back(line);
    std::size_t copied = 0, headings = 0, own = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A copy's frame: the headings it writes over the lines ("### Page 2", a document's name),
        // some of them on one line, and its last line cut off inside a line or a name it was given.
        const std::string line = AnswerText::trimmed(lines[i]);
        if (line.starts_with('#')) {
            for (std::size_t at = 0; (at = line.find('#', at)) != std::string::npos;
                 at = line.find_first_not_of('#', at))
                if (at == 0 || line[at - 1] == ' ') ++headings;
            continue;
        }
        const std::string key = ProsePrompt::wordKey(lines[i]);
        if (printed.contains(key)) {
            ++copied;
            continue;
        }
        const std::string cut = key.substr(0, key.find_last_not_of(' ') + 1);
        const bool cutOff =
            i + 1 == lines.size() && wordCount(key) >= 2 && std::ranges::any_of(cutFrom, [&](const std::string& given) {
                return given.size() > cut.size() && given.starts_with(cut);
            });
        if (!cutOff) ++own;
    }
    // A line of its own ("2025", one put together of two) among four it copied is still the passage
    // written back.
    return (copied >= 2 && own * 4 <= copied) || (copied == 0 && own == 0 && headings >= 2);
}

std::optional<std::string> onlyAFileName(const std::string& reply) {
    static const Regex named(
        R"(^\s*[*_"`']*([^\s/\\\[\]]+\.(?:pdf|png|jpe?g|heic|tiff?|gif|webp|txt|csv|eml|docx?))[*_"`']*)"
        R"(\s*(?:\[\d+\])*\s*\.?\s*$)",
        UREGEX_CASE_INSENSITIVE);
    const UText16 text = u16(reply);
    const std::optional<RegexMatch> match = named.first(text);
    if (!match) return std::nullopt;
    return utf8(match->text(text, 1));
}

std::string withoutEcho(const std::string& reply, const GenerateRequest& request, const std::vector<Citation>& excerpts,
                        const std::string& question) {
    EchoScreen screen(request, excerpts, question);
    std::string out;
    bool first = true;
    for (const std::string& line : ProsePrompt::lines(reply)) {
        const std::optional<std::string> kept = screen.line(line);
        if (!kept) continue;
        out += (first ? "" : "\n") + *kept;
        first = false;
    }
    return ProsePrompt::wordKey(out).empty() ? std::string() : out;
}

} // namespace qor
