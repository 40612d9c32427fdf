#pragma once

// Questions that ask for a list of documents rather than their content ("list all receipts from
// the bakery", "show my last 5 uploaded files"): the listing plan, its query and its reply.

#include "records/QuestionPlan.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class ImportStore;

struct ListedDocument {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> date;
    std::optional<std::string> issuer;
    std::optional<std::int64_t> cents;
    bool operator==(const ListedDocument&) const = default;
};

namespace DocumentListing {

const std::set<std::string>& uploadWords();
const std::set<std::string>& listingWords();

// None when the question is no listing question. now: the moment asked; today: its day.
std::optional<QuestionPlan> listingPlan(std::string_view question, const std::vector<std::string>& names,
                                        std::chrono::system_clock::time_point now, const QuestionDates::Day& today);
// Throws the store's errors.
std::vector<ListedDocument> listedDocuments(const QuestionPlan& plan, ImportStore& store);
// One numbered line per document, or the sentence that none was found.
std::string listingReply(const std::vector<ListedDocument>& documents, const QuestionPlan& plan);

bool isListingRequest(const std::vector<std::string>& words);
std::optional<double> addedSince(std::string_view question, std::chrono::system_clock::time_point now);
std::optional<std::int64_t> listLimit(std::string_view question, const std::vector<std::string>& words);
bool isTopicWord(const std::string& word, const std::set<std::string>& mentionWords);
std::string listingLine(const ListedDocument& document, std::size_t position);
// A "yyyy-MM-dd" day in the long date style of the user's locale; none for another text.
std::optional<std::string> longDateText(const std::string& day);

} // namespace DocumentListing

} // namespace qor
