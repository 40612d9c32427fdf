#pragma once

// The people pass's reply read into a document's names and relations, kept to what the text prints.

#include "people/DocumentPeople.h"

#include <set>
#include <string>
#include <string_view>

namespace qor::PeopleReply {

// Refused as a person's whole name.
const std::set<std::string>& familyWords();

// Only names the text prints, each once, and relations between them or with the issuer; throws
// CardPrompt::ReplyDecodingError when the reply is not of the people form.
DocumentPeople people(std::string_view reply, const std::string& text, const std::string& issuer);
// The same from an answer cut off mid-way or where it began to loop: the longest closed prefix
// that reads, the lists it never reached empty; no names when none reads.
DocumentPeople peopleFromCutReply(std::string_view reply, const std::string& text, const std::string& issuer);

} // namespace qor::PeopleReply
