#pragma once

#include "records/AnswerRecords.h"

#include <set>
#include <string>
#include <vector>

namespace qor::SourceConflicts {

// Up to three sentences of the cited sources that disagree with the answer, each after a blank
// line; empty when there is no such note.
std::string conflictNote(const std::string& question, const std::string& answer,
                         const std::vector<Citation>& citations);

// The words and sentences a source's sentence is matched to the question by.
const std::set<std::string>& stopWords();
std::set<std::string> stems(const std::string& text);
std::vector<std::string> sentences(const std::string& text);
std::vector<std::string> relatedSentences(const std::string& question, const std::string& source);

} // namespace qor::SourceConflicts
