#pragma once

// The card prompt: what the language model is asked of one document, with the schema its reply
// follows and the card's closed vocabulary (types, categories, expiry kinds) that schema names.

#include "base/DocumentKind.h"
#include "cards/CardDates.h"
#include "reading/CardReply.h"
#include "cards/DocumentCard.h"

#include <services/GenerationMessages.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::CardPrompt {

inline constexpr std::size_t textLimit = 24000;
inline constexpr std::size_t halfTextLimit = 12000;

// The card prompt and its schema pieces are hashed into the prompt version: any change is a new one.
extern const char* const documentPrompt;
const std::vector<std::string>& categoryNames();
const DocumentKinds& lineOnlyTypes();
const DocumentKinds& statementTypes();
const DocumentKinds& statementAndReportTypes();
const DocumentKinds& itemizedTypes();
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
// The card reply of a document of a known kind (recorded, or printed at its head): what the prompt
// gives as null or empty for that kind is held so by the grammar, rather than written by a small
// reader and dropped. A sale, a bill or a letter has no account summary (its statement keeps the
// account's names and period, never a figure) and, like a bank or card statement, no positions; a
// letter has no lines, payments or money movements. Other kinds, or none: schema(type, categories).
std::string schemaForKind(const std::optional<std::string>& type, std::optional<DocumentKind> kind,
                          const std::vector<std::string>& categories);
// An empty category list stands for the default names.
GenerateRequest documentRequest(const std::string& text, std::int64_t maxTokens, const std::optional<std::string>& type,
                                const std::vector<std::string>& categories);

} // namespace qor::CardPrompt
