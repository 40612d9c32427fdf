#pragma once

// Reading one document into a card with the language model: the prompts and schemas, and the
// conversion of the model's answers into the card's closed vocabulary. Money becomes minor units of
// the home currency, dates "yyyy-MM-dd"; nothing here fails on what the model wrote.

#include "cards/CardDates.h"
#include "reading/CardReply.h"
#include "cards/DocumentCard.h"

#include <services/GenerationMessages.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::CardPrompt {

inline constexpr std::size_t textLimit = 24000;
inline constexpr std::size_t halfTextLimit = 12000;
inline constexpr std::int64_t laterPartTokens = 12288;

// The card prompt and its schema pieces are hashed into the prompt version: any change is a new one.
extern const char* const documentPrompt;
const std::vector<std::string>& categoryNames();
const std::vector<std::string>& lineOnlyTypes();
const std::vector<std::string>& statementTypes();
const std::vector<std::string>& statementAndReportTypes();
const std::vector<std::string>& itemizedTypes();
const std::vector<std::string>& expiryKindNames();
inline const std::vector<std::string> placeholderNames{"null", "none", "n/a", "unknown"};

// "a","b","c": nothing escaped.
std::string quotedList(const std::vector<std::string>& names);
const std::string& holdingsSchema();
const std::string& activitySchema();
const std::string& statementSchema();
const std::string& transactionsSchema();
// Statement types that list no positions get empty holdings and activity.
std::string moreSchema(const std::optional<std::string>& type);
// The card reply; an itemized type hint narrows the document types, item categories are the library's.
std::string schema(const std::optional<std::string>& type, const std::vector<std::string>& categories);
// An empty category list stands for the default names.
GenerateRequest documentRequest(const std::string& text, std::int64_t maxTokens, const std::optional<std::string>& type,
                                const std::vector<std::string>& categories);

// A long statement's later parts: the lines of each part, read with what the first part named.
extern const char* const laterPartPrompt;
GenerateRequest laterPartRequest(const std::string& piece, const std::string& context,
                                 const std::optional<std::string>& type);
// The statement, the payees already named and, for a part that opens inside a table, its header.
std::string laterPartContext(const DocumentCard& card, const std::optional<std::string>& header,
                             const std::string& piece);
bool isTableSeparatorRow(std::string_view line);
// The last header row with its separator row, joined by a line feed.
std::optional<std::string> lastTableHeader(const std::string& text);
// Without the rows that start with a date and carry an amount, unless they name a balance or total.
std::string withoutTransactionLines(const std::string& text);

// The pass over a whole long statement without its rows: summary, due date and statement block.
extern const char* const wholePrompt;
const std::string& wholeSchema();
GenerateRequest wholeRequest(const std::string& text, const DocumentCard& card);
// The card with the new summary, a due date it lacked and the statement fields it lacked; throws
// ReplyDecodingError when the answer does not decode.
DocumentCard applyWhole(std::string_view reply, const DocumentCard& card);

// The language model's page and text classification, when no classifier model is there.
const std::map<std::string, std::string>& typeDescriptions();
// The card types after which the document's text is asked for its type once more.
const std::vector<std::string>& recheckTypes();
const std::string& typeQuestion();
const std::string& retypePrompt();
const std::string& pagePrompt();
const std::string& typeSchema();
GenerateRequest retypeRequest(const std::string& text);
GenerateRequest pageRequest(const Bytes& image);
// The answer in the classifier's form, or none when it is not one of the listed types.
std::optional<ClassifierAnswers> pageAnswers(std::string_view reply);
std::optional<std::string> retype(std::string_view reply);

// Trimmed of white space and line breaks; none when nothing is left.
std::optional<std::string> trimmedText(const std::optional<std::string>& text);

// Minor units of the home currency, read from the decimal the model wrote (its shortest spelling),
// rounded half away from zero and clamped to the card's range; 0 when not finite.
Cents cents(double amount);

// The money lines of one later statement part.
struct More {
    std::vector<CardTransaction> transactions;
    std::vector<CardHolding> holdings;
    std::vector<CardActivity> activity;
    bool operator==(const More&) const = default;
};
nlohmann::json toJson(const More& more);
// Throws CardDecodingError unless all three keys are there.
More moreFromJson(const nlohmann::json& json);

// Statement lines, payments, the account summary and holdings.
std::vector<CardTransaction> transactions(const std::vector<ReplyEntry>& entries);
std::vector<CardPayment> payments(const std::vector<ReplyPayment>& payments);
CardStatement statement(const ReplyStatement& statement);
std::vector<CardHolding> holdings(const std::vector<ReplyHolding>& holdings);
std::vector<CardActivity> activity(const std::vector<ReplyActivity>& lines);

// Receipt items with every discount counted once.
std::vector<CardItem> items(const std::vector<ReplyItem>& items, std::optional<Cents> totalCents, Cents taxAndTipCents);
CardItem cardItem(const ReplyItem& item);
std::optional<Cents> regularCents(const ReplyItem& item);
std::vector<Cents> savingsCents(const ReplyItem& item);
std::vector<ReplyItem> foldSavingsLines(const std::vector<ReplyItem>& items);
std::vector<ReplyItem> dropRepeatedDiscounts(const std::vector<ReplyItem>& items);
bool itemsMatchTotal(const std::vector<ReplyItem>& items, std::optional<Cents> totalCents, Cents taxAndTipCents);
// A finished receipt card without the savings lines its items already carry, when that makes it add up.
DocumentCard droppingSavingsLines(const DocumentCard& card);

// The card of a complete answer; throws ReplyDecodingError when it does not decode.
DocumentCard card(std::string_view reply);
More more(std::string_view reply);
// The same from an answer cut off mid-way: the longest closed prefix that decodes, or none.
std::optional<DocumentCard> cardFromCutReply(std::string_view reply);
std::optional<More> moreFromCutReply(std::string_view reply);

} // namespace qor::CardPrompt
