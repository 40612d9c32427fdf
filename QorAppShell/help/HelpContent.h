#pragma once

// The built-in user guide: twenty-one sections of paragraphs, subheadings, bullet lists and numbered
// steps, built once per process with the application's name and the support address in place.

#include <QString>
#include <QStringList>
#include <vector>

namespace qor {

struct HelpBlock {
    enum class Kind { text, heading, bullets, steps };
    Kind kind = Kind::text;
    QStringList strings; // one for text and heading, the items otherwise
};

struct HelpSection {
    QString id;
    QString icon;
    QString title;
    std::vector<HelpBlock> blocks;

    // Every space-separated word of the query occurs in the title or a block, case folded under
    // the user's locale, diacritics kept.
    bool matches(const QString& query) const;
    QString searchText() const;
};

// The twenty-one sections in page order.
const std::vector<HelpSection>& helpSections();
// The sections a query shows, in page order.
std::vector<const HelpSection*> visibleSections(const QString& query);

} // namespace qor
