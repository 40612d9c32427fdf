#pragma once

// Three or more alike names that may all be one: a tick box per name, how alike the closest two
// are, and the merge of the ticked names (choosing the name to keep, for organisations) or keeping
// them all apart. The ticks are the caller's; the row reads and writes them.

#include "people/EntityReviewKeys.h"

#include <entities/EntityMatch.h>

#include <functional>
#include <optional>

class QMenu;
class QPushButton;
class QToolButton;

namespace qor {

class EntityGroupRow : public EntityRowFrame {
    Q_OBJECT
public:
    struct Fields {
        EntityMatchGroup group;
        std::function<void(const EntityItem&)> show;
        std::function<void(const TextSet&, const std::optional<EntityItem>&)> merge;
        std::function<void()> keepSeparate;
        std::function<TextSet()> ticked;
        std::function<void(const TextSet&)> setTicked;
    };

    explicit EntityGroupRow(Fields fields, QWidget* parent = nullptr);

    // The top score clamped to 0...1, whole percent, halves to even.
    static QString similarity(const EntityMatchGroup& group);
    // "Merge 1 Name" while one is ticked, "Merge 3 Names".
    static QString mergeTitle(qint64 ticked);
    // The first ticked member in group order while two or more are ticked.
    static std::optional<EntityItem> kept(const EntityMatchGroup& group, const TextSet& ticked);
    static QString spokenLabel(const EntityMatchGroup& group);
    QPushButton* mergeButton() const { return merge_; }
    QToolButton* mergeAsMenu() const { return mergeAs_; }
    void fillMenu(QMenu& menu);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refresh();
    TextSet tickedNow() const;
    QWidget* memberLine(const EntityItem& member);

    Fields fields_;
    QPushButton* merge_;
    QToolButton* mergeAs_;
    std::vector<std::function<void()>> repaints;
};

} // namespace qor
