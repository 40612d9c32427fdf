/*
 * Plain records for notebooks, their sources, their items and the chat's memories, with the two
 * functions that turn an item's kind into its stored text and back.
 */
#pragma once

// Notebooks: up to a hundred library documents as sources, and the items made with them.

#include "records/ReadingReceipt.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct Notebook {
    static constexpr std::int64_t maxSources = 100;

    std::int64_t id = 0;
    std::string name;
    double updatedAt = 0; // seconds since 1970
    std::int64_t sourceCount = 0;
    bool operator==(const Notebook&) const = default;
};

struct NotebookSource {
    std::int64_t id = 0; // the document
    std::string title;
    std::string summary;
    bool enabled = true;
    bool operator==(const NotebookSource&) const = default;
};

struct NotebookItem {
    enum class Kind { note, mindMap, report, table };

    std::int64_t id = 0;
    Kind kind = Kind::note;
    std::string title;
    std::string content; // without the reading receipt
    double updatedAt = 0;
    std::vector<SourceRead> reading;
    bool sourcesChanged = false;
    bool operator==(const NotebookItem&) const = default;
};

// notebookItemKind searches this list, so a new kind must be added here as well as to rawValue;
// otherwise it could be written but not read back.
inline constexpr NotebookItem::Kind allNotebookItemKinds[] = {NotebookItem::Kind::note, NotebookItem::Kind::mindMap,
                                                              NotebookItem::Kind::report, NotebookItem::Kind::table};

// These texts differ from the enumerator names where a name has two words: mindMap is "mind_map".
inline const char* rawValue(NotebookItem::Kind kind) {
    switch (kind) {
    case NotebookItem::Kind::note:
        return "note";
    case NotebookItem::Kind::mindMap:
        return "mind_map";
    case NotebookItem::Kind::report:
        return "report";
    case NotebookItem::Kind::table:
        return "table";
    }
    // Reached only by a value outside the enumeration.
    return "note";
}

// Inverts rawValue by comparing with each kind's text, so the spellings live in one place.
// "mind_map" gives mindMap, while "mindMap" or "Note" gives none.
inline std::optional<NotebookItem::Kind> notebookItemKind(const std::string& text) {
    for (NotebookItem::Kind kind : allNotebookItemKinds)
        if (text == rawValue(kind)) return kind;
    return std::nullopt;
}

// A note the chat remembers across conversations.
struct Memory {
    std::int64_t id = 0;
    std::string text;
    bool operator==(const Memory&) const = default;
};

} // namespace qor
