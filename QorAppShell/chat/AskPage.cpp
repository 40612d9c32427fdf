/*
 * Puts a fixed-width side column and a stretching chat pane in one row, both working on the one
 * ChatModel the page is given. The model's conversationChanged signal runs syncCommands, which
 * sets the button and the Stop action by whether a question is pending, then emits actionsChanged
 * so that a listener can call actions() again. The pane is made in pane(), by the timer or by an
 * earlier caller, whichever comes first.
 */
#include "chat/AskPage.h"

#include "appcore/CommandKeys.h"
#include "chat/ChatModel.h"
#include "chat/ChatPane.h"
#include "chat/ConversationList.h"
#include "appearance/QorButtonStyle.h"
#include "chat/StarterPrompts.h"
#include "appearance/Symbols.h"
#include "appearance/ToneFill.h"
#include "theme/Theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qor {

AskPage::AskPage(ChatModel* m, std::function<void(std::int64_t)> open, std::function<void()> openModels,
                 QWidget* parent)
    : QWidget(parent), model(m) {
    setObjectName(QStringLiteral("askPage"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* side = new QWidget(this);
    side->setFixedWidth(260);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    newChat = makeButton(QStringLiteral("New Chat"), ButtonVariant::outline, true, side);
    newChat->setIcon(symbolIcon(QStringLiteral("plus")));
    newChat->setObjectName(QStringLiteral("ask.new"));
    connect(newChat, &QPushButton::clicked, model, [this] { model->open(std::nullopt); });
    auto* top = new QWidget(side);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(12, 12, 12, 12);
    topLayout->addWidget(newChat);
    sideLayout->addWidget(top);
    // Rules drawn at paint time take each switch of appearance.
    auto* rule = new ToneFill([] { return Theme::border(); }, 0, side);
    rule->setFixedHeight(1);
    sideLayout->addWidget(rule);
    list = new ConversationList(model, side);
    sideLayout->addWidget(list, 1);
    layout->addWidget(side);
    auto* line = new ToneFill([] { return Theme::border(); }, 0, this);
    line->setFixedWidth(1);
    layout->addWidget(line);
    // The conversation column is made a turn after the rest, so that the page's first opening is
    // not made, laid out and drawn in one turn. A timer, not a posted call: the page is laid out
    // and drawn before it comes.
    paneActions = {std::move(open), std::move(openModels), {}, {}};
    // The page is the timer's context, so a page deleted before it fires gets no call.
    QTimer::singleShot(1, this, [this] { pane(); });

    stopAction = new QAction(QStringLiteral("Stop"), this);
    stopAction->setShortcuts(CommandKeys::keys(QStringLiteral("view.stop")));
    // This context needs the action added to the page itself, as done below; the key then works
    // while the focus is in the page or a child of it.
    stopAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(stopAction, &QAction::triggered, model, &ChatModel::stop);
    addAction(stopAction);
    connect(model, &ChatModel::conversationChanged, this, &AskPage::syncCommands);
    // Sets the first state by hand, since the model may already have a pending question and need
    // not signal again.
    syncCommands();
}

// The early return keeps this to one pane, and it also matters because paneActions is moved from
// on the first call.
ChatPane* AskPage::pane() {
    if (chatPane) return chatPane;
    chatPane = new ChatPane(model, std::move(paneActions), new StarterPrompts(model), this);
    // The cast holds because the constructor gives the page a QHBoxLayout. Added last, the pane
    // stands right of the line and takes the spare width.
    static_cast<QBoxLayout*>(layout())->addWidget(chatPane, 1);
    // At once rather than when the layout's queued show comes round.
    if (isVisible()) chatPane->show();
    return chatPane;
}

void AskPage::syncCommands() {
    const bool busy = model->pending().has_value();
    newChat->setEnabled(!busy);
    stopAction->setEnabled(busy);
    emit actionsChanged();
}

// The callbacks hold the model's pointer rather than the page, so the model must outlive the
// returned set.
PageActionSet AskPage::actions() const {
    PageActionSet set;
    if (model->pending()) {
        set.view = QList<PageAction>{PageAction{QStringLiteral("Stop"), [chat = model] { chat->stop(); },
                                                CommandKeys::key(QStringLiteral("view.stop")), false}};
    } else {
        set.newAction =
            PageAction{QStringLiteral("New Chat"), [chat = model] { chat->open(std::nullopt); }, std::nullopt, false};
    }
    return set;
}

// Removes just the key: the action stays and syncCommands still enables and disables it.
void AskPage::leaveStopToMenus() { stopAction->setShortcut(QKeySequence()); }

void AskPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model->reloadChats();
}

} // namespace qor

#include "moc_AskPage.cpp"
