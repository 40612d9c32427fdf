#pragma once

// Names of one kind that may be one thing written differently: each id read into words, every pair
// of items scored from 0 to 1, decided pairs and persons printed together left out, and the pairs
// scoring at least 0.55 suggested, best first, each with its clue.

#include "entities/EntityModel.h"

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

struct EntitySuggestion {
    EntityItem one;   // earlier in the matcher's input
    EntityItem other; // later
    double score = 0;
    std::optional<std::string> clue;

    // one's id, a line feed, other's id.
    std::string id() const;
    // A clue adds 0.1 to the score; equal ranks go by one's name in the locale's order.
    static bool inOrder(const EntitySuggestion& a, const EntitySuggestion& b);
};

struct EntityMatchGroup {
    std::vector<EntityItem> members; // more documents first, then by name
    std::vector<EntitySuggestion> pairs;

    std::string id() const; // member ids in text order, one a line
    double topScore() const;
};

namespace EntityMatch {

// One user-perceived character a unit.
using Letters = std::u32string;

struct Spelled {
    std::vector<std::string> words;
    std::vector<std::string> meaning; // the words but stop words, sorted, each once
    Letters letters;
    std::vector<char32_t> initials; // sorted, each once
    std::vector<Letters> spelling;  // each word's characters, for the initialisms

    explicit Spelled(std::vector<std::string> words = {});
};

struct Words {
    Spelled plain;
    Spelled read;
    EntityKind kind = EntityKind::organization;
    std::vector<std::string> suffixes; // sorted

    Words(const std::string& name, EntityKind kind);
    static Words ofKey(const std::string& key);
};

bool isStopWord(const std::string& word);
const std::vector<std::string>& stopWords();
const std::vector<std::string>& titles();
const std::vector<std::string>& personSuffixes();
const std::vector<std::pair<std::string, std::string>>& organizationAbbreviations();
const std::vector<std::pair<std::string, std::string>>& placeAbbreviations();
const std::vector<std::pair<std::string, std::string>>& stateNames();
const std::vector<std::pair<std::string, std::string>>& nicknames(); // nickname, given name

// Lower-cased, split at white space, only letters and numbers kept, empty pieces dropped.
std::vector<std::string> tokens(const std::string& text);
Letters letters(const std::string& word);

double overlap(const std::vector<std::string>& a, const std::vector<std::string>& b);
double prefixScore(const Spelled& x, const Spelled& y);
std::size_t editDistance(const Letters& a, const Letters& b, std::size_t limit);
double spellingScore(const Letters& a, const Letters& b);
double acronymScore(const Spelled& a, const Spelled& b);
double similarity(const Words& x, const Words& y);

// threads 0: one per core this process may run on. A stop request ends the run soon, with the
// suggestions of the items handled so far.
std::vector<EntitySuggestion> suggestions(const std::vector<EntityItem>& organizations,
                                          const std::vector<EntityDecision>& decisions, const EntityGraph* graph,
                                          std::size_t threads = 0, std::stop_token stop = {});
std::size_t activeProcessorCount();

// Groups of names that may all be one; a keep-separate decision is never bridged.
std::vector<EntityMatchGroup> groups(const std::vector<EntitySuggestion>& suggestions,
                                     const std::vector<EntityDecision>& decisions);
std::vector<EntityItem> mergeOrder(const std::vector<EntityItem>& members, const TextSet& picked,
                                   const std::optional<std::string>& keep);
std::vector<EntityDecision> mergeDecisions(const std::vector<EntityItem>& members, const TextSet& picked,
                                           const std::optional<std::string>& keep);

} // namespace EntityMatch

} // namespace qor
