/*
 * Stacks three pages and shows one of them: the memory notice, the unlock card or the library. The
 * unlock button only changes the shared LibraryLock; its stateChanged signal then leads to
 * follow(), which picks the page and refreshes the published actions. An unsupported machine wins
 * over the lock state, so the library isn't shown there even when unlocked.
 */
#include "LibraryRootView.h"

#include "AppInfo.h"
#include "AppStyle.h"
#include "GateCard.h"
#include "LibraryLock.h"
#include "PageAction.h"
#include "QorButtonStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qor {

LibraryRootView::LibraryRootView(std::shared_ptr<const PaletteStore> store, LibraryView::Hooks hooks, QWidget* parent)
    : QStackedWidget(parent) {
    setMinimumSize(720, 600);
    auto* unsupportedCard = new GateCard(440, this);
    auto* title = new QLabel(QStringLiteral("This computer needs more memory"), unsupportedCard);
    title->setFont(appTitleFont());
    title->setWordWrap(true);
    auto* detail =
        new QLabel(QStringLiteral("%1 reads your documents with AI models that run on this computer. They need at "
                                  "least 64 GB of memory.")
                       .arg(appName()),
                   unsupportedCard);
    detail->setWordWrap(true);
    unsupportedCard->content()->addWidget(title);
    unsupportedCard->content()->addWidget(detail);
    unsupported = unsupportedCard;
    unsupported->setObjectName(QStringLiteral("unsupported.view"));

    auto* gateCard = new GateCard(440, this);
    gateCard->setObjectName(QStringLiteral("unlock.view"));
    auto* lockedTitle = new QLabel(QStringLiteral("%1 is locked").arg(appName()), gateCard);
    lockedTitle->setFont(appTitleFont());
    lockedTitle->setWordWrap(true);
    auto* lockedDetail =
        new QLabel(QStringLiteral("Your library is encrypted on this computer. Unlock it to continue."), gateCard);
    lockedDetail->setWordWrap(true);
    lockedDetail->setObjectName(QStringLiteral("muted"));
    auto* unlock = makeButton(QStringLiteral("Unlock"), ButtonVariant::primary, false, gateCard);
    unlock->setObjectName(QStringLiteral("unlock.button"));
    // Doesn't switch the page itself; that comes back through stateChanged.
    connect(unlock, &QPushButton::clicked, this, [] { LibraryLock::shared().setState(LibraryLock::State::unlocked); });
    gateCard->content()->addWidget(lockedTitle);
    gateCard->content()->addWidget(lockedDetail);
    gateCard->content()->addWidget(unlock, 0, Qt::AlignLeft);
    gate = gateCard;

    libraryView = new LibraryView(std::move(store), std::move(hooks), this);
    addWidget(unsupported);
    addWidget(gate);
    addWidget(libraryView);
    // The signal's argument is dropped: follow() reads the lock afresh.
    connect(&LibraryLock::shared(), &LibraryLock::stateChanged, this, &LibraryRootView::follow);
    // The lock sends no signal for the state it already has, so the first page is picked here.
    follow();
}

void LibraryRootView::follow() {
    if (!isSupportedMachine()) {
        setCurrentWidget(unsupported);
    } else if (LibraryLock::shared().isUnlocked()) {
        setCurrentWidget(libraryView);
    } else {
        setCurrentWidget(gate);
    }
    // Only the library view publishes the library's actions.
    if (currentWidget() != libraryView) {
        auto* values = FocusedValues::of(this);
        values->libraryActions.reset();
        values->clearPageActions();
    } else {
        // Called after the page switch, because publishActions withdraws the actions while the
        // view isn't visible. During construction nothing is visible yet, and the view's showEvent
        // publishes later.
        libraryView->publishActions();
    }
}

} // namespace qor
