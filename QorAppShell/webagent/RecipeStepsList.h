#pragma once

// The steps of the site's recipe under "Fetch with Recipe" in the run panel: each can be removed,
// and the removal undone and redone from the Edit menu; removing the only step deletes the
// site's recipe after a confirmation, which cannot be undone. Every change goes through the
// runner, so it is stored at once and the panel reads the recipe again.

#include "records/AgentRecipe.h"

#include <QWidget>

class QMessageBox;
class QPushButton;

namespace qor {

class AgentRunner;

class RecipeStepsList : public QWidget {
    Q_OBJECT
public:
    RecipeStepsList(AgentRunner& runner, AgentRecipe shown, QWidget* parent = nullptr);

    // The label, or "Unnamed " and the tag in lower case.
    static QString displayName(const AgentRecipe::Target& step);
    QPushButton* removeButton(int position) const;
    // The delete dialog while it is open.
    QMessageBox* deleteDialog() const { return dialog_; }
    bool removingLast() const { return dialog_ != nullptr; }

private:
    void remove(int position);
    void askToDelete();

    AgentRunner& runner_;
    const AgentRecipe shown_;
    std::vector<QPushButton*> removeButtons_;
    QMessageBox* dialog_ = nullptr;
};

} // namespace qor
