#pragma once
// The PDF document information of a card: title, author, subject and keywords.
#include <map>
#include <string>

#include "cards/DocumentCard.h"

namespace qor::CardMetadata {

std::map<std::string, std::string> attributes(const DocumentCard& card);

}
