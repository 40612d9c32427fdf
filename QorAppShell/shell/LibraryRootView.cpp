/*
 * Chooses which screen fills the main window and keeps the strips and dialogs around it in step
 * with the vault session. Screens sit in one stack and are built on first use. Lock changes run
 * follow(), which picks the screen; session changes run followSession(), which calls follow()
 * first and then updates strips, notice and restore dialog from the same session. Until attach()
 * supplies a session, the state comes from the shared LibraryLock. The strips' and dialogs' code
 * reads the session without checking it, so it must run after attach().
 */
#include "shell/LibraryRootView.h"

#include "appcore/AppInfo.h"
#include "appcore/AppNotifications.h"
#include "appcore/ShellModel.h"
#include "custodyviews/CustodyTimeline.h"
#include "appearance/AppStyle.h"
#include "appearance/FocusLanding.h"
#include "controls/GateCard.h"
#include "appcore/LibraryLock.h"
#include "controls/PageAction.h"
#include "appearance/QorButtonStyle.h"
#include "vaultscreens/RestoreView.h"
#include "vaultscreens/SetUpVaultView.h"
#include "controls/ShellParts.h"
#include "states/Spinner.h"
#include "states/StatusStrip.h"
#include "appearance/SymbolLabel.h"
#include "models/ModelsBanner.h"
#include "models/ModelsModel.h"
#include "models/TooLittleMemoryView.h"
#include "shell/AppShell.h"
#include "theme/Theme.h"
#include "vaultscreens/UnlockView.h"
#include "vaultscreens/VaultSessionModel.h"

#include <QPointer>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace qor {
LibraryRootView::LibraryRootView(std::shared_ptr<const PaletteStore> store, LibraryView::Hooks hooks, QWidget* parent)
    : QWidget(parent), stack(new QStackedWidget(this)), paletteStore(std::move(store)), libraryHooks(std::move(hooks)) {
    setMinimumSize(720, 600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The model files' strip shows over the library only, and is filled with it.
    modelsStrip = new QWidget(this);
    auto* stripColumn = new QVBoxLayout(modelsStrip);
    stripColumn->setContentsMargins(0, 0, 0, 0);
    // The strip goes in ahead of the stack so that it sits above it; the stretch of 1 then gives
    // the stack all the height the strips leave.
    column->addWidget(modelsStrip);
    column->addWidget(stack, 1);
    // A page asked for before the library view is made is the one it opens on.
    connect(&AppNotifications::shared(), &AppNotifications::showPage, this, [this](ShellPage page) {
        // Building the view here lets its model hold the requested page before the first unlock.
        // Once the view exists this handler does nothing.
        if (!libraryView) library()->model()->requestPage(page);
    });
    connect(&LibraryLock::shared(), &LibraryLock::stateChanged, this, &LibraryRootView::follow);
}

// A session attached before the first show picks the screen: the locked card is made only for a
// window shown without one.
void LibraryRootView::showEvent(QShowEvent* event) {
    // A show event comes each time the window is shown again, so the screen is picked here just
    // while the stack is still empty.
    if (!stack->currentWidget()) follow();
    QWidget::showEvent(event);
}

// View and banner are made in the same pass, so the early return also keeps a second banner out of
// the strip. Callers get the view without it being switched to; follow() does that.
LibraryView* LibraryRootView::library() {
    if (libraryView) return libraryView;
    libraryView = new LibraryView(paletteStore, libraryHooks, this);
    stack->addWidget(libraryView);
    auto* banner = new ModelsBanner(ModelsModel::shared(), modelsStrip);
    modelsStrip->layout()->addWidget(banner);
    // Home and Import, where documents wait for the models, name the missing files.
    const auto nameOn = [banner](ShellPage page) {
        banner->setNamingFiles(page == ShellPage::home || page == ShellPage::upload);
    };
    connect(libraryView->model(), &ShellModel::pageChanged, banner, nameOn);
    // pageChanged reports later changes alone, so the banner is set once by hand for the page the
    // model already holds.
    nameOn(libraryView->model()->page());
    return libraryView;
}

// The other screens, like the library view, are made the first time they show: a start shows one.
QWidget* LibraryRootView::unsupportedView() {
    if (unsupported) return unsupported;
    unsupported = new TooLittleMemoryView(false, this);
    unsupported->setObjectName(QStringLiteral("unsupported.view"));
    stack->addWidget(unsupported);
    return unsupported;
}

// Until a vault session is attached the library can only be shown as locked.
QWidget* LibraryRootView::gateView() {
    if (gate) return gate;
    auto* gateCard = new GateCard(440, this);
    gateCard->setObjectName(QStringLiteral("locked.view"));
    auto* lockedTitle = new QLabel(QStringLiteral("%1 is locked").arg(appName()), gateCard);
    lockedTitle->setFont(appTitleFont());
    lockedTitle->setWordWrap(true);
    gateCard->content()->addWidget(lockedTitle);
    gate = gateCard;
    stack->addWidget(gate);
    return gate;
}

UnlockView* LibraryRootView::unlockView() {
    // The view needs a session to refer to, so without one this returns null. follow() calls it
    // after its own check for a missing session.
    if (unlock || !session) return unlock;
    unlock = new UnlockView(*session, this);
    stack->addWidget(unlock);
    return unlock;
}

QWidget* LibraryRootView::erasingView() {
    if (erasing) return erasing;
    erasing = new BusyView(QStringLiteral("Erasing everything\u2026"), this);
    stack->addWidget(erasing);
    return erasing;
}

QWidget* LibraryRootView::currentWidget() const { return stack->currentWidget(); }

// Null unless set-up is the screen showing, since follow() drops the view on leaving it.
SetUpVaultView* LibraryRootView::setUpView() const { return setUp; }

RestoreView* LibraryRootView::restoreSheet() const { return restoring; }

void LibraryRootView::attach(VaultSessionModel& s) {
    session = &s;
    // The timeline keeps this function beyond the call, so it holds the session weakly: once the
    // session is destroyed it reports an empty problem instead of reading a dead object.
    CustodyTimeline::setSessionProblem(
        [held = QPointer<VaultSessionModel>(&s)] { return held ? held->custodyProblem() : QString(); });
    connect(&s, &VaultSessionModel::changed, this, &LibraryRootView::followSession);
    // The session may already be unlocked, busy or carrying a notice, and connecting replays none
    // of that, so its present state is applied at once.
    followSession();
}

// The strips over the screens are made the first time they have something to say: a start shows
// neither.
void LibraryRootView::makeActivityStrip() {
    if (activity) return;
    auto* activityStrip = new StatusStrip(Theme::Color::accent, std::nullopt, this);
    activityStrip->setObjectName(QStringLiteral("activity.strip"));
    auto* spinner = new Spinner(14, activityStrip);
    activityText = new QLabel(activityStrip);
    auto* cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, true, activityStrip);
    cancel->setObjectName(QStringLiteral("backup.cancel"));
    cancelBackup = cancel;
    activityStrip->row()->addWidget(spinner);
    activityStrip->row()->addWidget(activityText, 1);
    activityStrip->row()->addWidget(cancel);
    activity = activityStrip;
    // Index 0 puts this strip on top whichever strip was made first: if the custody strip already
    // sits at 0, it moves down to 1.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, activity);
    connect(cancel, &QPushButton::clicked, session, &VaultSessionModel::cancelBackup);
}

// Built once and afterwards hidden or shown by followSession(), which also refreshes its text.
void LibraryRootView::makeCustodyStrip() {
    if (custody) return;
    auto* custodyStrip = new StatusStrip(Theme::Color::destructive, Theme::Color::destructiveText, this);
    custodyStrip->setObjectName(QStringLiteral("custody.problem"));
    custodyText = new QLabel(custodyStrip);
    custodyText->setWordWrap(true);
    auto* accept = makeButton(QStringLiteral("Accept This Copy\u2026"), ButtonVariant::outline, true, custodyStrip);
    accept->setObjectName(QStringLiteral("custody.accept"));
    custodyStrip->row()->addWidget(makeSymbolLabel(
        QStringLiteral("exclamationmark.triangle.fill"), [] { return Theme::destructiveText(); }, 16, custodyStrip));
    custodyStrip->row()->addWidget(custodyText, 1);
    custodyStrip->row()->addWidget(accept);
    custody = custodyStrip;
    // Under the activity strip, where there is one.
    static_cast<QVBoxLayout*>(layout())->insertWidget(activity ? 1 : 0, custody);
    connect(accept, &QPushButton::clicked, this, &LibraryRootView::askToAcceptCopy);
}

// Order decides between conditions that hold together. An unsupported machine wins over
// everything, and unlocked comes before the erasing check, so the erasing screen appears once the
// state is no longer unlocked. Safe to call repeatedly: with nothing changed it picks the same
// screen again.
void LibraryRootView::follow() {
    const auto state = session ? session->state() : LibraryLock::shared().state();
    // Read before the switch below, so that focus is moved on arriving at the library and not on
    // each later call while the library stays up.
    const bool wasLibrary = stack->currentWidget() == libraryView;
    if (!isSupportedMachine()) {
        stack->setCurrentWidget(unsupportedView());
    } else if (state == LibraryLock::State::unlocked) {
        stack->setCurrentWidget(library());
    } else if (!session) {
        stack->setCurrentWidget(gateView());
    } else if (session->erasing()) {
        stack->setCurrentWidget(erasingView());
    } else if (state == LibraryLock::State::setUp) {
        // A new set-up starts from empty fields and a new key.
        if (!setUp) {
            setUp = new SetUpVaultView(*session, session->existingLibrary(), this);
            stack->addWidget(setUp);
        }
        stack->setCurrentWidget(setUp);
    } else {
        stack->setCurrentWidget(unlockView());
    }
    // Leaving set-up discards the view and what was typed in it. deleteLater() keeps the object
    // alive until control is back in the event loop, so a call that started inside the view can
    // still finish.
    if (setUp && stack->currentWidget() != setUp) {
        setUp->deleteLater();
        setUp = nullptr;
    }
    modelsStrip->setVisible(stack->currentWidget() == libraryView);
    // The lock, set-up and other screens show no page: the window is named for the application.
    if (stack->currentWidget() == libraryView)
        libraryView->shell()->showWindowTitle();
    else
        window()->setWindowTitle(appName());
    // Unlocked: the focus goes into the page shown, not to what follows the unlock view that went.
    if (!wasLibrary && stack->currentWidget() == libraryView)
        QTimer::singleShot(0, libraryView, [this] { landFocus(libraryView->shell()->currentPageView()); });
    // The library window's state lives from one unlock to the next lock.
    if (libraryView)
        libraryView->setLibrary(session && state == LibraryLock::State::unlocked ? session->library() : nullptr);
    // Only the library view publishes the library's actions.
    if (stack->currentWidget() != libraryView) {
        // Actions published while the library was showing would otherwise stay available over the
        // lock or set-up screen.
        auto* values = FocusedValues::of(this);
        values->libraryActions.reset();
        values->clearPageActions();
    } else {
        libraryView->publishActions();
    }
}

void LibraryRootView::followSession() {
    // The screen must be settled first, because the custody strip below depends on the library
    // being the current widget.
    follow();
    const QString running = session->activity();
    if (!running.isEmpty()) makeActivityStrip();
    // Once made, the strip is kept and hidden when the activity text is empty. Cancel shows for a
    // running backup and goes as soon as cancelling has begun; other activities show no button.
    if (activity) {
        activityText->setText(running);
        activity->setVisible(!running.isEmpty());
        cancelBackup->setVisible(session->backingUp() && !session->cancellingBackup());
    }
    const QString problem = session->custodyProblem();
    // A problem found while the library is locked stays unshown until the unlock brings the
    // library view up.
    const bool custodyShown = stack->currentWidget() == libraryView && !problem.isEmpty();
    if (custodyShown) makeCustodyStrip();
    if (custody) {
        custodyText->setText(problem);
        custody->setVisible(custodyShown);
    }
    // The session can change again while the alert is open; the check on noticeAlert keeps a
    // second one from stacking on it.
    if (!session->notice().isEmpty() && !noticeAlert) showNotice();

    if (!session->restoreArchive().isEmpty() && !restoring) {
        restoring = new RestoreView(*session, window());
        // The dialog and the session's archive path end together from either side: closing the
        // dialog clears the path, and a path cleared elsewhere closes the dialog through accept()
        // below.
        connect(restoring, &QDialog::finished, session, [this] { session->setRestoreArchive({}); });
        restoring->open();
    } else if (session->restoreArchive().isEmpty() && restoring) {
        restoring->accept();
    }
}

// A notice without a title shows as the title alone.
void LibraryRootView::showNotice() {
    const bool titled = !session->noticeTitle().isEmpty();
    noticeAlert = new QMessageBox(QMessageBox::Information, appName(),
                                  titled ? session->noticeTitle() : session->notice(), QMessageBox::NoButton, this);
    noticeAlert->setObjectName(QStringLiteral("notice.alert"));
    noticeAlert->setAttribute(Qt::WA_DeleteOnClose);
    // With title "Backup done" and notice "Saved", the title is the main text and "Saved" goes
    // beneath; with no title, "Saved" is the main text and nothing is beneath.
    if (titled) noticeAlert->setInformativeText(session->notice());
    QAbstractButton* show = nullptr;
    if (!session->noticeFolder().isEmpty())
        show = noticeAlert->addButton(QStringLiteral("Show in Files"), QMessageBox::ActionRole);
    noticeAlert->setDefaultButton(noticeAlert->addButton(QMessageBox::Ok));
    // Taken as a copy, so the button opens the folder this notice named even if the session's
    // notice has been dismissed by then.
    const QString folder = session->noticeFolder();
    connect(noticeAlert, &QMessageBox::buttonClicked, this, [show, folder](QAbstractButton* clicked) {
        if (show && clicked == show) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    connect(noticeAlert, &QMessageBox::finished, session, &VaultSessionModel::dismissNotice);
    // open() returns at once, so the session's signal handling is not held up; the answer arrives
    // through the connections above.
    noticeAlert->open();
}

void LibraryRootView::askToAcceptCopy() {
    auto* ask = new QMessageBox(QMessageBox::Warning, QStringLiteral("Accept This Copy of the Library?"),
                                QStringLiteral("Until you do, every unlock warns about it again. Accept only a copy "
                                               "you put back yourself, such as an older backup. The acceptance is "
                                               "recorded in the library's history."),
                                QMessageBox::Cancel, this);
    ask->setObjectName(QStringLiteral("custody.question"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    auto* accept = ask->addButton(QStringLiteral("Accept This Copy"), QMessageBox::AcceptRole);
    connect(ask, &QMessageBox::buttonClicked, this, [this, accept](QAbstractButton* clicked) {
        // Cancel or closing the question changes nothing in the session, so the strip stays and
        // can ask again.
        if (clicked == accept) session->acceptChangedHistory();
    });
    ask->open();
}

} // namespace qor

#include "moc_LibraryRootView.cpp"
