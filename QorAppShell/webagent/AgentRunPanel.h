#pragma once

// The side panel of the agent's browser window: what the runner is doing, and every control of
// it. Fetch with the site's recipe (asking first to approve the sites it needs), record a recipe,
// stop, give the page back after a hand-off, allow the site a run was stopped at. It keeps no run
// logic: each control calls the runner, and the panel redraws from the runner's state. The site's
// recipe is read on the library lane whenever the stored recipes or the site change.

#include "controls/PageAction.h"
#include "records/AgentRecipe.h"
#include "webagent/AgentRunner.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;

class QPushButton;
class QVBoxLayout;

namespace qor {

class AgentRunPanel : public QWidget {
    Q_OBJECT
public:
    explicit AgentRunPanel(AgentRunner& runner, QWidget* parent = nullptr);

    // "Stop" (Ctrl+.) while a run works or waits for the person; nothing otherwise.
    static QList<PageAction> pageActions(AgentRunner& runner);
    // The approval dialog's title and message for a recipe's hosts.
    static QString approvalTitle(const std::vector<std::string>& hosts);
    static QString approvalMessage(const std::vector<std::string>& hosts);

    // Draws again, reading the recipe again when the site changed; the window calls it as pages load.
    void refresh();
    // "Fetch with Recipe": starts the recipe, or asks to approve its sites first.
    void fetchWithRecipe();

    const std::optional<AgentRecipe>& recipe() const { return recipe_; }
    bool recipeKnown() const { return known_; }
    QMessageBox* approvalDialog() const { return approval_; }
    // The panel's button of that title now shown, if any.
    QPushButton* button(const QString& title) const;

private:
    void readRecipe();
    void rebuild();
    void announcePhase();
    QWidget* idleContent(QWidget* parent);
    QWidget* handOffBox(QWidget* parent);
    void startRecipe(const AgentRecipe& recipe);

    AgentRunner& runner_;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> content_;
    std::optional<AgentRecipe> recipe_;
    bool known_ = false;
    std::optional<std::pair<std::int64_t, std::string>> readFor_;
    AgentRunner::Phase shownPhase_;
    QPointer<QMessageBox> approval_;
    std::string drawn_;
};

} // namespace qor
