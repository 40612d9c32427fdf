/*
 * Puts the window of a separate browser process inside a Qt window, among a toolbar, a find bar
 * and a side panel of steps. On X11 a timer looks for that window by process id and embeds it, and
 * a native event filter then holds it to its area. The session keeps the state: its signals lead
 * to refresh(), which copies it into the widgets, and the widgets call back into the session.
 * Recipes are read and saved by library tasks that answer through callbacks. closeEvent() lets the
 * window go only once done_ is set, by requestClose() or by the library's lock.
 */
#include "browser/AgentBrowserView.h"

#include "appcore/CommandKeys.h"
#include "appearance/TextTone.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "accounting/bankimport/BankImportSheet.h"
#include "appcore/AppTasks.h"
#include "appcore/LibraryLock.h"
#include "appcore/UserMessage.h"
#include "browser/AgentSession.h"
#include "browser/PageScripts.h"
#include "browser/SessionAgent.h"
#include "theme/Theme.h"
#include "webagent/AgentRunPanel.h"

#include <store/ImportStore.h>
#include <store/records/RecipeStore.h>

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

// The meta-object code before Xlib's macros, which clash with the names it uses.
#include "moc_AgentBrowserView.cpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace qor {

namespace {

using Phase = SessionRunner::Phase;

constexpr const char* explanation =
    "You sign in yourself: passwords and codes are never typed for you or saved. A site can keep you signed in "
    "until you choose Forget Sign-ins under Sites. PDFs and images you download go to your library; a CSV opens "
    "the bank import (a scheduled run imports it into the account you chose).";

// Whether requestClose() has to ask first. A session without a runner has nothing to break off.
bool busy(const AgentSession& session) {
    if (!session.runner) return false;
    const Phase phase = session.runner->phase();
    return phase == Phase::running || phase == Phase::handOff || phase == Phase::recording;
}

// The glyph is the button's text, so the title goes to the accessible name and the tooltip. A null
// command gives a button without a shortcut, whose tooltip is the title alone.
QToolButton* navButton(const QString& title, const QString& glyph, const char* command, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(glyph);
    button->setAccessibleName(title);
    // Set after setText(), which replaces a button's shortcut with the one its text marks, or with
    // none. The tooltip below reads back the key set here.
    if (command) button->setShortcut(CommandKeys::key(QString::fromLatin1(command)));
    button->setToolTip(button->shortcut().isEmpty() ? title : title + " (" + keyText(button->shortcut()) + ")");
    styleButton(button, ButtonVariant::ghost, false, true);
    return button;
}

// The browser's window on this X11 display: the largest shown one of its process, at the top level
// or inside the frame a window manager made for it.
WId browserWindow(Display* display, Window parent, Atom pidAtom, pid_t pid, int depth, long& bestArea) {
    // bestArea is shared by the whole recursion, so a window counts only if it is larger than the
    // largest found so far in any branch. The result is 0 when this branch holds no such window.
    Window root = 0, above = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &above, &children, &count)) return 0;
    WId best = 0;
    for (unsigned i = 0; i < count; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        bool ours = false;
        // Xlib hands over 32-bit property items as an array of unsigned long, 8 bytes each on
        // 64-bit Linux, so the value is read as that type and not as a 32-bit one.
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success)
            ours = data && format == 32 && items == 1 &&
                   static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
        if (data) XFree(data);
        XWindowAttributes attributes;
        // A window of the process is measured and not searched further; only one that isn't the
        // process's is entered, while depth lasts.
        if (ours) {
            if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
            const long area = static_cast<long>(attributes.width) * attributes.height;
            if (attributes.map_state == IsViewable && area > bestArea) {
                best = children[i];
                bestArea = area;
            }
        } else if (depth > 0) {
            if (const WId inside = browserWindow(display, children[i], pidAtom, pid, depth - 1, bestArea))
                best = inside;
        }
    }
    if (children) XFree(children);
    return best;
}

// Gives 0 when there is nothing to embed: on a platform other than X11, for a process id of 0 or
// less, or while no window matches.
WId browserWindow(pid_t pid) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || pid <= 0) return 0;
    Display* display = x11->display();
    // True asks only for an atom that exists already: if no client has made it, no window can
    // carry the property.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None) return 0;
    // Depth 3 covers four levels: the root's children at 3, then their descendants at 2, 1 and 0,
    // where the descent ends.
    long area = 0;
    // A frame, and perhaps a window inside it, lie between the root and a managed window.
    return browserWindow(display, DefaultRootWindow(display), pidAtom, pid, 3, area);
}

// The browser sets its own window's size again as it settles in, and may at any time; a size that
// isn't the page area's would put the page over the run panel. The window manager, letting the window
// go as it comes into the area, may move it back to where it had it on the screen, which leaves the
// area blank. Each change the X server tells of is answered by the area's place and size, a few times
// in a row at most should the browser insist.
class PageFit : public QAbstractNativeEventFilter {
public:
    PageFit(Display* display, WId window, QWidget* area) : display_(display), window_(window), area_(area) {
        // XSelectInput() replaces this client's whole event mask for the window, so the present
        // mask is read first and StructureNotifyMask added to it.
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, window_, &attributes))
            XSelectInput(display_, window_, attributes.your_event_mask | StructureNotifyMask);
        // The base class takes the filter off the application when it is destroyed, so it works
        // for as long as this object lives.
        qGuiApp->installNativeEventFilter(this);
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !area_) return false;
        // XCB sets the top bit of response_type on a sent event, so comparing the whole byte,
        // without masking that bit, keeps those out.
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // A sent event tells where someone thinks the window is on the screen, not in its parent.
        if (event->response_type != XCB_CONFIGURE_NOTIFY) return false;
        const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
        if (configure->window != window_) return false;
        // A report that matches ends the row, so the limit applies only to corrections that follow
        // one another without the window once being in place.
        if (QRect(configure->x, configure->y, configure->width, configure->height) == wanted()) {
            corrections_ = 0;
        } else if (corrections_ < 10) {
            // Counted when the correction is queued, not when it is made. After ten without a
            // match, reports go unanswered until one fits and sets the count back to 0. With area_
            // as the context, a queued call is dropped if the area is deleted first.
            ++corrections_;
            // Out of the X server's event, once Qt has laid the area out.
            QMetaObject::invokeMethod(
                area_, [this] { fit(); }, Qt::QueuedConnection);
        }
        // False even after a correction, so that Qt still handles the event itself.
        return false;
    }

private:
    // The area in the native window that holds the page, in the screen's pixels.
    QRect wanted() const {
        // An area with a native window of its own is measured from its own corner, (0, 0);
        // otherwise the place is its offset inside the nearest ancestor that has one.
        const QWidget* holder = area_->internalWinId() ? area_.data() : area_->nativeParentWidget();
        const QPoint at = holder && holder != area_ ? area_->mapTo(holder, QPoint(0, 0)) : QPoint(0, 0);
        // X counts device pixels and Qt logical ones: at a ratio of 1.5, an area at (0, 90) of 660
        // by 510 becomes (0, 135) and 990 by 765.
        const qreal ratio = area_->devicePixelRatioF();
        return {qRound(at.x() * ratio), qRound(at.y() * ratio), qRound(area_->width() * ratio),
                qRound(area_->height() * ratio)};
    }
    void fit() {
        if (!area_) return;
        const QRect place = wanted();
        // X refuses a window whose width or height is 0.
        if (place.isEmpty()) return;
        XMoveResizeWindow(display_, window_, place.x(), place.y(), static_cast<unsigned>(place.width()),
                          static_cast<unsigned>(place.height()));
        // Xlib holds requests in a buffer; the flush sends the move now instead of with some later
        // request.
        XFlush(display_);
    }

    // Qt's own connection, borrowed. X reports events to the client that selected them, so the
    // mask has to be set on this connection for the reports to reach Qt's native event filter.
    Display* display_;
    WId window_;
    QPointer<QWidget> area_;
    int corrections_ = 0;
};

} // namespace

// The session is kept by reference and has to outlive the view, whose destructor closes it;
// present() sees to that by giving the view ownership. The agent may be null: there is then no run
// panel, and no recipe is looked up.
AgentBrowserView::AgentBrowserView(AgentSession& session, SessionAgent* agent, QWidget* parent)
    : QWidget(parent), session_(session), agent_(agent) {
    setObjectName("browserAgent.browser");
    setAccessibleName(QString::fromStdString(session.title));
    setMinimumSize(640, 440);
    resize(960, 600);
    setAutoFillBackground(true);
    // The site's pages and what they handed over go as the library locks: the window closes
    // without asking, and its browser ends with it.
    connect(&LibraryLock::shared(), &LibraryLock::stateChanged, this, [this](LibraryLock::State state) {
        if (state != LibraryLock::State::locked && state != LibraryLock::State::setUp) return;
        // Set before close(), since closeEvent() otherwise turns the close down and goes through
        // requestClose().
        done_ = true;
        close();
    });
    // True only for a click on the named button; Cancel and Escape count as no. exec() runs an
    // event loop, so the session can change while the question is open.
    confirmClose = [this](const QString& title, const QString& message, const QString& button) {
        QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::Cancel, this);
        box.setInformativeText(message);
        QPushButton* close = box.addButton(button, QMessageBox::DestructiveRole);
        box.exec();
        return box.clickedButton() == close;
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QWidget(this);
    top->setObjectName("browserAgent.topBar");
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(12, 8, 12, 8);
    topColumn->setSpacing(2);
    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(4);
    back_ = navButton("Back", "‹", "browser.back", top);
    forward_ = navButton("Forward", "›", "browser.forward", top);
    stop_ = navButton("Stop Loading", "✕", nullptr, top);
    reload_ = navButton("Reload", "↻", "browser.reload", top);
    connect(back_, &QToolButton::clicked, this, [this] { session_.goBack(); });
    connect(forward_, &QToolButton::clicked, this, [this] { session_.goForward(); });
    connect(stop_, &QToolButton::clicked, this, [this] { session_.stopLoading(); });
    connect(reload_, &QToolButton::clicked, this, [this] { session_.reload(); });
    address_ = new QLineEdit(top);
    address_->setObjectName("browserAgent.address");
    address_->setAccessibleName("Web address");
    address_->setPlaceholderText("Web address");
    address_->setMinimumHeight(40);
    // textEdited comes only from the person's editing, so the setText() in refresh() doesn't lead
    // back here. The session takes each edit at once, and the hint about an invalid address goes
    // with the first change.
    connect(address_, &QLineEdit::textEdited, this, [this](const QString& text) {
        session_.address = text;
        invalid_ = false;
        refresh();
    });
    connect(address_, &QLineEdit::returnPressed, this, &AgentBrowserView::submitAddress);
    recording_ = new QLabel("● Recording", top);
    recording_->setFont(appCaptionFont());
    auto* done = makeButton("Done", ButtonVariant::primary, true, top);
    connect(done, &QPushButton::clicked, this, &AgentBrowserView::requestClose);
    for (QWidget* w : std::initializer_list<QWidget*>{back_, forward_, stop_, reload_}) toolbar->addWidget(w);
    toolbar->addWidget(address_, 1);
    toolbar->addWidget(recording_);
    toolbar->addWidget(done);
    topColumn->addLayout(toolbar);
    hint_ = new QLabel("Enter a web address, like online.bank.example.", top);
    hint_->setFont(appCaptionFont());
    hint_->setContentsMargins(12, 0, 0, 0);
    topColumn->addWidget(hint_);
    column->addWidget(top);
    auto* line = new QFrame(this);
    line->setFixedHeight(1);
    line->setObjectName("browserAgent.hairline");
    column->addWidget(line);
    // Across the whole window, so that the field keeps its room at the narrowest width.
    column->addWidget(makeFindBar());

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    // refresh() picks the page by index: 0 is the host that receives the browser's window and 1
    // the failure message, so they have to be added in this order.
    page_ = new QStackedWidget(this);
    pageHost_ = new QWidget(page_);
    pageLayout_ = new QVBoxLayout(pageHost_);
    pageLayout_->setContentsMargins(0, 0, 0, 0);
    page_->addWidget(pageHost_);
    auto* failure = new QWidget(page_);
    failure->setObjectName("browserAgent.loadFailure");
    failure->setAutoFillBackground(true);
    auto* failureColumn = new QVBoxLayout(failure);
    failureColumn->addStretch();
    auto* failureTitle = new QLabel("This page didn't load", failure);
    failureTitle->setFont(appFont(16, QFont::DemiBold));
    failureTitle->setAlignment(Qt::AlignCenter);
    failureText_ = new QLabel(failure);
    failureText_->setAlignment(Qt::AlignCenter);
    failureText_->setWordWrap(true);
    auto* retry = makeButton("Try Again", ButtonVariant::outline, true, failure);
    connect(retry, &QPushButton::clicked, this, [this] { session_.reload(); });
    failureColumn->addWidget(failureTitle);
    failureColumn->addWidget(failureText_);
    failureColumn->addWidget(retry, 0, Qt::AlignCenter);
    failureColumn->addStretch();
    page_->addWidget(failure);
    row->addWidget(page_, 1);

    // The panel scrolls in a window too low for its recipe's steps, rather than be cut off or
    // make the window taller than the screen.
    auto* sideScroll = new QScrollArea(this);
    sideScroll->setObjectName("browserAgent.side");
    sideScroll->setFixedWidth(300);
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideScroll->setWidgetResizable(true);
    auto* side = new QWidget(sideScroll);
    sideScroll->viewport()->setAutoFillBackground(false);
    side->setAutoFillBackground(false);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(16, 16, 16, 16);
    sideColumn->setSpacing(12);
    if (agent_) {
        panel_ = new AgentRunPanel(agent_->runner, side);
        sideColumn->addWidget(panel_);
    }
    auto* heading = new QLabel("Steps", side);
    heading->setFont(appFont(16, QFont::DemiBold));
    heading->setAccessibleDescription("heading");
    auto* siteTitle = new QLabel(QString::fromStdString(session.title), side);
    siteTitle->setFont(appCaptionFont());
    auto* headingColumn = new QVBoxLayout;
    headingColumn->setSpacing(4);
    headingColumn->addWidget(heading);
    headingColumn->addWidget(siteTitle);
    sideColumn->addLayout(headingColumn);
    steps_ = new QListWidget(side);
    steps_->setObjectName("browserAgent.steps");
    steps_->setFrameShape(QFrame::NoFrame);
    steps_->setWordWrap(true);
    // Each step is two or three lines; a gap tells one from the next.
    steps_->setSpacing(4);
    // A few steps stay in sight however long the panel above grows.
    steps_->setMinimumHeight(120);
    sideColumn->addWidget(steps_, 1);
    auto* about = new QLabel(explanation, side);
    about->setFont(appCaptionFont());
    about->setWordWrap(true);
    sideColumn->addWidget(about);
    sideScroll->setWidget(side);
    row->addWidget(sideScroll);
    column->addLayout(row, 1);

    // A dot begins a class in a sheet's selector, so the dots in the object names are escaped. %1
    // is the border colour, %2 the background.
    keepThemedSheet(this, [] {
        return QString(
                   "#browserAgent\\.hairline { background: %1; } #browserAgent\\.side { border-left: 1px solid %1; }"
                   " #browserAgent\\.loadFailure { background: %2; }"
                   " #browserAgent\\.findBar { border-bottom: 1px solid %1; }")
            .arg(Theme::border().name(), Theme::background().name());
    });
    QPalette caption = palette();
    caption.setColor(QPalette::WindowText, Theme::destructive());
    hint_->setPalette(caption);
    recording_->setPalette(caption);
    QPalette muted = palette();
    muted.setColor(QPalette::WindowText, Theme::mutedForeground());
    siteTitle->setPalette(muted);
    about->setPalette(muted);
    findCount_->setPalette(muted);

    shownSteps_ = session.steps.size();
    connect(&session_, &AgentSession::changed, this, &AgentBrowserView::refresh);
    if (panel_) connect(&agent_->runner, &AgentRunner::changed, this, &AgentBrowserView::refresh);
    connect(&session_, &AgentSession::announce, this, [this](const QString& text) { announce(this, text); });
    // A new page is searched again for what the bar holds.
    connect(&session_, &AgentSession::stepLogged, this, [this](const TriggerStep& step) {
        if (step.kind == TriggerStep::Kind::navigation && findBar_->isVisible() && !findField_->text().isEmpty())
            find(0);
    });
    // Looks for the browser's window five times a second, about 300 times at most before
    // embedPage() gives up after a minute. The search needs X11, so on other platforms the timer
    // isn't started.
    embedding_.setInterval(200);
    connect(&embedding_, &QTimer::timeout, this, &AgentBrowserView::embedPage);
    if (QGuiApplication::platformName() == "xcb") {
        embeddingFor_.start();
        embedding_.start();
    }
    refresh();
}

AgentBrowserView::~AgentBrowserView() {
    // Nothing the session or the agent tells reaches a view that is going.
    disconnect(&session_, nullptr, this, nullptr);
    if (agent_) disconnect(&agent_->runner, nullptr, this, nullptr);
    // The panel was built on the agent's runner and the agent on the session, so they go in that
    // order: panel, agent, session. A view made without present() owns neither of the last two,
    // and the resets do nothing.
    delete panel_;
    panel_ = nullptr;
    // After a close through closeEvent() this is the second call. It is the first when the view is
    // deleted without being closed, as when its parent goes.
    session_.close();
    ownAgent_.reset();
    ownSession_.reset();
}

// The session may not be null, as it is dereferenced at once. The opener may be; otherwise its
// window becomes the parent, and the view is deleted with it. The window also deletes itself on
// closing, so a caller must not keep the returned pointer beyond that.
AgentBrowserView* AgentBrowserView::present(std::unique_ptr<AgentSession> session, QWidget* opener) {
    auto agent = std::make_unique<SessionAgent>(*session);
    auto* view = new AgentBrowserView(*session, agent.get(), opener ? opener->window() : nullptr);
    // Moving the pointers leaves the objects where they are, so the references taken by the view
    // and the agent still hold.
    view->ownSession_ = std::move(session);
    view->ownAgent_ = std::move(agent);
    // A window, not a dialog: Return belongs to the address field, and only Done ends the session.
    view->setWindowFlag(Qt::Window);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(QString::fromStdString(view->session_.title));
    view->resize(1100, 760);
    view->show();
    return view;
}

void AgentBrowserView::embedPage() {
    // The browser maps its window a while after it starts, longer on a busy computer.
    if (embeddingFor_.hasExpired(60'000)) return embedding_.stop();
    const WId id = browserWindow(session_.browserProcess());
    if (!id) return;
    // Stopped before the window is wrapped, so that no later tick embeds it a second time.
    embedding_.stop();
    QWindow* window = QWindow::fromWinId(id);
    window->setFlags(Qt::FramelessWindowHint);
    // The container takes ownership of the QWindow and sizes it with the layout; PageFit, made
    // last, answers changes that come from outside.
    QWidget* area = QWidget::createWindowContainer(window, pageHost_);
    area->setObjectName("browserAgent.page");
    pageLayout_->addWidget(area);
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        pageFit_ = std::make_unique<PageFit>(x11->display(), id, area);
}

// Runs at each change the session or the runner signals and after the view's own actions, so it
// has to bear repeating: the list grows only by new steps, and an open import sheet isn't opened
// again.
void AgentBrowserView::refresh() {
    back_->setEnabled(session_.canGoBack);
    forward_->setEnabled(session_.canGoForward);
    stop_->setVisible(session_.loading);
    reload_->setVisible(!session_.loading);
    // What the person is typing stays; otherwise the field follows the page.
    if (address_->text() != session_.address && !address_->isModified()) {
        // setText() also clears the field's modified mark, so it goes on following the page until
        // the person types again.
        address_->setText(session_.address);
        invalid_ = false;
    }
    address_->setToolTip(session_.secure ? "Secure page" : QString());
    recording_->setVisible(session_.runner && session_.runner->phase() == Phase::recording);
    hint_->setVisible(invalid_);
    page_->setCurrentIndex(session_.loadError ? 1 : 0);
    if (panel_) panel_->refresh();
    showBankImport();
    failureText_->setText(session_.loadError.value_or(QString()));
    // Without this return, each refresh would scroll the list to its end and announce the last
    // step again.
    if (session_.steps.size() == shownSteps_) return;
    // Starts at the number of rows: with 3 rows and 5 steps, the steps at 3 and 4 are added. This
    // relies on the session only appending to its steps.
    for (std::size_t i = steps_->count(); i < session_.steps.size(); ++i) {
        const TriggerStep& step = session_.steps[i];
        auto* item = new QListWidgetItem(QString::fromStdString(step.result + "\n" + step.detail), steps_);
        item->setData(Qt::UserRole, static_cast<int>(i));
        if (step.kind == TriggerStep::Kind::failed) item->setForeground(Theme::destructive());
    }
    shownSteps_ = session_.steps.size();
    steps_->scrollToBottom();
    announceLastStep();
}

void AgentBrowserView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window can be shown again after it was hidden; opened_ keeps the recipe from being started
    // a second time.
    if (opened_) return;
    opened_ = true;
    startRecipeOnOpen();
}

// Passes on the recipe that fits the runner's site, or nothing. Without an agent the callback runs
// before this returns, otherwise when the library task answers, so callers can't count on either
// order.
void AgentBrowserView::withSiteRecipe(std::function<void(std::optional<AgentRecipe>)> then) {
    if (!agent_) return then(std::nullopt);
    // One context object for each request. As a child it goes with the view; otherwise the answer
    // disposes of it, with deleteLater() so that it isn't destroyed inside its own callback.
    auto* owner = new QObject(this);
    AppTasks::shared().library(
        owner, [](ImportStore& store) { return store.recipes().fetchRecipes(); },
        [this, owner, then = std::move(then)](const Outcome<std::vector<AgentRecipe>>& recipes) {
            owner->deleteLater();
            // A failed read counts as no recipes.
            then(recipes.ok() ? AgentRunner::recipe(agent_->runner.siteHost(), recipes.value()) : std::nullopt);
        });
}

void AgentBrowserView::startRecipeOnOpen() {
    // With no address to load, the person types first. The zero timer moves the focus once the
    // show event has been dealt with.
    if (session_.address.isEmpty())
        QTimer::singleShot(0, this, [this] {
            address_->setFocus();
            address_->selectAll();
        });
    // autoRun alone starts nothing: it also takes an agent, a recipe for the site and permission
    // for every host the recipe names. If one is missing, the window just stays open.
    if (!session_.autoRun || !agent_) return;
    withSiteRecipe([this](std::optional<AgentRecipe> recipe) {
        if (!recipe) return;
        // An unapproved site waits for the person's "Fetch with Recipe", which asks.
        for (const std::string& host : recipe->hosts)
            if (!agent_->runner.allow().allows(host)) return;
        agent_->runner.startReplay(*recipe);
    });
}

// refresh() calls this each time; sheet_ keeps a file whose sheet is open from opening another.
void AgentBrowserView::showBankImport() {
    if (!session_.csv || sheet_) return;
    // A copy, not a reference: the failure path resets session_.csv and still uses the name, and
    // the string_view below reads from these bytes.
    const auto [name, bytes] = *session_.csv;
    BankFile file;
    try {
        file = BankFile::fromBytes(name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception& error) {
        // Cleared before the step is logged, so that a refresh brought on by the log wouldn't read
        // the same file and fail again.
        session_.csv.reset();
        session_.logStep(TriggerStep::Kind::failed, name, userMessage(std::current_exception()).toStdString());
        return;
    }
    // Taken before the file is moved into the sheet. csvImported() needs the text to work out the
    // header row.
    sheetFile_ = std::make_pair(name, file.text);
    sheet_ = BankImportSheet::present(
        std::move(file),
        [this](const QString& summary, std::int64_t account, const BankCSVMapping& mapping) {
            csvImported(summary, account, mapping);
        },
        this);
    // However the sheet closes, the file no longer waits.
    connect(sheet_, &QDialog::finished, this, [this] {
        session_.csv.reset();
        refresh();
    });
}

BankImportSheet* AgentBrowserView::importSheet() const { return qobject_cast<BankImportSheet*>(sheet_.data()); }

// Logs the import, then stores the account and mapping in the site's recipe for later runs. Where
// the site has no recipe none is made, and the choice isn't kept.
void AgentBrowserView::csvImported(const QString& message, std::int64_t account, const BankCSVMapping& mapping) {
    // The file the sheet was made from.
    const auto [name, text] = sheetFile_.value_or(std::pair<std::string, std::string>{});
    session_.logStep(TriggerStep::Kind::download, name, message.toStdString());
    // The account, mapping and text are captured by value, because the recipe can arrive after
    // this method has returned.
    withSiteRecipe([this, account, mapping, text](std::optional<AgentRecipe> recipe) {
        if (!recipe) return;
        recipe->csvImport = AgentRecipe::CSVImport{account, mapping, mapping.headerRowIn(text)};
        auto* owner = new QObject(this);
        // The task carries its own copy of the recipe, as the local one is gone once this callback
        // returns.
        AppTasks::shared().library(
            owner, [saved = *recipe](ImportStore& store) { store.recipes().saveRecipe(saved); },
            [this, owner](const Outcome<Done>& saved) {
                owner->deleteLater();
                // The import is done by now and stays; only remembering it failed, so that is
                // logged as a step of its own.
                if (!saved.ok())
                    session_.logStep(TriggerStep::Kind::failed, "Recipe",
                                     "Not remembered for the next run: " + userMessage(saved.error()).toStdString());
            });
    });
}

// The actions capture the view, so the set must not be used after the view is gone.
PageActionSet AgentBrowserView::pageActions() {
    PageActionSet set;
    set.file = QList<PageAction>{{QString::fromUtf8("Open Location…"),
                                  [this] {
                                      address_->setFocus();
                                      address_->selectAll();
                                  },
                                  CommandKeys::key("file.openLocation"), false},
                                 {"Done", [this] { requestClose(); }, CommandKeys::key("file.done"), false}};
    // Steps multiply, so in and out undo each other: 1 goes to 1.1 and 1.21, and one step out
    // leads back to 1.1.
    QList<PageAction> view{{"Zoom Page In", [this] { setZoom(zoom_ * 1.1); }, CommandKeys::key("view.zoomIn"), false},
                           {"Zoom Page Out", [this] { setZoom(zoom_ / 1.1); }, CommandKeys::key("view.zoomOut"), false},
                           {"Actual Page Size", [this] { setZoom(1); }, CommandKeys::key("view.actualSize"), false}};
    if (agent_) view += AgentRunPanel::pageActions(agent_->runner);
    set.view = view;
    set.find = [this] { showFind(); };
    set.findNext = [this] { findAgain(1); };
    set.findPrevious = [this] { findAgain(-1); };
    return set;
}

void AgentBrowserView::setZoom(double factor) {
    // zoom_ keeps the limited value, so the next step starts from the limit: from 1, the 17th step
    // in would give 5.05 and is held at 5, and one step out then gives 4.55.
    zoom_ = factor == 1 ? 1 : std::clamp(factor, 0.25, 5.0);
    session_.command("Emulation.setPageScaleFactor", {{"pageScaleFactor", zoom_}});
}

// The page is the browser's own, which has no find bar for us to drive: this one searches the
// page's text with a script of the agent's world, above the page.
QWidget* AgentBrowserView::makeFindBar() {
    findBar_ = new QWidget(this);
    findBar_->setObjectName("browserAgent.findBar");
    findBar_->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(findBar_);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(4);
    findField_ = new QLineEdit(findBar_);
    findField_->setObjectName("browserAgent.find");
    findField_->setAccessibleName("Find in page");
    findField_->setPlaceholderText("Find in page");
    findField_->setClearButtonEnabled(true);
    findField_->setMaximumWidth(320);
    findCount_ = new QLabel(findBar_);
    findCount_->setObjectName("browserAgent.findCount");
    findCount_->setFont(appCaptionFont());
    findPrevious_ = navButton("Previous Match", "‹", nullptr, findBar_);
    findNext_ = navButton("Next Match", "›", nullptr, findBar_);
    // The two buttons have no shortcut themselves; the tooltips name the keys of the find
    // commands, which findAgain() serves.
    findPrevious_->setToolTip("Previous Match (" + CommandKeys::text("edit.findPrevious") + ")");
    findNext_->setToolTip("Next Match (" + CommandKeys::text("edit.findNext") + ")");
    auto* close = navButton("Close Find Bar", "✕", nullptr, findBar_);
    close->setObjectName("browserAgent.findClose");
    row->addWidget(findField_, 1);
    row->addWidget(findCount_);
    row->addStretch();
    row->addWidget(findPrevious_);
    row->addWidget(findNext_);
    row->addWidget(close);
    // textChanged, unlike textEdited, also comes from changes made by code, so the count follows
    // the field however its text changes.
    connect(findField_, &QLineEdit::textChanged, this, [this] { find(0); });
    connect(findField_, &QLineEdit::returnPressed, this,
            [this] { find(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier ? -1 : 1); });
    connect(findPrevious_, &QToolButton::clicked, this, [this] { find(-1); });
    connect(findNext_, &QToolButton::clicked, this, [this] { find(1); });
    connect(close, &QToolButton::clicked, this, &AgentBrowserView::closeFind);
    // This Escape works only while the field has the focus; one that reaches the window is taken
    // by keyPressEvent(), which does nothing with it.
    auto* escape = new QAction(findField_);
    escape->setShortcut(Qt::Key_Escape);
    escape->setShortcutContext(Qt::WidgetShortcut);
    connect(escape, &QAction::triggered, this, &AgentBrowserView::closeFind);
    findField_->addAction(escape);
    findPrevious_->setEnabled(false);
    findNext_->setEnabled(false);
    findBar_->hide();
    return findBar_;
}

void AgentBrowserView::showFind() {
    findBar_->show();
    findField_->setFocus();
    findField_->selectAll();
}

// Works with the bar closed too: closeFind() leaves the text in the field, so the bar comes back
// and searches for it again. With an empty field the bar only opens.
void AgentBrowserView::findAgain(int step) {
    if (!findBar_->isVisible()) showFind();
    if (!findField_->text().isEmpty()) find(step);
}

// The step is 1 for the next match, -1 for the one before, and 0 when the text or the page has
// changed.
void AgentBrowserView::find(int step) {
    // Answers may come late: if typing takes the ticket from 7 to 8, the answer to 7 is dropped
    // and can't overwrite the count for the newer text.
    const int ticket = ++findTicket_;
    const QString query = findField_->text();
    findText(session_, query.toStdString(), step, [this, ticket, query](std::optional<PageMatches> matches) {
        if (ticket != findTicket_) return;
        const int count = matches ? matches->count : 0;
        findPrevious_->setEnabled(count > 0);
        findNext_->setEnabled(count > 0);
        // An emptied field isn't a failed search, so the count is cleared and "No matches" is
        // neither shown nor announced.
        if (query.isEmpty()) return findCount_->clear();
        const QString text =
            count == 0 ? QString("No matches") : QString("%1 of %2").arg(matches->current).arg(matches->count);
        // Stepping on from a single match gives "1 of 1" again, which isn't announced twice.
        if (text == findCount_->text()) return;
        findCount_->setText(text);
        announce(this, text);
    });
}

void AgentBrowserView::closeFind() {
    // Makes an answer still under way stale; it would otherwise fill the count and enable the
    // buttons after the bar has closed.
    ++findTicket_;
    findBar_->hide();
    findCount_->clear();
    findPrevious_->setEnabled(false);
    findNext_->setEnabled(false);
    // The marks and the selection go with the bar; the field keeps the last search for Find Next.
    findText(session_, {}, 0, [](std::optional<PageMatches>) {});
    // The layout is empty until embedPage() has added the browser's container.
    if (pageLayout_->count() > 0) pageLayout_->itemAt(0)->widget()->setFocus();
}

// Speaks only failures and downloads; steps of other kinds just appear in the list.
void AgentBrowserView::announceLastStep() {
    if (session_.steps.empty()) return;
    const TriggerStep& step = session_.steps.back();
    QString text;
    if (step.kind == TriggerStep::Kind::failed) text = "Failed. " + QString::fromStdString(step.result);
    if (step.kind == TriggerStep::Kind::download) text = "Downloaded " + QString::fromStdString(step.detail) + ".";
    if (!text.isEmpty()) announce(this, text);
}

void AgentBrowserView::submitAddress() {
    session_.address = address_->text();
    invalid_ = !session_.go();
    // Lets refresh() put the page's address into the field again. A refused address keeps its
    // mark, so what was typed stays there to be corrected.
    if (!invalid_) address_->setModified(false);
    refresh();
    if (invalid_) announce(this, hint_->text());
}

void AgentBrowserView::requestClose() {
    if (busy(session_)) {
        // busy() has made sure that there is a runner. The phase is read before the question
        // opens, and decides which loss it warns of.
        const bool recording = session_.runner->phase() == Phase::recording;
        const bool confirmed =
            recording ? confirmClose("Stop recording and close?",
                                     "The clicks recorded so far aren't saved as a recipe.", "Close Without Saving")
                      : confirmClose("Stop fetching and close?", "The fetch stops where it is.", "Stop and Close");
        if (!confirmed) return;
    }
    done_ = true;
    close();
}

void AgentBrowserView::closeEvent(QCloseEvent* event) {
    // Only "Done" and its confirmation close the window.
    if (!done_) {
        // A close asked for by the window manager comes here first: it is refused, and
        // requestClose() decides, asking if work is under way.
        event->ignore();
        requestClose();
        return;
    }
    // Closed before the signal, so that whoever receives closed() finds the session ended.
    session_.close();
    emit closed();
    event->accept();
}

void AgentBrowserView::keyPressEvent(QKeyEvent* event) {
    // Accepted without doing anything, so that Escape neither closes the window nor passes on to a
    // parent.
    if (event->key() == Qt::Key_Escape) return event->accept();
    if (event->matches(QKeySequence::Find)) {
        showFind();
        return event->accept();
    }
    if (event->matches(QKeySequence::FindNext) || event->matches(QKeySequence::FindPrevious)) {
        findAgain(event->matches(QKeySequence::FindNext) ? 1 : -1);
        return event->accept();
    }
    // The command can have several keys, and each of them counts.
    if (CommandKeys::keys("file.openLocation").contains(QKeySequence(event->keyCombination()))) {
        address_->setFocus();
        address_->selectAll();
        return event->accept();
    }
    QWidget::keyPressEvent(event);
}

} // namespace qor
