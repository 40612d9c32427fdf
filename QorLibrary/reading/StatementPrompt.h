#pragma once

// A long statement read in more than one call: its later parts, each read for its lines with what
// the first part named, and the pass over the whole of it without its rows.

#include "cards/DocumentCard.h"

#include <services/GenerationMessages.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor::StatementPrompt {

inline constexpr std::int64_t laterPartTokens = 12288;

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
// The same from an answer cut off mid-way or where it began to loop: its longest closed prefix
// that decodes, else the members it finished; none when neither does.
std::optional<DocumentCard> applyWholeFromCutReply(std::string_view reply, const DocumentCard& card);

} // namespace qor::StatementPrompt
