#pragma once

// The people pass's reply read into a document's names and relations, kept to what the text prints.

#include "cards/DocumentCard.h"
#include "people/DocumentPeople.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace qor::PeopleReply {

// Refused as a person's whole name.
const std::set<std::string>& familyWords();

// Only names the text prints, each once, and relations between them or with the issuer; throws
// CardPrompt::ReplyDecodingError when the reply is not of the people form. The goods and charges
// of a document's table lines are no one: a name that is one of its card's items, or that the
// text prints only as the label of a priced line, is no person, organisation or place (on a
// statement, whose lines name who was paid, or a document without its card, it may still be an
// organisation, and a person where a line pays "to" them).
DocumentPeople people(std::string_view reply, const std::string& text, const std::string& issuer,
                      const std::optional<DocumentCard>& card = std::nullopt);
// The same from an answer cut off mid-way or where it began to loop: the longest closed prefix
// that reads, the lists it never reached empty; no names when none reads.
DocumentPeople peopleFromCutReply(std::string_view reply, const std::string& text, const std::string& issuer,
                                  const std::optional<DocumentCard>& card = std::nullopt);

} // namespace qor::PeopleReply
