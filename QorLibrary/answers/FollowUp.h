#pragma once

// A question that leans on the chat before it ("how much gas did it say?") rewritten by the
// model into one that stands alone, before it is planned and searched.

#include "records/ChatTurn.h"

#include <services/GenerationMessages.h>

#include <string>
#include <vector>

namespace qor::FollowUp {

extern const char* const examples;

// today is a "yyyy-MM-dd" day.
GenerateRequest request(const std::string& question, const std::vector<ChatTurn>& turns, const std::string& today);
// The reply's rewrite when it ended by itself, carries no error, is neither empty nor more than
// four times the question plus 200 characters long, is one line that is no turn of the chat and
// marks no source ("[1]"), asks for the field the question asks for (an amount, a day, a number),
// and keeps every word of the question but those that point back at the chat or name a relative
// date; otherwise the question as asked.
std::string chosenQuestion(const std::string& question, const GenerateReply& reply);

} // namespace qor::FollowUp
