#pragma once

// A small panel describing one library document beside a notebook's sources or the add-sources
// sheet: its name and a few facts from its card, the card's summary and an excerpt of its text,
// centred on the searched words when there are any, and a button that opens the document. It reads
// the opened library once, on the task layer, each time it is made, and changes nothing.

#include <store/documents/LibraryRow.h>

#include <QFrame>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QToolButton;

namespace qor {

class ImportStore;
class PdfThumbnail;

class NotebookSourceDetails : public QFrame {
    Q_OBJECT
public:
    static constexpr int width = 340;
    static constexpr int excerptCharacters = 200;
    static constexpr int excerptLead = 80;

    // An excerpt and the character ranges (start, length) its words take in it.
    struct Excerpt {
        QString text;
        std::vector<std::pair<qsizetype, qsizetype>> marked;
        bool operator==(const Excerpt&) const = default;
    };

    NotebookSourceDetails(std::shared_ptr<ImportStore> store, LibraryRow row, const QString& query,
                          std::function<void(std::int64_t)> open, QWidget* parent = nullptr);

    bool loaded() const { return done; }
    QLabel* stateLabel() const { return state; }
    PdfThumbnail* thumbnail() const { return firstPage; }

    // The panel as a popover beside anchor, its trailing edge at the anchor's leading one.
    static NotebookSourceDetails* popOver(QWidget* anchor, std::shared_ptr<ImportStore> store, LibraryRow row,
                                          const QString& query, std::function<void(std::int64_t)> open);
    // The info button that shows a row's details.
    static QToolButton* detailsButton(const LibraryRow& row, QWidget* parent);

    static QStringList facts(const LibraryRow& row);
    // The document's Markdown as a person reads it: no pipes, rules or emphasis marks; a table's
    // rows as "Header: cell, …" joined by "; ".
    static QString readable(const QString& markdown);
    static std::optional<Excerpt> excerpt(const QString& text, const QStringList& words);
    static QString html(const Excerpt& excerpt);

private:
    QLabel* state;
    PdfThumbnail* firstPage;
    bool done = false;
};

} // namespace qor
