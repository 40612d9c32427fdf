/*
 * Builds a document's page and keeps it in step with its model. Signals from the model, the
 * actions and the pause setting all end in refresh(), which picks the loading, failed or document
 * view, rebuilds the strips and the visible tab when a detail is there, and then publishes the
 * page's menu commands. The strips and the text are rebuilt only when remembered values differ, so
 * frequent signals cost little. Commands are published only while the page is visible: showing it
 * publishes them and hiding it withdraws them.
 */
#include "documentpage/DocumentPageView.h"

#include "appcore/CommandKeys.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appearance/AppStyle.h"
#include "appearance/RetireWidget.h"
#include "controls/Banner.h"
#include "controls/CopyBanner.h"
#include "feedback/FeedbackBundle.h"
#include "feedback/FeedbackSheet.h"
#include "infopane/DocumentInfoView.h"
#include "documentpage/DocumentPageActions.h"
#include "documentpage/DocumentPrint.h"
#include "documentpage/DocumentText.h"
#include "documentpage/DocumentToolbar.h"
#include "states/Empty.h"
#include "states/EmptyState.h"
#include "controls/Hairline.h"
#include "library/ImportQueueModel.h"
#include "library/LibraryReading.h"
#include "appcore/NavSwitch.h"
#include "documentpage/PdfDocumentView.h"
#include "documentpage/PdfPane.h"
#include "appearance/QorButtonStyle.h"
#include "controls/SectionPicker.h"
#include "states/Spinner.h"
#include "states/StatusStrip.h"
#include "theme/Theme.h"

#include <store/ImportStore.h>
#include <base/PlainError.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {
namespace {

// An upper bound, not a fixed width: centred() sets it as the content's maximum, so a narrower
// window still shrinks the text.
constexpr int textWidth = 680;

QString text(const std::string& s) { return QString::fromStdString(s); }

// A small spinner beside "Loading document…", centred over the muted fill.
QWidget* loadingView(QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("document.loading"));
    auto* row = new QHBoxLayout(view);
    row->setSpacing(8);
    row->addStretch(1);
    auto* spinner = new Spinner(16, view);
    spinner->setAccessibleName(QString());
    row->addWidget(spinner);
    auto* label = new QLabel(QStringLiteral("Loading document\u2026"), view);
    label->setObjectName(QStringLiteral("muted"));
    label->setFont(appBodyFont());
    row->addWidget(label);
    row->addStretch(1);
    return view;
}

// Returns the area without a widget; showText() and infoView() set one later. Because the area is
// resizable, that widget is stretched to the viewport, which centred() needs to have spare width
// to share out.
QScrollArea* scroller(const char* name, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setObjectName(QString::fromLatin1(name));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

// The info pane never scrolls sideways: its tab asks for the pane's least width and a scroll bar,
// again whenever the pane's layout changes, so a narrow window gives the list less room instead.
class WholeWidth : public QObject {
public:
    // The content becomes the parent, so the filter is deleted with the widget it watches and
    // nobody has to hold it. The first fit() is made here because the width must be right before a
    // layout request arrives.
    WholeWidth(QScrollArea* area, QWidget* content) : QObject(content), area(area) {
        content->installEventFilter(this);
        fit(content);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter is installed on the content alone, so watched is that widget and the cast
        // holds. The event is passed on in either case, because the content still has to lay
        // itself out.
        if (event->type() == QEvent::LayoutRequest) fit(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void fit(QWidget* content) {
        // The bar's width is counted even while no bar shows, so its appearance doesn't cut into
        // the content. With a least width of 400 and a bar of 15, the area asks for 415.
        area->setMinimumWidth(content->minimumSizeHint().width() + area->verticalScrollBar()->sizeHint().width());
    }
    QScrollArea* area;
};

// Puts content at most textWidth wide, padded, and centred in the full width.
QWidget* centred(QWidget* content) {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(32, 48, 32, 48);
    row->addStretch(1);
    content->setMaximumWidth(textWidth);
    content->setParent(holder);
    // The factor of 100 against 1 on each side gives the content nearly all the width until it
    // meets its maximum; only then do the sides grow. In a holder 1000 wide, 936 remain inside the
    // margins, the content takes 680 and the sides share the other 256.
    row->addWidget(content, 100);
    row->addStretch(1);
    return holder;
}

} // namespace

void DocumentPageView::reportBadReading() {
    FeedbackSheet::Inputs inputs;
    inputs.tasks = &AppTasks::shared();
    inputs.subject = QStringLiteral("Bad reading");
    // Without a loaded detail the form is still presented, just with no document line.
    if (page->detail()) inputs.document = FeedbackBundle::documentLine(page->detail()->row);
    FeedbackSheet::present(reporting, std::move(inputs), this);
}

FeedbackSheet* DocumentPageView::reportSheet() const { return reporting; }

// The switch covers each Tab value; the empty title after it is reached only by a number cast to
// Tab that names none of them.
QString DocumentPageView::tabTitle(Tab tab) {
    switch (tab) {
    case Tab::pdf:
        return QStringLiteral("PDF");
    case Tab::markdown:
        return QStringLiteral("Text");
    case Tab::info:
        return QStringLiteral("Info");
    }
    return {};
}

// Members are initialised in the order the class declares them: page, act, then options. The
// actions need the page, and they read o.custodyKey before o is moved into options, so moving
// options above act in the class would hand them a moved-from key.
DocumentPageView::DocumentPageView(DocumentPageModel::Owner owner, Options o, QWidget* parent)
    : QWidget(parent), page(new DocumentPageModel(std::move(owner), this)),
      act(new DocumentPageActions(page, this, o.custodyKey)), options(std::move(o)) {
    setObjectName(QStringLiteral("document.page"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    DocumentToolbar::Hooks hooks;
    // The hook stays empty in a window of its own, or when either callback is missing. Inside it
    // the id is asked for at the click, so it follows setDocument(); for id 42 the switch is begun
    // as "doc:42" before the window is opened.
    if (!options.own && options.toList && options.openInNewWindow)
        hooks.openInNewWindow = [this] {
            NavSwitch::begin("doc:" + std::to_string(page->id()), "window");
            options.openInNewWindow(page->id());
        };
    hooks.report = [this] { reportBadReading(); };
    bar = new DocumentToolbar(page, act, hooks, this);

    // Holds the loading, cannotOpen and shown pages. refresh() selects them by pointer, so their
    // order here doesn't matter, unlike the order in content and pdfTab.
    body = new QStackedWidget(this);
    loading = loadingView(body);
    cannotOpen = new QWidget(body);
    cannotOpen->setObjectName(QStringLiteral("document.cannotOpen"));
    auto* failed = new QVBoxLayout(cannotOpen);
    failed->addStretch(1);
    auto* empty = new Empty(
        QStringLiteral("exclamationmark.triangle"), QStringLiteral("This document can't be opened"), std::nullopt,
        [] { return Theme::destructive(); }, cannotOpen);
    failed->addWidget(empty, 0, Qt::AlignHCenter);
    problem = new QLabel(cannotOpen);
    problem->setObjectName(QStringLiteral("document.problem"));
    problem->setWordWrap(true);
    problem->setAlignment(Qt::AlignHCenter);
    failed->addWidget(problem, 0, Qt::AlignHCenter);
    auto* retry = makeButton(QStringLiteral("Try Again"), ButtonVariant::outline, false, cannotOpen);
    retry->setObjectName(QStringLiteral("document.tryAgain"));
    connect(retry, &QPushButton::clicked, page, &DocumentPageModel::reload);
    failed->addWidget(retry, 0, Qt::AlignHCenter);
    failed->addStretch(1);

    shown = new QWidget(body);
    auto* column = new QVBoxLayout(shown);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Made without a parent and adopted by column just below. It stays empty, and takes no room,
    // until refreshStrips() fills it.
    strips = new QVBoxLayout;
    strips->setSpacing(0);
    column->addLayout(strips);
    // The titles stand in the order of the Tab values, because the picker's index is cast straight
    // to a Tab and back.
    tabs = new SectionPicker(QStringLiteral("Document views"),
                             {tabTitle(Tab::pdf), tabTitle(Tab::markdown), tabTitle(Tab::info)}, 0, shown);
    tabs->setObjectName(QStringLiteral("document.tab"));
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(12, 8, 12, 8);
    tabRow->setSpacing(12);
    tabRow->addWidget(tabs);
    tabRow->addStretch(1);
    column->addLayout(tabRow);
    column->addWidget(makeHairline(shown));
    content = new QStackedWidget(shown);
    pdfTab = new QStackedWidget(content);
    // Must stay the first page: refreshTabs() returns to it by index 0 while there are no PDF
    // bytes.
    pdfTab->addWidget(loadingView(pdfTab));
    pane = new PdfPane(&page->pdfController(), pdfTab);
    pdfTab->addWidget(pane);
    // The text and the fields are built when their tab is first shown: most openings never show them.
    textTab = scroller("document.textTab", content);
    infoTab = scroller("document.infoTab", content);
    // The pages are added in Tab order, pdf 0, markdown 1, info 2, since setTab() uses the value
    // as the index. A new tab needs the same place in the enum, the picker's titles and this
    // stack.
    content->addWidget(pdfTab);
    content->addWidget(textTab);
    content->addWidget(infoTab);
    column->addWidget(content, 1);
    connect(tabs, &SectionPicker::selectionChanged, this, [this](int index) { setTab(static_cast<Tab>(index)); });

    body->addWidget(loading);
    body->addWidget(cannotOpen);
    body->addWidget(shown);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(bar);
    whole->addWidget(makeHairline(this));
    whole->addWidget(body, 1);

    // Works only while the keyboard focus is on this page or inside it, so the key does nothing
    // here when another part of the window has the focus.
    auto* remove = new QShortcut(CommandKeys::key(QStringLiteral("document.delete")), this, nullptr, nullptr,
                                 Qt::WidgetWithChildrenShortcut);
    connect(remove, &QShortcut::activated, this, [this] {
        // Does nothing while text is being edited. Otherwise it follows the toolbar button's
        // enabled state, so the key can't ask for a deletion that the button refuses.
        if (!page->isEditingText() && bar->deleteButton()->isEnabled()) act->confirmDelete();
    });
    connect(page, &DocumentPageModel::changed, this, &DocumentPageView::refresh);
    // The pane and its fields follow the page, zoom and find themselves; only where the keyboard
    // is changes what the menus may do.
    connect(&page->pdfController(), &PdfController::changed, this, [this] {
        if (std::exchange(editingShown, page->isEditingText()) != editingShown) publish();
    });
    connect(act, &DocumentPageActions::changed, this, &DocumentPageView::refresh);
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        // The pause decides between the paused and the waiting banner, so it is the one setting
        // that matters here.
        if (key == QStringLiteral("importPaused")) refresh();
    });
    // The queue's reading list says when a waiting document is taken to be read.
    if (auto* queue = ImportQueueModel::current())
        connect(queue, &ImportQueueModel::countsChanged, this, [this] {
            // refreshStrips() reads the detail without checking it, so counts that change before
            // one has loaded are passed over.
            if (page->detail()) refreshStrips();
        });
    // Shows whatever state the model already has, as no signal need follow. The page isn't visible
    // yet, so the publish() inside returns at once and showEvent() does it later.
    refresh();
}

// Needs a loaded detail; callers check for one first.
bool DocumentPageView::beingRead() const {
    const auto& row = page->detail()->row;
    if (row.status == ImportStatus::reading) return true;
    const auto* queue = ImportQueueModel::current();
    // Only a queued row is looked up in the queue's list. If the detail of document 7 still says
    // queued but the list holds 7, the answer is true; a saved or failed row gives false whatever
    // the list holds.
    if (!queue || row.status != ImportStatus::queued) return false;
    const auto& reading = queue->reading();
    return std::any_of(reading.begin(), reading.end(),
                       [&](const ReadingProgress& progress) { return progress.id == row.id; });
}

void DocumentPageView::setTab(Tab tab) {
    // Also ends the round trip with the picker: shownTab is set before setSelected(), so a
    // selection signal raised by that call comes back here and stops.
    if (tab == shownTab) return;
    shownTab = tab;
    tabs->setSelected(static_cast<int>(tab));
    content->setCurrentIndex(static_cast<int>(tab));
    // Takes the keyboard from whatever field had it, so that Escape and the page's shortcut act on
    // the page after a switch.
    setFocus(Qt::OtherFocusReason);
    emit tabChanged(tab);
    // Fills the newly shown tab through refreshTabs() and publishes again, since printing, zoom
    // and find depend on the tab.
    refresh();
}

void DocumentPageView::refresh() {
    bar->refresh();
    const auto& detail = page->detail();
    // The failure view needs a problem and no detail. A problem that comes while a detail is held
    // leaves the document on screen, and with neither of them the page is loading.
    if (!detail && page->problem()) {
        problem->setText(*page->problem());
        body->setCurrentWidget(cannotOpen);
    } else {
        body->setCurrentWidget(detail ? shown : loading);
    }
    // Only a page that fills its window names it; an embedded one would overwrite the title of a
    // window it shares.
    if (options.own) window()->setWindowTitle(page->title());
    if (detail) {
        refreshStrips();
        refreshTabs();
    }
    // Runs without a detail too, so that commands of a document no longer loaded are replaced by
    // the fewer that still apply.
    publish();
}

void DocumentPageView::refreshStrips() {
    const auto& row = page->detail()->row;
    const bool paused = LibraryReading::paused();
    // Joins the values that decide which strips stand into one text to compare. When reading is
    // paused the fifth field goes from 0 to 1, the text differs and the strips are rebuilt.
    // beingRead() has a field of its own because it can change while the row's status stays
    // queued.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(act->exporting())
                            .arg(act->savedCopy().value_or(QString()))
                            .arg(row.duplicateOf.value_or(0))
                            .arg(static_cast<int>(row.status))
                            .arg(paused)
                            .arg(text(page->detail()->error.value_or("")))
                            .arg(rawValue(page->detail()->errorCode))
                            .arg(beingRead());
    // Leaving early keeps the standing widgets, so a button isn't replaced under the pointer each
    // time the queue's counts change.
    if (key == stripsKey) return;
    stripsKey = key;
    retireLayoutItems(strips);
    // A running export takes the place of the last saved copy's strip; the two are never shown
    // together. The duplicate strip and the banner below don't depend on either.
    if (act->exporting()) {
        auto* strip = new StatusStrip(Theme::Color::accent, std::nullopt, this);
        strip->setObjectName(QStringLiteral("document.exporting"));
        strip->row()->addWidget(new Spinner(14, strip));
        strip->row()->addWidget(new QLabel(QStringLiteral("Exporting\u2026"), strip), 1);
        auto* cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::ghost, true, strip);
        cancel->setObjectName(QStringLiteral("export.cancel"));
        connect(cancel, &QPushButton::clicked, act, &DocumentPageActions::cancelExport);
        strip->row()->addWidget(cancel);
        strips->addWidget(strip);
    } else if (act->savedCopy()) {
        strips->addWidget(new SavedCopyStrip(
            *act->savedCopy(), [this] { act->dismissSavedCopy(); }, this));
    }
    if (row.duplicateOf) {
        const auto& d = *page->detail();
        auto* copy = new CopyBanner(
            row.id, d.duplicateName ? std::optional(text(*d.duplicateName)) : std::nullopt,
            row.duplicateReason ? std::optional(text(*row.duplicateReason)) : std::nullopt, [this] { act->keepBoth(); },
            [this] { act->confirmDeleteCopy(); }, this);
        strips->addWidget(copy);
    }
    // Always assigned, also with null, because the widget it pointed to was retired above and
    // readingBanner() hands this pointer out.
    banner = makeBanner();
    if (banner) strips->addWidget(banner);
}

// Needs a loaded detail. Returns null for a saved document and otherwise a new banner, which the
// caller puts in the layout.
QWidget* DocumentPageView::makeBanner() {
    const auto& detail = *page->detail();
    const ImportStatus status = detail.row.status;
    if (status == ImportStatus::saved) return nullptr;
    if (status == ImportStatus::failed) {
        // A file that fails the same way on every reading is offered nothing that would repeat it.
        QList<QWidget*> actions;
        if (page->canReadAgain()) {
            auto* again = makeButton(QStringLiteral("Read Again"), ButtonVariant::primary, true);
            again->setObjectName(QStringLiteral("document.banner.readAgain"));
            again->setToolTip(QStringLiteral("Read this document again with the current AI models"));
            connect(again, &QPushButton::clicked, act, &DocumentPageActions::confirmReadAgain);
            actions.push_back(again);
        }
        return new Banner(Banner::Style::destructive, QStringLiteral("exclamationmark.triangle"),
                          QStringLiteral("This document couldn't be read"),
                          text(PlainError::failureText(detail.errorCode, detail.error.value_or(""))), actions, this);
    }
    // Tested before the pause, so a document already taken from the queue says it is being read
    // even when reading is paused for the others.
    const bool reading = beingRead();
    if (!reading && status == ImportStatus::queued && LibraryReading::paused()) {
        auto* resume = makeButton(QStringLiteral("Resume"), ButtonVariant::primary, true);
        resume->setObjectName(QStringLiteral("document.resume"));
        resume->setEnabled(ImportQueueModel::current() != nullptr);
        connect(resume, &QPushButton::clicked, this, [] {
            // Looked up again at the click, as the queue model present when the button was made
            // may have gone since. The pause is lifted before reading is started.
            auto* queue = ImportQueueModel::current();
            if (!queue) return;
            queue->setPaused(false);
            queue->startReading();
            queue->refresh(false);
        });
        return new Banner(Banner::Style::warning, QStringLiteral("hourglass"), QStringLiteral("Reading is paused"),
                          QStringLiteral("Resume on the Import page."), {resume}, this);
    }
    // Reading only while it is being read; a document in the queue waits for its turn.
    return new Banner(Banner::Style::warning, QStringLiteral("hourglass"),
                      reading ? QStringLiteral("Reading in progress") : QStringLiteral("Waiting to be read"),
                      QStringLiteral("The title, summary and details fill in once every page is read."), {}, this);
}

void DocumentPageView::refreshTabs() {
    const auto& detail = *page->detail();
    if (!page->pdf().isEmpty()) {
        pane->setName(text(detail.row.name), false);
        // The drag's callback can be called after this page has gone; the guarded pointer is then
        // null and the result is dropped.
        QPointer<DocumentPageActions> actions(act);
        pane->setFile(page->dragFile([actions](std::exception_ptr error) {
            if (actions) actions->dragEnded(error);
        }));
        // Keyed by the document whose bytes these are: while another one loads, the page still holds
        // the last one's, and they must not be shown again as the new one.
        pane->showDocument({page->pdf(), page->lines(), detail.sha256, page->startPage(),
                            QStringLiteral("doc:%1").arg(detail.row.id)});
        pdfTab->setCurrentWidget(pane);
    } else {
        pdfTab->setCurrentIndex(0);
    }
    // Only the visible tab is brought up to date. The others may lag behind, and setTab() catches
    // them up through refresh().
    if (shownTab == Tab::markdown) showText();
    if (shownTab == Tab::info) showInfo();
}

void DocumentPageView::showText() {
    const auto& detail = *page->detail();
    const bool canReadAgain = page->canReadAgain();
    // The widget test matters on the first call: textShown starts out empty, which equals the
    // prose of a document that has none, and without the test its empty state would never be
    // built. Returning here also keeps the reader's scroll position.
    if (textShown == detail.prose && textTab->widget() && textTab->widget()->property("canReadAgain") == canReadAgain)
        return;
    textShown = detail.prose;
    QWidget* inner = nullptr;
    // Missing and empty prose are treated alike: both get the empty state.
    if (detail.prose && !detail.prose->empty()) {
        inner = new DocumentText(DocumentText::Parts::parse(text(*detail.prose)));
    } else {
        std::optional<EmptyState::Action> again;
        if (canReadAgain) again = EmptyState::Action{QStringLiteral("Read Again"), [this] { act->confirmReadAgain(); }};
        inner = new EmptyState(
            QStringLiteral("doc.text"), QStringLiteral("No text summary for this document"),
            detail.row.status == ImportStatus::saved
                ? QStringLiteral("Read Again writes one; long digital documents are searched from their own text "
                                 "meanwhile.")
                : QStringLiteral("The summary is written once every page has been read."),
            again);
    }
    QWidget* holder = centred(inner);
    // Kept on the widget itself, so the flag compared above belongs to what is on show and goes
    // away with it.
    holder->setProperty("canReadAgain", canReadAgain);
    // The scroll area deletes the widget it held before, so no pointer to the old holder may be
    // kept.
    textTab->setWidget(holder);
}

void DocumentPageView::showInfo() { infoView(); }

DocumentInfoView* DocumentPageView::infoView() {
    // The view is built once and kept; later calls only hand it the newer detail. The hooks,
    // including whether there is an opener, are therefore settled at the first call.
    if (!info) {
        DocumentInfoView::Hooks infoHooks;
        infoHooks.edit = [actions = QPointer<DocumentPageActions>(act)](
                             const QString& title, DocumentInfoView::Change change, std::function<void()> succeeded) {
            DocumentPageActions::edit(actions, title, std::move(change), std::move(succeeded));
        };
        if (page->opener()) infoHooks.open = page->opener();
        info = new DocumentInfoView(std::move(infoHooks));
        infoTab->setWidget(info);
        // Not stored, since it is owned by info and lives as long as it does.
        new WholeWidth(infoTab, info);
    }
    // This can be called before a document has loaded; the view is then returned with its detail
    // unset.
    if (page->detail()) info->setDetail(*page->detail());
    return info;
}

// A command left unset is one that can't be used now, so each condition below decides what is
// offered.
DocumentActions DocumentPageView::documentActions() {
    DocumentActions actions;
    const bool editing = page->isEditingText();
    for (int step : {-1, 1}) {
        const auto to = page->neighbor(step);
        // On the first document in the list neighbor(-1) is empty, so only next is set. While text
        // is being edited neither is.
        if (editing || !to) continue;
        (step < 0 ? actions.previous : actions.next) = [this, step] { page->stepDocument(step); };
    }
    // Both are needed: the page can hold the last document's bytes while another loads. With this
    // true, the next line can read the detail unchecked.
    const bool hasPDF = !page->pdf().isEmpty() && page->detail();
    const bool saved = hasPDF && page->detail()->row.status == ImportStatus::saved;
    const bool busy = act->busy();
    using Kind = DocumentPageActions::ExportKind;
    // A plain copy needs only the PDF, while the archive and searchable exports below also need
    // the document to be saved. None is offered while the actions are busy.
    if (hasPDF && !busy) actions.exportCopy = [this] { act->exportAs(Kind::copy); };
    if (saved && !busy) {
        actions.exportArchive = [this] { act->exportAs(Kind::archive); };
        actions.exportSearchable = [this] { act->exportAs(Kind::searchable); };
    }
    if (page->canReadAgain() && !busy) actions.readAgain = [this] { act->confirmReadAgain(); };
    if (hasPDF && !busy && shownTab == Tab::pdf) actions.printDocument = [this] { printDocument(pane->view(), this); };
    actions.tab = static_cast<int>(shownTab);
    actions.hasPDF = hasPDF;
    actions.showTab = [this](int tab) { setTab(static_cast<Tab>(tab)); };
    // The commands after this drive the PDF pane's controller, so they are left unset on the other
    // tabs and before the bytes arrive.
    if (!hasPDF || shownTab != Tab::pdf) return actions;
    PdfController* pdf = &page->pdfController();
    actions.focusPageField = [pdf] { pdf->setFocus(PdfController::Field::page); };
    actions.actualSize = [pdf] { pdf->actualSize(); };
    actions.zoomIn = [pdf] { pdf->zoomIn(); };
    actions.zoomOut = [pdf] { pdf->zoomOut(); };
    actions.zoomToFit = [pdf] { pdf->zoomToFit(); };
    return actions;
}

void DocumentPageView::neighborsChanged() {
    // Compares only whether each neighbour exists. Going from {false, true} to {true, true}
    // publishes; a new order with both still there doesn't, because the commands look up the
    // neighbour when they run.
    if (std::pair(page->neighbor(-1).has_value(), page->neighbor(1).has_value()) != stepsShown) publish();
}

void DocumentPageView::publish() {
    // A hidden page must not overwrite the values of the page its window now shows. Nothing is
    // lost, as showEvent() publishes afresh.
    if (!isVisible()) return;
    stepsShown = {page->neighbor(-1).has_value(), page->neighbor(1).has_value()};
    FocusedValues* values = FocusedValues::of(this);
    const bool pdfShown = shownTab == Tab::pdf && !page->pdf().isEmpty();
    const bool withList = !options.own && options.toList;
    PageActionSet set;
    // Find is offered on the PDF tab even before the bytes arrive, whereas next and previous wait
    // for pdfShown.
    if (shownTab == Tab::pdf)
        set.find = [this] {
            // Skips the request when the find field already has the focus.
            if (page->pdfController().focus() != PdfController::Field::find)
                page->pdfController().setFocus(PdfController::Field::find);
        };
    if (pdfShown) {
        set.findNext = [this] { page->pdfController().findNext(); };
        set.findPrevious = [this] { page->pdfController().step(-1); };
    }
    if (withList) set.back = PageAction{QStringLiteral("Back to the List"), options.toList, std::nullopt, false};
    // The menus are rebuilt on each change they hear: the page's values go out as one.
    values->documentActions = documentActions();
    values->documentToOpen = withList ? std::optional<qint64>(page->id()) : std::nullopt;
    values->pageActions(set);
}

void DocumentPageView::keyPressEvent(QKeyEvent* event) {
    // Ends here without reaching the base class, so the key isn't also handled by a parent. With
    // no toList callback it takes the ordinary path.
    if (event->key() == Qt::Key_Escape && options.toList) return options.toList();
    QWidget::keyPressEvent(event);
}

void DocumentPageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window of its own gives the page the keyboard at once, so Escape and the delete shortcut
    // work without a click. An embedded page leaves the focus where it was.
    if (options.own) setFocus(Qt::OtherFocusReason);
    publish();
}

void DocumentPageView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Unlike publish(), this allows for there being no values, in which case there is nothing to
    // withdraw.
    FocusedValues* values = FocusedValues::find(this);
    if (!values) return;
    // Takes back everything publish() set. The commands hold pointers to this page and its
    // controller, so they shouldn't stay in the menus once it is hidden.
    values->documentActions.reset();
    values->documentToOpen.reset();
    values->clearPageActions();
}

} // namespace qor

#include "moc_DocumentPageView.cpp"
