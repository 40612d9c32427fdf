#pragma once

// The possible-matches review's decisions: what a merge or keep-separate of pairs, or a merge of a
// group's ticked names, stores and says; storing and removing them on the library lane; the one
// command on the window's undo stack that takes a stored decision back; and keeping the name
// chosen for a merge.

#include <entities/EntityMatch.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace qor {

class ImportStore;
struct Done;
template <class T>
class Outcome;

class EntityReviewDecisions {
public:
    // What one decision stores, the pairs it settles, the sentence that tells it and its undo's name.
    struct Decision {
        std::vector<EntityDecision> decisions;
        std::vector<EntitySuggestion> settled;
        QString text;
        QString actionName;
    };
    // Heard on the GUI thread while the page lives.
    using Landed = std::function<void(const Outcome<Done>&)>;
    using Undo = std::function<void(const std::vector<EntityDecision>&)>;

    // page: owns the writes, and while it lives an undo from the Edit menu goes to undo.
    EntityReviewDecisions(QWidget* page, std::shared_ptr<ImportStore> store, Undo undo);

    static QString decisionText(const std::vector<EntitySuggestion>& pairs, bool merged);
    static Decision ofPairs(const std::vector<EntitySuggestion>& pairs, bool merged);
    // The ticked names merged into the one kept (none: the group's lead among them).
    static Decision ofTicked(const EntityMatchGroup& group, const TextSet& ticked,
                             const std::optional<std::string>& keepKey);

    void record(const std::vector<EntityDecision>& decisions, Landed landed);
    // One command on the window's undo stack that removes the decisions once, leaving nothing to redo.
    void offerUndo(const Decision& decision);
    void remove(const std::vector<EntityDecision>& decisions, Landed landed);
    // Before the page's own undo: every command aimed at the store goes inert, so that a decision
    // is never undone twice.
    void retireUndo();
    // The chosen name, for the item and every key it was read under.
    void keepName(const EntityItem& item, Landed landed);

private:
    QWidget* page_;
    std::shared_ptr<ImportStore> store_;
    Undo undo_;
};

} // namespace qor
