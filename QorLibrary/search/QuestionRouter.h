#pragma once

// Planning spending and counting questions by fixed word lists, without a model: a question gets
// a plan only when it asks for an aggregate and every one of its words is accounted for, none of
// them pointing back at the chat ("it", "they").

#include "base/DocumentKind.h"
#include "records/QuestionPlan.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor::QuestionRouter {

const std::vector<std::pair<Aggregate, std::vector<std::string>>>& aggregatePhrases();
// What a type word asks for: cards of its kinds, and for a word for bills the tax bills too.
struct TypeWordTypes {
    std::vector<DocumentKind> kinds;
    bool taxBills = false; // QuestionPlan::taxBills
};
const std::map<std::string, TypeWordTypes>& typeWords();
const std::set<std::string>& documentWords();
const std::set<std::string>& purchaseWords();
const std::set<std::string>& totalWords();
const std::set<std::string>& billWords();
const std::set<std::string>& nameNoiseWords();
const std::set<std::string>& knownWords();

std::optional<QuestionPlan> route(std::string_view question, const std::vector<std::string>& names,
                                  const QuestionDates::Day& today);
std::vector<std::string> words(std::string_view text);
std::optional<Aggregate> aggregate(std::string_view question);
bool countsThings(std::string_view question);
bool countsPurchases(std::string_view question);
// Whether the question asks for money that came in ("How much salary was paid in?", "Wie viel Rente
// ging ein?", "What was my net pay?"), which no sum of spending holds.
bool asksMoneyIn(std::string_view question);
// The bill word of a question about one document ("my last bill").
std::optional<std::string> singleDocumentWord(std::string_view question);
// The runs of question words that name one of the names, in question order.
std::vector<std::vector<std::string>> merchantMentions(const std::vector<std::string>& words,
                                                       const std::vector<std::string>& names);
bool containsRun(const std::vector<std::string>& phrase, const std::vector<std::string>& text);
// The plan types of the question's type words (kinds' texts and QuestionPlan::taxBills), without
// repeats, in text order.
std::vector<std::string> cardTypes(const std::vector<std::string>& words);
// A text of ASCII digits, with an optional sign when signed is set, that reads as a 64-bit integer.
bool isWholeNumber(const std::string& word, bool sign = false);

} // namespace qor::QuestionRouter
