#pragma once

// The language model's page and text classification, when no classifier model is there: the
// questions, their schemas and the answers read back in the classifier's form.

#include "base/DocumentKind.h"

#include <services/GenerationMessages.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::TypePrompt {

const std::map<std::string, std::string>& typeDescriptions();
// The card types after which the document's text is asked for its type once more.
const DocumentKinds& recheckTypes();
const std::string& typeQuestion();
const std::string& retypePrompt();
const std::string& pagePrompt();
const std::string& typeSchema();
GenerateRequest retypeRequest(const std::string& text);
GenerateRequest pageRequest(const Bytes& image);
// The answer in the classifier's form, or none when it is not one of the listed types.
std::optional<ClassifierAnswers> pageAnswers(std::string_view reply);
std::optional<std::string> retype(std::string_view reply);

} // namespace qor::TypePrompt
