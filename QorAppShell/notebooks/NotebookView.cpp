/*
 * Shows either the list of notebooks or one notebook, whose sources, middle and studio panes stand
 * side by side under a header. A user's action goes to the model, or to a setting for the hidden
 * panes and focus mode. The model's signals then run showState, which redraws the page on show,
 * and a change of one of those settings runs showHeader and layOut alone. What is on show follows
 * from the model, listing_, the three settings and rowWidth, the last known width of the panes
 * row. The constructor has to build all the widgets before its first showState, because that call
 * reaches into them.
 */
#include "notebooks/NotebookView.h"

#include "appcore/CommandKeys.h"
#include "appcore/AppSettings.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/RetireWidget.h"
#include "appearance/TextTone.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "controls/ToneLabel.h"
#include "chat/ChatPane.h"
#include "notebooks/NotebookAddSources.h"
#include "notebooks/NotebookList.h"
#include "notebooks/NotebookModel.h"
#include "notebooks/NotebookSheets.h"
#include "notebooks/NotebookSourcesPane.h"
#include "notebooks/PaneHeader.h"
#include "sheets/NameSheet.h"
#include "studio/NotebookStudioPane.h"
#include "studio/StudioItemView.h"

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

namespace {

// The header toggles, the page actions and the settings listener in the constructor share these
// two keys. A switch made in one place therefore reaches the others through the setting, with no
// direct call between them.
const QString sourcesHiddenKey = QStringLiteral("notebookSourcesHidden");
const QString studioHiddenKey = QStringLiteral("notebookStudioHidden");

QLabel* muted(const QString& text, QWidget* parent, int size = 12) {
    auto* label = new QLabel(text, parent);
    label->setFont(appFont(size));
    label->setWordWrap(true);
    keepTextTone(label, Theme::Color::mutedForeground);
    return label;
}

// A side pane's panel fill with its one-pixel border on the edge that faces the middle.
class SidePanel : public QWidget {
public:
    SidePanel(bool borderRight, QWidget* parent) : QWidget(parent), right(borderRight) {}

protected:
    // The fill comes first and the border is painted over it. For a sources panel 260 wide the
    // border is the column at x = 259, and for the studio panel it is at x = 0.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::paneBackground());
        painter.fillRect(right ? QRect(width() - 1, 0, 1, height()) : QRect(0, 0, 1, height()), Theme::border());
    }

private:
    bool right;
};

// The header row's hairline along its bottom edge.
class HeaderRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::border());
    }
};

} // namespace

// These three read the setting at each call and keep no copy, so the header, the actions and the
// layout agree as soon as a setting has changed.
bool NotebookView::sourcesHidden() { return AppSettings::shared().boolValue(sourcesHiddenKey); }
bool NotebookView::studioHidden() { return AppSettings::shared().boolValue(studioHiddenKey); }
bool NotebookView::focused() { return AppSettings::shared().boolValue(SettingKeys::notebookFocus); }

// Divides a row of the given width among the three panes, where 0 means that the pane is hidden.
// With a width of 1000, sources shown and the studio off, the sources take 260 and 740 are left
// for the middle. With focus on, both side panes are 0 whatever their own switches say, and the
// middle is offered all 1000.
NotebookView::Widths NotebookView::widths(int width, bool sourcesOff, bool studioOff, bool focus) {
    Widths shown;
    shown.sources = !sourcesOff && !focus ? NotebookSourcesPane::width : 0;
    // Only the studio depends on the width, so a shrinking window drops the studio while the
    // sources stay until they are switched off.
    shown.studio = !studioOff && !focus && width >= studioFrom ? studioWidth : 0;
    // The middle is never less than middleMinimum, so in a very small row the three widths can add
    // up to more than the row has.
    shown.middle = std::max(middleMinimum, width - shown.sources - shown.studio);
    // Judged by the space really left over, before the minimum is applied. Testing shown.middle
    // instead would hide how little room there is.
    shown.narrow = width - shown.sources - shown.studio < narrowBelow;
    return shown;
}

NotebookView::NotebookView(NotebookModel* m, Hooks h, QWidget* parent)
    : QWidget(parent), model(m), hooks(std::move(h)) {
    setObjectName(QStringLiteral("notebook.page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pages = new QStackedWidget(this);
    outer->addWidget(pages);

    // These callbacks come from rows of the list, while the model works on one open notebook. That
    // is why they open the row's notebook first.
    NotebookList::Actions actions;
    actions.dismiss = [this] { model->dismissProblem(); };
    actions.open = [this](std::int64_t id) {
        model->open(id);
        // The list is left only if the model now holds this very notebook. When opening did not
        // take effect, the page stays where it is.
        if (model->notebook() && model->notebook()->id == id) setListing(false);
    };
    actions.create = [this] { createNotebook(); };
    actions.rename = [this](std::int64_t id) {
        model->open(id);
        // renameNotebook works on whatever notebook the model holds, so without the id test it
        // could offer to rename a different one.
        if (model->notebook() && model->notebook()->id == id) renameNotebook();
    };
    actions.remove = [this](std::int64_t id) {
        model->open(id);
        // The same test matters more here: deleteNotebook takes no id and would otherwise fall on
        // the notebook that was open before.
        if (model->notebook() && model->notebook()->id == id) model->deleteNotebook();
    };
    list_ = new NotebookList(actions, pages);
    pages->addWidget(list_);

    notebookPage = new QWidget(pages);
    auto* column = new QVBoxLayout(notebookPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    row = new QWidget(notebookPage);
    row->setObjectName(QStringLiteral("notebook.panes"));
    // The row has no layout of its own. Its panes are placed by layOut, and this filter is how a
    // resize of the row gets there.
    row->installEventFilter(this);
    column->addWidget(row, 1);
    auto* sourcesPanel = new SidePanel(true, row);
    sourcesPanel->setObjectName(QStringLiteral("notebook.sourcesColumn"));
    auto* sourcesLayout = new QVBoxLayout(sourcesPanel);
    // The right margin of 1 keeps the pane off the column in which SidePanel paints its border.
    // Without it the child would lie over the line.
    sourcesLayout->setContentsMargins(0, 0, 1, 0);
    sources = new NotebookSourcesPane(
        model, [this] { openAddSources(QString()); }, sourcesPanel);
    sources->openDocument = hooks.open;
    sourcesLayout->addWidget(sources);
    middle = new QStackedWidget(row);
    middle->setObjectName(QStringLiteral("notebook.middle"));
    progress = makeProgress();
    middle->addWidget(progress);
    itemHolder = new QWidget(middle);
    itemHolder->setObjectName(QStringLiteral("notebook.itemHolder"));
    auto* item = new QVBoxLayout(itemHolder);
    item->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(itemHolder);
    chatHolder = new QWidget(middle);
    auto* chatLayout = new QVBoxLayout(chatHolder);
    chatLayout->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(chatHolder);
    // A blank page for a notebook with neither a chat nor an item to show. It has to stay the last
    // page added, because showMiddle finds it by count() - 1.
    middle->addWidget(new QWidget(middle));
    studio = makeStudio();
    pages->addWidget(notebookPage);

    // Every one of these signals leads to the same full redraw, so showState must bear being
    // called often and must not rebuild what has not changed.
    for (auto signal : {&NotebookModel::notebooksChanged, &NotebookModel::problemChanged})
        connect(model, signal, this, &NotebookView::showState);
    for (auto signal : {&NotebookModel::notebookChanged, &NotebookModel::jobChanged, &NotebookModel::chatChanged,
                        &NotebookModel::pageChanged, &NotebookModel::itemsChanged, &NotebookModel::mapChatsChanged})
        connect(model, signal, this, &NotebookView::showState);
    connect(model, &NotebookModel::problemChanged, this, [this] {
        // Spoken only while a notebook is open. On the list page, showState hands the problem to
        // the list instead.
        if (model->problem() && !listing_) announce(this, *model->problem());
    });
    connect(model, &NotebookModel::jobEnded, this, [this] {
        // Nothing is announced when the page shows no item or when the job left a problem behind,
        // so a failure isn't reported as ready.
        if (const NotebookItem* shown = model->shownItem(); shown && !model->problem())
            announce(this, QString::fromStdString(shown->title) + QStringLiteral(" is ready"));
    });
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        // These settings change only the widths and the words on the buttons, so the middle pane
        // and the studio list are left alone.
        if (key == sourcesHiddenKey || key == studioHiddenKey || key == SettingKeys::notebookFocus) {
            showHeader();
            layOut();
            emit actionsChanged();
        }
    });
    // A page opened while the notebook works shows that notebook, not the list.
    listing_ = !model->isBusy();
    showState();
}

// Builds the row from left to right and fills in only what stays the same. Names, visibility and
// enabled states are set by showHeader, which needs these members to exist.
QWidget* NotebookView::makeHeader() {
    auto* header = new HeaderRow(notebookPage);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(12);
    back = makeButton(QStringLiteral("Notebooks"), ButtonVariant::ghost, true, header);
    setButtonSymbol(back, QStringLiteral("chevron.left"));
    back->setObjectName(QStringLiteral("notebook.back"));
    connect(back, &QPushButton::clicked, this, &NotebookView::goBack);
    line->addWidget(back);
    line->addWidget(muted(QStringLiteral("/"), header, 14));
    // One line, ending in "…" when the window is too narrow for the name; the name whole in its tooltip.
    title = new ToneLabel(QString(), appFont(14, QFont::DemiBold), Theme::foreground, header);
    title->setObjectName(QStringLiteral("notebook.title"));
    title->setLineLimit(1);
    markAccessibleHeading(title);
    line->addWidget(title, 0, Qt::AlignVCenter);
    actionsMenu = new QToolButton(header);
    actionsMenu->setObjectName(QStringLiteral("notebook.actions"));
    styleButton(actionsMenu, ButtonVariant::ghost, true, true);
    setButtonSymbol(actionsMenu, QStringLiteral("ellipsis"));
    actionsMenu->setPopupMode(QToolButton::InstantPopup);
    actionsMenu->setToolTip(QStringLiteral("Rename or delete this notebook"));
    actionsMenu->setAccessibleName(QStringLiteral("Notebook actions"));
    auto* menu = new QMenu(actionsMenu);
    menu->addAction(QStringLiteral("Rename…"), this, &NotebookView::renameNotebook);
    menu->addAction(QStringLiteral("Delete Notebook…"), this, &NotebookView::confirmDelete);
    actionsMenu->setMenu(menu);
    line->addWidget(actionsMenu);
    // The stretch holds the name and its menu at the left and pushes the problem, its buttons and
    // the two toggles to the right.
    line->addStretch(1);
    problem = new ToneLabel(
        QString(), appFont(14), [] { return Theme::destructiveText(); }, header);
    problem->setObjectName(QStringLiteral("notebook.problem"));
    // The window's sheet colours it in either appearance: a tone alone left its selectable text plain.
    problem->setProperty("role", QStringLiteral("problem"));
    problem->setLineLimit(2);
    problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(problem, 0);
    openModels = makeButton(QStringLiteral("Open AI Models"), ButtonVariant::ghost, true, header);
    openModels->setObjectName(QStringLiteral("notebook.openModels"));
    connect(openModels, &QPushButton::clicked, this, [this] {
        // The hook is optional. showHeader also keeps the button hidden when there is none.
        if (hooks.openModels) hooks.openModels();
    });
    line->addWidget(openModels);
    dismiss = makeButton(QStringLiteral("Dismiss"), ButtonVariant::ghost, true, header);
    dismiss->setObjectName(QStringLiteral("notebook.dismissProblem"));
    connect(dismiss, &QPushButton::clicked, this, [this] { model->dismissProblem(); });
    line->addWidget(dismiss);
    // Makes a toggle whose click does no more than flip the setting. The redraw comes back through
    // the settings listener, so a click and a menu action take the same path.
    const auto toggle = [&](const QString& name, const QString& symbol, const QString& key) {
        auto* button = makeButton(QString(), ButtonVariant::ghost, true, header);
        styleButton(button, ButtonVariant::ghost, true, true);
        setButtonSymbol(button, symbol);
        button->setObjectName(QStringLiteral("notebook.toggle") + name);
        // The key is captured by value, since the handler runs long after this lambda's parameters
        // are gone.
        connect(button, &QPushButton::clicked, this,
                [key] { AppSettings::shared().setValue(key, !AppSettings::shared().boolValue(key)); });
        line->addWidget(button);
        return button;
    };
    sourcesToggle = toggle(QStringLiteral("Sources"), QStringLiteral("sidebar.left"), sourcesHiddenKey);
    studioToggle = toggle(QStringLiteral("Studio"), QStringLiteral("sidebar.right"), studioHiddenKey);
    return header;
}

QWidget* NotebookView::makeProgress() {
    auto* view = new QWidget(middle);
    view->setObjectName(QStringLiteral("notebook.progress"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    workingLine = new QLabel(view);
    workingLine->setObjectName(QStringLiteral("notebook.working"));
    workingLine->setFont(appFont(14, QFont::Medium));
    line->addWidget(workingLine);
    line->addStretch(1);
    auto* stopButton = makeButton(QStringLiteral("Stop"), ButtonVariant::outline, true, view);
    stopButton->setObjectName(QStringLiteral("notebook.stop"));
    // The key's text is looked up under the same name that actions() uses for Stop, so the tooltip
    // and the menu cannot drift apart.
    stopButton->setToolTip(QStringLiteral("Stop and keep nothing (%1 in the View menu)")
                               .arg(CommandKeys::text(QStringLiteral("view.stop"))));
    connect(stopButton, &QPushButton::clicked, this, &NotebookView::stop);
    line->addWidget(stopButton);
    column->addLayout(line);
    firstNote = muted(QStringLiteral("The first one after opening the app loads the models on this computer, so it "
                                     "takes longer."),
                      view);
    column->addWidget(firstNote);
    partialText = new QTextBrowser(view);
    partialText->setObjectName(QStringLiteral("notebook.partial"));
    partialText->setFrameShape(QFrame::NoFrame);
    column->addWidget(partialText, 1);
    column->addStretch(0);
    return view;
}

QWidget* NotebookView::makeStudio() {
    auto* panel = new SidePanel(false, row);
    panel->setObjectName(QStringLiteral("notebook.studio"));
    auto* column = new QVBoxLayout(panel);
    // The left margin of 1 leaves the studio panel's border uncovered, mirroring the sources
    // panel.
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PaneHeader(QStringLiteral("Studio"), panel));
    NotebookStudioPane::Hooks studioHooks;
    // No id means a new chat, where an id opens an existing one.
    studioHooks.newChat = [this] { model->openChat(std::nullopt); };
    studioHooks.newMindMap = [this] { model->makeMindMap(); };
    studioHooks.report = [this] { openReportSheet(); };
    studioHooks.table = [this] { openTableSheet(); };
    // The chat flag decides which kind of id the target carries, so it must be read before the id.
    // A chat target may come without an id, while an item target without one is ignored.
    studioHooks.choose = [this](const NotebookStudioPane::Target& target) {
        if (target.chat) return model->openChat(target.id);
        if (target.id) model->setPage(NotebookPage::item(*target.id));
    };
    // Rename and remove act on an entry that already exists, so the target must carry an id here,
    // unlike in choose.
    studioHooks.rename = [this](const NotebookStudioPane::Target& target, const QString& name) {
        if (!target.chat) return model->renameItem(*target.id, name);
        if (model->chat()) model->chat()->renameChat(*target.id, name);
    };
    studioHooks.remove = [this](const NotebookStudioPane::Target& target) {
        if (target.chat) return model->deleteChat(*target.id);
        model->deleteItem(*target.id);
    };
    studioPane = new NotebookStudioPane(std::move(studioHooks), panel);
    column->addWidget(studioPane, 1);
    return panel;
}

void NotebookView::showStudio() {
    // The list follows the chats as they are saved, renamed and deleted, and the buttons follow a
    // question pending in any of the notebook's chats.
    std::vector<ChatModel*> chats;
    // Collects the notebook's own chat, if there is one, and each chat that belongs to a mind map,
    // so that all of them are watched.
    if (model->chat()) chats.push_back(model->chat());
    for (const auto& [item, chat] : model->mapChats()) chats.push_back(chat);
    for (ChatModel* chat : chats) {
        // This method runs at every redraw. UniqueConnection keeps one connection for each chat
        // and signal; without it, after three redraws a single change would call showStudio three
        // times. It works because the slot is a member function and not a lambda.
        connect(chat, &ChatModel::chatsChanged, this, &NotebookView::showStudio, Qt::UniqueConnection);
        connect(chat, &ChatModel::conversationChanged, this, &NotebookView::showStudio, Qt::UniqueConnection);
    }
    const std::vector<ChatSummary> none;
    const NotebookPage& page = model->page();
    // Without a chat the empty list takes its place, so the items are still listed. The pair that
    // follows tells the pane which entry is the current one, by its kind and id.
    studioPane->show(NotebookStudioPane::entries(model->chat() ? model->chat()->chats() : none, model->items()),
                     {page.kind == NotebookPage::Kind::chat, page.id}, model->isBusy());
}

// Opens the sheet in one of two ways. An empty question gives a plain search that starts from the
// documents checked elsewhere, and a question starts a search for more sources on it. The returned
// sheet deletes itself on closing, so the pointer must not be kept beyond that.
NotebookAddSources* NotebookView::openAddSources(const QString& question) {
    NotebookAddSources::Given given;
    given.store = model->store();
    // The search is handed over only if the model has an asker, calling it yields one, and that
    // one can search. If any step fails, given.search stays as it was.
    if (const std::optional<Asker> asker = model->asker() ? model->asker()() : std::nullopt; asker && asker->search)
        given.search = *asker->search;
    // Has to be filled before the checked documents are looked at, since they are compared with it
    // below.
    for (const NotebookSource& source : model->sources()) given.present.insert(source.id);
    given.query = question;
    given.open = hooks.open;
    given.findingMore = !question.isEmpty();
    if (question.isEmpty() && hooks.checkedDocuments)
        for (std::int64_t id : hooks.checkedDocuments())
            if (!given.present.contains(id)) given.fromDocuments.insert(id);
    given.add = [this](const std::vector<std::int64_t>& ids) {
        model->addDocuments(ids);
        // Added documents lose their check marks, so the next opening of the sheet doesn't start
        // from them again.
        if (hooks.uncheckDocuments) hooks.uncheckDocuments({ids.begin(), ids.end()});
    };
    auto* sheet = new NotebookAddSources(std::move(given), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

void NotebookView::openReportSheet() {
    auto* sheet = new ReportSheet([this](NotebookStudio::ReportFormat format,
                                         const QString& instructions) { model->makeReport(format, instructions); },
                                  window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void NotebookView::openTableSheet() {
    auto* sheet = new TableSheet([this](const QString& description) { model->makeTable(description); }, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

// Describes the commands that fit the present page and changes nothing itself. The commands run
// later and do change the page, which is why the const is cast away for them. actionsChanged tells
// listeners to ask again.
PageActionSet NotebookView::actions() const {
    PageActionSet set;
    // The same test as in showState, so the commands match the page on show. A model without a
    // notebook counts as the list, even when listing_ is false.
    if (listing_ || !model->notebook()) {
        set.newAction =
            PageAction{QStringLiteral("New Notebook"),
                       [view = const_cast<NotebookView*>(this)] { view->createNotebook(); }, std::nullopt, false};
        set.find = [field = list_->searchField()] { field->setFocus(); };
        return set;
    }
    auto* view = const_cast<NotebookView*>(this);
    // There is no way back while the notebook is busy, in step with the disabled back button in
    // the header.
    if (!model->isBusy())
        set.back = PageAction{QStringLiteral("Back"), [view] { view->goBack(); }, std::nullopt, false};
    QList<PageAction> items;
    if (model->working())
        items << PageAction{QStringLiteral("Stop"), [view] { view->stop(); },
                            CommandKeys::key(QStringLiteral("view.stop")), false};
    const bool focus = focused();
    const auto flip = [](const QString& key) {
        // The value is read when the command runs, not when the set is made, so an older set still
        // flips the present value.
        return [key] { AppSettings::shared().setValue(key, !AppSettings::shared().boolValue(key)); };
    };
    // Focus mode is offered for items only. Leaving it carries no shortcut here, while entering it
    // does.
    if (model->page().kind == NotebookPage::Kind::item)
        items << (focus ? PageAction{QStringLiteral("Exit Focus Mode"), flip(SettingKeys::notebookFocus), std::nullopt,
                                     false}
                        : PageAction{QStringLiteral("Enter Focus Mode"), flip(SettingKeys::notebookFocus),
                                     CommandKeys::key(QStringLiteral("view.focusMode")), false});
    // In focus mode widths() hides both side panes anyway, so these commands would have no visible
    // effect.
    if (!focus) {
        items << PageAction{sourcesHidden() ? QStringLiteral("Show Sources") : QStringLiteral("Hide Sources"),
                            flip(sourcesHiddenKey), std::nullopt, false};
        items << PageAction{studioHidden() ? QStringLiteral("Show Studio") : QStringLiteral("Hide Studio"),
                            flip(studioHiddenKey), std::nullopt, false};
    }
    set.view = items;
    return set;
}

void NotebookView::setListing(bool on) {
    // A call that changes nothing ends here, so it neither redraws nor switches focus mode off.
    if (listing_ == on) return;
    // Set before the setting is written, because that write can make listeners ask for actions(),
    // which reads listing_.
    listing_ = on;
    AppSettings::shared().setValue(SettingKeys::notebookFocus, false);
    showState();
}

void NotebookView::goBack() {
    // The problem goes first, since showState would otherwise pass it on to the list.
    model->dismissProblem();
    setListing(true);
}

void NotebookView::stop() { model->stopStudioJob(); }

void NotebookView::createNotebook() {
    auto* sheet = new NameSheet(
        QStringLiteral("New Notebook"), QStringLiteral("Create"),
        [this](const QString& name) {
            model->createNotebook(name);
            // The new notebook opens once the store has it.
            QObject* waiter = new QObject(this);
            // The waiter is the connection's context object, so deleting it ends the connection
            // and the handler serves one change only. Otherwise every later change of notebook
            // would also switch pages.
            connect(model, &NotebookModel::notebookChanged, waiter, [this, waiter] {
                waiter->deleteLater();
                // With a notebook in the model this leaves the list, and with none it stays there.
                setListing(!model->notebook());
            });
        },
        window());
    sheet->setObjectName(QStringLiteral("notebook.nameSheet"));
    sheet->field()->setPlaceholderText(QStringLiteral("Taxes 2025"));
    sheet->field()->setObjectName(QStringLiteral("notebook.name"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void NotebookView::renameNotebook() {
    // The name is read from the notebook further down, so there must be one.
    if (!model->notebook()) return;
    auto* sheet = new NameSheet(
        QStringLiteral("Rename Notebook"), QStringLiteral("Rename"),
        [this](const QString& name) { model->renameNotebook(name); }, window());
    sheet->setObjectName(QStringLiteral("notebook.nameSheet"));
    sheet->field()->setText(QString::fromStdString(model->notebook()->name));
    sheet->field()->setPlaceholderText(QStringLiteral("Taxes 2025"));
    sheet->field()->setObjectName(QStringLiteral("notebook.name"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void NotebookView::confirmDelete() {
    // The menu button is disabled while the notebook is busy, and this guard holds the same rule
    // for any other caller.
    if (!model->notebook() || model->isBusy()) return;
    const Notebook shown = *model->notebook();
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete Notebook?"),
                                QStringLiteral("Delete Notebook?"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("notebook.deleteAlert"));
    box->setInformativeText(NotebookList::deleteMessage(shown));
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* confirm = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Any other button, Cancel included, falls through without effect. open() doesn't wait, so the
    // answer arrives here after confirmDelete has returned.
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* button) {
        if (button != confirm) return;
        model->deleteNotebook();
        setListing(true);
    });
    box->open();
}

// Brings only the page on show up to date. The hidden one may be behind, which is harmless as long
// as each switch of page passes through here. layOut comes last, so that a view just made by
// showMiddle gets its size and narrow state.
void NotebookView::showState() {
    emit actionsChanged();
    const bool showList = listing_ || !model->notebook();
    if (showList) list_->show(model->notebooks(), model->problem());
    pages->setCurrentWidget(showList ? static_cast<QWidget*>(list_) : notebookPage);
    if (showList) return;
    showHeader();
    showMiddle();
    showStudio();
    layOut();
}

void NotebookView::showHeader() {
    const bool busy = model->isBusy();
    back->setEnabled(!busy);
    back->setToolTip(busy ? QStringLiteral("Available when the notebook finishes working")
                          : QStringLiteral("All notebooks"));
    actionsMenu->setEnabled(!busy);
    // The settings listener can call this while the list is showing and no notebook is open, hence
    // the empty name.
    const QString name = QString::fromStdString(model->notebook() ? model->notebook()->name : "");
    title->setFullText(QStringLiteral("📓  ") + name);
    // The accessible name leaves out the emoji, so a screen reader speaks the notebook's name
    // alone.
    title->setAccessibleName(name);
    problem->setVisible(model->problem().has_value());
    problem->setFullText(model->problem().value_or(QString()));
    // Shown only when there is a problem, models would cure it, and there is a hook for the click
    // to call.
    openModels->setVisible(model->problem() && model->needsModels() && hooks.openModels);
    dismiss->setVisible(model->problem().has_value());
    const bool focus = focused();
    sourcesToggle->setEnabled(!focus);
    const QString sourcesWord = sourcesHidden() ? QStringLiteral("Show Sources") : QStringLiteral("Hide Sources");
    sourcesToggle->setToolTip(sourcesWord);
    sourcesToggle->setAccessibleName(sourcesWord);
    // The same threshold as in widths(), applied to the remembered row width. The toggle is thus
    // enabled only where pressing it can show the studio.
    const bool wide = rowWidth >= studioFrom;
    studioToggle->setEnabled(!focus && wide);
    const QString studioWord = studioHidden() ? QStringLiteral("Show Studio") : QStringLiteral("Hide Studio");
    studioToggle->setToolTip(wide ? studioWord : QStringLiteral("Studio needs a wider window"));
    studioToggle->setAccessibleName(studioWord);
}

// Picks the middle page in a fixed order: running work, then the shown item, then the chat, then
// the blank page.
void NotebookView::showMiddle() {
    if (model->working()) {
        workingLine->setText(*model->working());
        // The note about loading models gives way as soon as the first partial text arrives.
        firstNote->setVisible(model->partial().isEmpty());
        partialText->setVisible(!model->partial().isEmpty());
        partialText->setMarkdown(model->partial());
        middle->setCurrentWidget(progress);
        // Leaving here keeps itemView alive under the progress page, so the same item returns with
        // its state once the work ends.
        return;
    }
    if (const NotebookItem* item = model->shownItem()) return showItem(*item);
    // Leaving an item for the chat gives up its view, so opening it again starts afresh. The
    // member is already null when retireWidget is called.
    retireWidget(std::exchange(itemView, nullptr));
    if (!model->chat()) return middle->setCurrentIndex(middle->count() - 1);
    // The pane remembers in a property which chat model it was made for. It is kept, with whatever
    // is typed in it, until the model hands out a different chat; the stored pointer is only
    // compared here, never followed.
    if (!chatPane || chatPane->property("model").value<QObject*>() != model->chat()) {
        retireWidget(chatPane);
        auto* empty = new QWidget;
        auto* column = new QVBoxLayout(empty);
        column->setContentsMargins(24, 48, 24, 24);
        auto* heading = new QLabel(QStringLiteral("Ask about this notebook's sources"), empty);
        heading->setFont(appFont(16, QFont::Medium));
        heading->setAlignment(Qt::AlignHCenter);
        column->addWidget(heading);
        auto* detail = muted(QStringLiteral("Answers come only from the sources that are turned on. Save an answer as "
                                            "a note to keep it here."),
                             empty, 14);
        detail->setAlignment(Qt::AlignHCenter);
        column->addWidget(detail);
        column->addStretch(1);
        // The last two places are left empty and filled by name just below.
        ChatPane::Actions chatActions{hooks.open, hooks.openModels, {}, {}};
        chatActions.bookmark = [this](const ChatTurn& turn) { model->saveNote(turn); };
        chatActions.findSources = [this](const ChatTurn& turn) {
            // The question of the answered turn becomes the search, which opens the sheet in its
            // finding-more form.
            openAddSources(QString::fromStdString(turn.question));
        };
        chatPane = new ChatPane(model->chat(), chatActions, empty, chatHolder);
        chatPane->setProperty("model", QVariant::fromValue<QObject*>(model->chat()));
        chatHolder->layout()->addWidget(chatPane);
    }
    middle->setCurrentWidget(chatHolder);
}

// A new view for each item shown, so that its transient state starts afresh; the same item shown
// again keeps its view.
void NotebookView::showItem(const NotebookItem& item) {
    // An item without a chat of its own gives null, which counts as a value in the comparison
    // below: a chat that appears later leads to a new view.
    const auto held = model->mapChats().find(item.id);
    ChatModel* mapChat = held == model->mapChats().end() ? nullptr : held->second;
    if (!itemView || itemView->item() != item || itemView->property("mapChat").value<QObject*>() != mapChat) {
        delete itemView;
        StudioItemView::Actions actions;
        actions.open = hooks.open;
        actions.openModels = hooks.openModels;
        actions.bookmark = [this](const ChatTurn& turn) { model->saveNote(turn); };
        actions.discuss = [this](const QString& text, const std::optional<QString>& parent) {
            model->discussMapNode(text, parent);
        };
        // Rebuilding the view when the notebook gets busy would drop its open branches: the make-again
        // action asks at the time instead.
        actions.remake = [this, item] {
            if (!model->isBusy()) model->makeAgain(item);
        };
        itemView = new StudioItemView(item, mapChat, std::move(actions), itemHolder);
        itemView->setProperty("mapChat", QVariant::fromValue<QObject*>(mapChat));
        itemHolder->layout()->addWidget(itemView);
        itemView->setNarrow(shownWidths().narrow);
    }
    middle->setCurrentWidget(itemHolder);
}

// Places the panes by hand from left to right. With the sources at 260 and the studio hidden in a
// row of 1000, the middle starts at x = 260 and is 740 wide, unless middleMinimum is larger.
void NotebookView::layOut() {
    const Widths shown = shownWidths();
    // The panel around the pane is what gets shown and sized, since it paints the background and
    // the border.
    QWidget* sourcesPanel = sources->parentWidget();
    sourcesPanel->setVisible(shown.sources > 0);
    studio->setVisible(shown.studio > 0);
    const int height = row->height();
    int x = 0;
    if (shown.sources > 0) {
        sourcesPanel->setGeometry(0, 0, shown.sources, height);
        x = shown.sources;
    }
    const int middleWidth = std::max(middleMinimum, row->width() - shown.sources - shown.studio);
    middle->setGeometry(x, 0, middleWidth, height);
    middle->setProperty("narrowNotebook", shown.narrow);
    if (itemView) itemView->setNarrow(shown.narrow);
    // The studio follows the middle's actual width, not the row's right edge, so the two never
    // overlap even when the middle is held at its minimum.
    if (shown.studio > 0) studio->setGeometry(x + middleWidth, 0, shown.studio, height);
}

// The panes row's every new width reaches the layout and the studio toggle.
bool NotebookView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == row && event->type() == QEvent::Resize) {
        // The header depends on the width alone, so a change of height skips it, but the panes
        // still need layOut to follow the new height. rowWidth is stored first because showHeader
        // reads it.
        if (row->width() != rowWidth) {
            rowWidth = row->width();
            showHeader();
        }
        layOut();
    }
    // The event is only observed. Passing it to the base class lets the row handle its own resize
    // as well.
    return QWidget::eventFilter(watched, event);
}

void NotebookView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus mode is switched off both on showing and on hiding, so it lasts no longer than one
    // stay on the page.
    AppSettings::shared().setValue(SettingKeys::notebookFocus, false);
    // A row that has no width yet must not wipe out the last known one, which decides whether the
    // studio toggle is enabled.
    rowWidth = row->width() > 0 ? row->width() : rowWidth;
    // Documents may have been added to a notebook, or removed, from the other pages' menus.
    model->reload();
    // Draws from what the model holds now. Anything that the reload brings in later arrives
    // through the model's signals.
    showState();
}

void NotebookView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    AppSettings::shared().setValue(SettingKeys::notebookFocus, false);
}

} // namespace qor

#include "moc_NotebookView.cpp"
