/*
 * Builds one row per recipe step from a copy taken at construction, and turns each Remove press
 * into a change made through the runner. The copy is constant and the rows are never rebuilt here,
 * so a button's position keeps meaning the same step of that copy. With several steps a removal
 * runs at once and is registered for undo; with a single step it waits for a confirmation dialog
 * and registers nothing.
 */
#include "webagent/RecipeStepsList.h"

#include "appcore/Undo.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "controls/ToneLabel.h"
#include "theme/Theme.h"
#include "webagent/AgentRunner.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

RecipeStepsList::RecipeStepsList(AgentRunner& runner, AgentRecipe shown, QWidget* parent)
    : QWidget(parent), runner_(runner), shown_(std::move(shown)) {
    setObjectName(QStringLiteral("browserAgent.recipeSteps"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* heading = new ToneLabel(
        QStringLiteral("This site's recipe"), appFont(14, QFont::Medium), [] { return Theme::foreground(); }, this);
    markAccessibleHeading(heading);
    layout->addWidget(heading);
    for (std::size_t i = 0; i < shown_.steps.size(); ++i) {
        const int position = static_cast<int>(i);
        const QString number = QString::number(position + 1);
        const QString name = displayName(shown_.steps[i]);
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* text = new ToneLabel(
            number + QStringLiteral(". ") + name, appBodyFont(), [] { return Theme::foreground(); }, row);
        // At most two lines; the accessible name of Remove keeps the whole label.
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2);
        line->addWidget(text, 1, Qt::AlignVCenter);
        line->addSpacing(8);
        auto* button = makeButton(QStringLiteral("Remove"), ButtonVariant::ghost, true, row);
        button->setAccessibleName(QStringLiteral("Remove step ") + number + QStringLiteral(", ") + name);
        connect(button, &QPushButton::clicked, this, [this, position] { remove(position); });
        line->addWidget(button);
        removeButtons_.push_back(button);
        layout->addWidget(row);
    }
}

QString RecipeStepsList::displayName(const AgentRecipe::Target& step) {
    if (!step.label.empty()) return QString::fromStdString(step.label);
    return QStringLiteral("Unnamed ") + QString::fromStdString(step.tag).toLower();
}

// Null for a position outside the rows. The sign is checked before the cast, since -1 would turn
// into a huge index.
QPushButton* RecipeStepsList::removeButton(int position) const {
    if (position < 0 || position >= static_cast<int>(removeButtons_.size())) return nullptr;
    return removeButtons_[static_cast<std::size_t>(position)];
}

void RecipeStepsList::remove(int position) {
    if (shown_.steps.size() == 1) return askToDelete();
    runner_.removeStep(position);
    // The window's undo stack may outlive the session and its runner.
    QPointer<AgentRunner> runner(&runner_);
    // The removal above leaves the constant copy as it was, so this is still the recipe with the
    // step in it. The undo closure holds its own copy because it can outlive this widget.
    const AgentRecipe before = shown_;
    UndoStep::registerStep(
        QStringLiteral("Remove Step"),
        [runner, before] {
            if (runner) runner->saveRecipe(before, std::nullopt);
        },
        [runner, position] {
            // Undo has put the whole earlier recipe back, so the same position names the same step
            // again.
            if (runner) runner->removeStep(position);
        },
        undoManager(this));
    announce(this, QStringLiteral("Step %1 removed. Undo is in Edit.").arg(position + 1));
}

void RecipeStepsList::askToDelete() {
    // The pointer doubles as the "already asking" mark: a second press while the dialog is open
    // does nothing.
    if (dialog_) return;
    dialog_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete the Recipe?"),
                              QStringLiteral("This is its only step, so removing it deletes the recipe for this site. "
                                             "This can't be undone; Record a Recipe makes a new one."),
                              QMessageBox::NoButton, this);
    auto* remove = dialog_->addButton(QStringLiteral("Delete Recipe"), QMessageBox::DestructiveRole);
    dialog_->addButton(QMessageBox::Cancel);
    remove->setObjectName(QStringLiteral("browserAgent.deleteRecipe"));
    // open() returns at once, so the choice arrives here. Cancel and closing the dialog take the
    // same path and only clear it away.
    connect(dialog_, &QMessageBox::finished, this, [this, remove] {
        // The site's recipe is read afresh: deleted meanwhile, nothing happens.
        if (dialog_->clickedButton() == remove) runner_.removeStep(0);
        // The dialog is still emitting its own signal, so its deletion waits for the event loop;
        // clearing the pointer lets the next press ask again.
        dialog_->deleteLater();
        dialog_ = nullptr;
    });
    dialog_->open();
}

} // namespace qor

#include "moc_RecipeStepsList.cpp"
