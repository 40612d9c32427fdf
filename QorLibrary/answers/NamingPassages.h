#pragma once

// The passages of a search that print what the question names ("Volksbank Mittelgau", "Wortwerk"):
// a small model shown a dozen documents about other things wrote the question back, and answered
// from the one that prints the name once shown it alone.

#include <cstddef>
#include <string>
#include <vector>

namespace qor::NamingPassages {

// The words the question names a thing by: those it capitalises after its first word, of four
// letters or more, that ask nothing (no small word, amount, kind of document, month or number) or
// name a kind of document by what it is for ("Gasrechnung"), lower-cased.
std::vector<std::string> namingWords(const std::string& question);

// The words the question names a thing by, capitalised or not: of four letters or more, none that
// asks (a small word, an amount's, a kind of document's, a month's or a number), names a period
// ("last month") or a company's form, lower-cased.
std::vector<std::string> thingWords(const std::string& question);

// Whether the text prints one of the words, or every one of them (none where there are none),
// declined or as a compound's end.
bool printsAny(const std::string& text, const std::vector<std::string>& words);
bool printsAll(const std::string& text, const std::vector<std::string>& words);

// The places of the passages that print the most of those words, in order; every place where no
// passage prints any, or each prints as many.
std::vector<std::size_t> naming(const std::string& question, const std::vector<std::string>& passages);

} // namespace qor::NamingPassages
