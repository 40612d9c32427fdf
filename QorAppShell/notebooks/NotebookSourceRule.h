#pragma once

// The whole-word find and except test of a notebook's sources: a source matches when at least one
// find word and no except word is among the words of its title and summary. Words are runs of
// letters and numbers of any script, compared after the default lower-casing and in canonical form;
// nothing else is folded, so "café" is not "cafe" and "tax" is not "taxes".

#include <records/Notebook.h>

#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor::NotebookSourceRule {

using Words = std::vector<std::string>;

struct Terms {
    Words find;
    Words except;
    bool operator==(const Terms&) const = default;
};

struct SplitQuery {
    std::string plain;
    // (words marked "-", words marked "+"); none when no word was marked "-".
    std::optional<std::pair<Words, Words>> marked;
    bool operator==(const SplitQuery&) const = default;
};

Words words(const std::string& text);
bool matches(const std::string& text, const Words& anyOf, const Words& noneOf);
std::vector<NotebookSource> matchingSources(const std::vector<NotebookSource>& sources, const Words& anyOf,
                                            const Words& noneOf);
// The unmarked words (and those marked "-"), then the words marked "+".
std::pair<Words, Words> parse(const std::string& text);
Terms terms(const std::string& find, const std::string& except);
QString summary(long long count, const QString& find, const QString& except);
SplitQuery splitQuery(const std::string& query);

} // namespace qor::NotebookSourceRule
