#pragma once

// What the people pass asks the model: who and what one document names, and how it links them.
// What it answers is read by PeopleReply.

#include <services/GenerationMessages.h>

#include <string>
#include <vector>

namespace qor::PeoplePrompt {

extern const char* const prompt;
// The ten relation keys, in the order the prompt names them.
const std::vector<std::string>& predicates();
const std::string& schema();

GenerateRequest request(const std::string& text, const std::string& issuer);

} // namespace qor::PeoplePrompt
