#pragma once

// One suggested pair of alike names: both names with the words that set each apart emphasised, how
// alike they are, the clue, each name's count of documents, the page's decision controls, and on
// request each name's three newest documents.

#include "people/EntityReviewKeys.h"

#include <entities/EntityMatch.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QToolButton;

namespace qor {

// A stored day in the entity pages' format (Mar 5, 2024); empty when it doesn't read.
QString entityDayText(const std::optional<std::string>& date);

class EntityReviewRow : public EntityRowFrame {
    Q_OBJECT
public:
    struct Fields {
        EntitySuggestion pair;
        std::function<void(const EntityItem&)> show;
        std::function<void(std::int64_t)> open; // none: the row offers no documents
        // The page's trailing controls and its first context-menu items.
        std::function<QList<QWidget*>(QWidget* parent)> actions;
        std::function<void(QMenu&)> menu;
    };
    struct Piece {
        QString text;
        bool emphasised = false;
        bool operator==(const Piece&) const = default;
    };

    explicit EntityReviewRow(Fields fields, QWidget* parent = nullptr);

    const EntitySuggestion& pair() const { return fields_.pair; }
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QToolButton* chevron() const { return chevron_; }
    // The context menu as it opens, filled.
    void fillMenu(QMenu& menu) const;

    // The score clamped to 0...1 as a whole percentage in the current locale.
    static QString percent(double score);
    // The name split at its spaces, each piece emphasised when it holds a word the other lacks.
    static std::vector<Piece> namePieces(const std::string& name, const std::string& against);
    // The same as rich text: every piece escaped, emphasised ones bold in the foreground colour.
    static QString nameText(const std::string& name, const std::string& against);
    static QString spokenSummary(const EntityItem& item);
    static QString spokenLabel(const EntitySuggestion& pair);
    // At most three, newest first by card date, else date added; ties keep the entity's order.
    static std::vector<LibraryRow> newest(const EntityItem& item);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void drawChevron();
    QWidget* nameButton(const EntityItem& item, const EntityItem& other, bool first);
    QWidget* newestDocuments(const EntityItem& item);

    Fields fields_;
    bool expanded_ = false;
    QToolButton* chevron_ = nullptr;
    QWidget* documents_ = nullptr;
};

} // namespace qor
