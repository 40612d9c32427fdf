#pragma once

// What every way of answering returns: the numbered sources an answer cites, the answer itself,
// the flag with which the person cuts an answer short, and the calendar entries the agent consults.
// Citations are stored with each chat turn as JSON, so their JSON form must stay readable.

#include "records/QuestionPlan.h"
#include "records/ReadingReceipt.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

struct Citation {
    std::int64_t number = 0;
    std::int64_t documentID = 0;
    std::string name;
    std::string section; // empty for a whole document, a listing row or a spending group
    std::string text;    // the passage as given to the model
    std::optional<double> score;
    std::optional<std::int64_t> cents;
    std::optional<std::string> date;
    std::optional<SourceRead> reading;
    std::optional<std::vector<std::string>> quotes;
    bool operator==(const Citation&) const = default;

    bool readInPart() const { return reading && reading->read < reading->whole; }
};

struct Answer {
    std::string question;
    QuestionPlan plan;
    std::string answer;
    std::optional<std::int64_t> value;
    std::vector<Citation> citations;
    double seconds = 0;
    std::optional<std::string> proposal;
    std::optional<std::string> summary;
    bool operator==(const Answer&) const = default;
};

// The person's "answer now": set once from the page, read by the running flow before each step.
class AnswerNow {
public:
    void ask();
    bool asked() const;

private:
    mutable std::mutex lock_;
    bool asked_ = false;
};

struct DueItem {
    std::string date;
    std::string name;
    std::string kind;
    std::optional<std::int64_t> cents;
    std::int64_t documentID = 0; // 0 or less for an entry of no document
    std::string file;
    std::optional<std::string> dated;
    bool operator==(const DueItem&) const = default;
};

nlohmann::ordered_json toJson(const Citation& citation);
nlohmann::ordered_json toJson(const std::vector<Citation>& citations);
nlohmann::ordered_json toJson(const Answer& answer);
// These throw nlohmann::json::exception when a required key is missing or of another type.
Citation citationFromJson(const nlohmann::json& json);
std::vector<Citation> citationsFromJson(const nlohmann::json& json);
Answer answerFromJson(const nlohmann::json& json);

// "[1, 3]" becomes "[1][3]"; other text stays.
std::string expandCitationRuns(std::string_view text);
// The other ways a model writes an excerpt's number become "[n]", one bracket a number:
// "【1】", "［1］", "[^1]", "[Source 1]", "[Sources 1 and 2]", "(Excerpt 3)". A bare "(1)" stays,
// as often a list's or the text's own as a citation.
std::string writtenCitations(std::string_view text);
// The numbers of every "[n]" of the text, in order, repeats kept.
std::vector<std::int64_t> citedNumbers(std::string_view text);
// The citations an answer keeps: those its text cites, numbers unchanged; with no number cited,
// none unless one was read only in part, in which case all stay.
std::vector<Citation> keepCited(const std::vector<Citation>& citations, std::string_view text);

} // namespace qor
