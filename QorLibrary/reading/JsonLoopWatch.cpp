#include "reading/JsonLoopWatch.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace qor {

namespace {

// A value, or a run of up to eight, written a third time in a row is a loop, as a sentence is. A
// whole line of a receipt or statement may come back as often as the page prints it, for each of a
// thing scanned apart: copies of an object in a row loop from the third on, once they outnumber
// the times the page prints its words.
constexpr int copiesOfALoop = 3;
constexpr std::size_t longestRun = 8;

// Inside a string, a character or a piece of up to 64 bytes (an address with its town, which has no
// sentence end for the sentence watch) that repeats itself for longer than the input ever does runs
// on: at least 32 bytes in a row, so that a row of dots or a short number written out twice stays a
// value, and four copies of the piece, so that a sentence or line that comes back is left to the
// sentence watch, which ends it at its third copy.
constexpr std::size_t longestPeriod = 64;
constexpr std::size_t shortestRunOn = 32;

// For each period, the most bytes in a row that repeat the byte that far back.
std::vector<std::size_t> longestRuns(std::string_view text) {
    std::vector<std::size_t> longest(longestPeriod + 1, 0);
    for (std::size_t period = 1; period <= longestPeriod; ++period)
        for (std::size_t at = period, run = 0; at < text.size(); ++at) {
            run = text[at] == text[at - period] ? run + 1 : 0;
            longest[period] = std::max(longest[period], run);
        }
    return longest;
}

// How many times the text prints the words of an object written as JSON: its string printed most.
int printedTimes(std::string_view object, std::string_view text) {
    const nlohmann::json parsed = nlohmann::json::parse(object, nullptr, false);
    if (!parsed.is_object()) return 0;
    int most = 0;
    for (const auto& value : parsed) {
        if (!value.is_string() || value.get_ref<const std::string&>().empty()) continue;
        const std::string& words = value.get_ref<const std::string&>();
        int times = 0;
        for (std::size_t at = text.find(words); at != std::string_view::npos; at = text.find(words, at + 1)) ++times;
        most = std::max(most, times);
    }
    return most;
}

void addBounded(const nlohmann::json& schema, std::set<std::string>& bounded) {
    if (schema.is_array()) {
        for (const auto& part : schema) addBounded(part, bounded);
        return;
    }
    if (!schema.is_object()) return;
    if (const auto properties = schema.find("properties"); properties != schema.end() && properties->is_object())
        for (const auto& [name, property] : properties->items())
            if (property.is_object() && property.contains("maxItems")) bounded.insert(name);
    for (const auto& [key, part] : schema.items())
        if (key != "enum") addBounded(part, bounded);
}

// How many times in a row the last run of `length` elements was written.
int copiesInARow(const std::vector<std::string>& elements, std::size_t length) {
    const auto end = elements.end();
    int copies = 1;
    for (std::size_t back = 2 * length; back <= elements.size(); back += length, ++copies)
        if (!std::equal(end - static_cast<std::ptrdiff_t>(back), end - static_cast<std::ptrdiff_t>(back - length),
                        end - static_cast<std::ptrdiff_t>(length)))
            break;
    return copies;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

JsonLoopWatch::JsonLoopWatch(const std::optional<std::string>& schema, std::string input, std::string start)
    : input_(std::move(input)), start_(std::move(start)), printedRuns_(longestRuns(input_)),
      runs_(longestPeriod + 1, 0) {
    if (schema) addBounded(nlohmann::json::parse(*schema, nullptr, false), bounded_);
    if (!start_.empty()) pass(start_);
}

bool JsonLoopWatch::pass(std::string_view piece) {
    std::lock_guard guard(lock_);
    if (beforeLoop_) return true;
    const std::size_t from = written_.size();
    written_ += piece;
    scan(from);
    if (!beforeLoop_ && inString_)
        if (const auto at = stringLoops_.loopStart(stringText_)) loopAt(stringStart_ + *at, true);
    return beforeLoop_.has_value();
}

std::optional<std::string> JsonLoopWatch::beforeLoop() const {
    std::lock_guard guard(lock_);
    return beforeLoop_;
}

std::optional<std::string> JsonLoopWatch::openBeforeLoop() const {
    std::lock_guard guard(lock_);
    return openBeforeLoop_;
}

void JsonLoopWatch::restart() {
    std::lock_guard guard(lock_);
    written_.clear();
    open_.clear();
    inString_ = escaped_ = false;
    stringText_.clear();
    std::fill(runs_.begin(), runs_.end(), 0);
    counted_ = 0;
    lastString_.clear();
    key_.clear();
    stringLoops_ = LoopWatch();
    beforeLoop_.reset();
    openBeforeLoop_.reset();
    if (start_.empty()) return;
    written_ = start_;
    scan(0);
}

void JsonLoopWatch::scan(std::size_t from) {
    for (std::size_t i = from; i < written_.size() && !beforeLoop_; ++i) {
        const char c = written_[i];
        if (inString_) {
            if (escaped_) {
                escaped_ = false;
                // Same length as the escape, so a place in the text is a place in the reply.
                stringText_ += c == 'n' ? std::string(" \n") : std::string{'\\', c};
            } else if (c == '\\') {
                escaped_ = true;
            } else if (c == '"') {
                // A string the model ended is no loop it is caught in.
                inString_ = false;
                lastString_ = stringText_;
                continue;
            } else {
                stringText_ += c;
            }
            if (!escaped_ && runsOn()) return;
            continue;
        }
        switch (c) {
        case '"':
            inString_ = true;
            stringStart_ = i + 1;
            stringText_.clear();
            stringLoops_ = LoopWatch();
            std::fill(runs_.begin(), runs_.end(), 0);
            counted_ = 0;
            break;
        case ':':
            key_ = lastString_;
            break;
        case '{':
            open_.emplace_back().closing = '}';
            break;
        case '[': {
            const bool member = !open_.empty() && open_.back().closing == '}';
            Open& list = open_.emplace_back();
            list.closing = ']';
            list.watched = !(member && bounded_.contains(key_));
            list.elementStart = i + 1;
            break;
        }
        case ',':
            if (!open_.empty() && open_.back().closing == ']') {
                if (open_.back().watched) endElement(i);
                open_.back().elementStart = i + 1;
            }
            break;
        case ']':
        case '}':
            // Nor is a list it closed: only copies that go on are.
            if (!open_.empty()) open_.pop_back();
            break;
        default:
            break;
        }
    }
}

bool JsonLoopWatch::runsOn() {
    for (; counted_ < stringText_.size(); ++counted_)
        for (std::size_t period = 1; period <= longestPeriod && period <= counted_; ++period) {
            std::size_t& run = runs_[period];
            run = stringText_[counted_] == stringText_[counted_ - period] ? run + 1 : 0;
            if (run < std::max({shortestRunOn, 3 * period, printedRuns_[period] + 1})) continue;
            // Kept: two copies, as of a sentence, or as many as the input prints in a row; never
            // half a character or an escape.
            std::size_t keep = counted_ + 1 - run + std::max(period, printedRuns_[period] / period * period);
            while (keep > 0 && (static_cast<unsigned char>(stringText_[keep]) & 0xC0) == 0x80) --keep;
            std::size_t slashes = 0;
            while (slashes < keep && written_[stringStart_ + keep - 1 - slashes] == '\\') ++slashes;
            if (slashes % 2 == 1) --keep;
            loopAt(stringStart_ + keep, true);
            return true;
        }
    return false;
}

void JsonLoopWatch::endElement(std::size_t end) {
    Open& list = open_.back();
    const std::string_view element =
        trimmed(std::string_view(written_).substr(list.elementStart, end - list.elementStart));
    if (element.empty()) return;
    list.elements.emplace_back(element);
    list.starts.push_back(list.elementStart);
    for (std::size_t length = 1; length <= longestRun && 2 * length <= list.elements.size(); ++length) {
        const int copies = copiesInARow(list.elements, length);
        if (copies < copiesOfALoop) continue;
        if (length == 1 && element.front() == '{' && copies <= printedTimes(element, input_)) continue;
        // Kept up to the comma before the copy too many.
        loopAt(list.starts[list.starts.size() - length] - 1, false);
        return;
    }
}

void JsonLoopWatch::loopAt(std::size_t position, bool inString) {
    std::string kept = written_.substr(0, position);
    if (inString) {
        kept.erase(kept.find_last_not_of(' ') + 1);
        kept += '"';
    } else {
        kept += open_.back().closing;
    }
    openBeforeLoop_ = kept;
    for (auto open = open_.rbegin() + (inString ? 0 : 1); open != open_.rend(); ++open) kept += open->closing;
    beforeLoop_ = std::move(kept);
    // A list of values that loops in a line of a list (a line item's savings) goes on after that
    // list of lines, without the line: the model that loops there writes the same line again and
    // again, up to its cap, before the members after it.
    const std::size_t depth = open_.size();
    if (inString || depth < 3 || open_[depth - 2].closing != '}' || open_[depth - 3].closing != ']') return;
    std::string lines = written_.substr(0, open_[depth - 3].elementStart);
    lines.erase(lines.find_last_not_of(" \t\r\n") + 1);
    if (lines.ends_with(',')) lines.pop_back();
    openBeforeLoop_ = lines + ']';
}

} // namespace qor
