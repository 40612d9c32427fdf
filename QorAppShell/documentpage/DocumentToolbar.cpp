/*
 * Builds the row of buttons and labels for a document's page and keeps them in step with the
 * page's model. The constructor makes the widgets once and wires them to the actions object and
 * the hooks; from then on refresh reads the model and the actions and sets texts, tips and enabled
 * states. The full title and subtitle are kept apart from the labels, which show them cut to
 * width, so a resize can cut them anew. An event filter on the labels and the file icon handles
 * resizing and the start of a drag.
 */
#include "documentpage/DocumentToolbar.h"

#include "appcore/CommandKeys.h"
#include "appearance/AppStyle.h"
#include "documentpage/DocumentFileDrag.h"
#include "documentpage/DocumentPageActions.h"
#include "documentpage/DocumentPageModel.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"

#include <store/ImportStore.h>
#include <store/core/ImportStatus.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {
namespace {

QToolButton* item(const QString& symbol, const QString& label, const QString& id, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(id);
    button->setIcon(symbolIcon(symbol));
    button->setIconSize(QSize(16, 16));
    button->setText(label);
    button->setAccessibleName(label);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    // Tab reaches the button, but a click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setMinimumSize(36, 32);
    return button;
}

QLabel* line(const QFont& font, const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(1);
    // The row gives it the room left; its text is cut to that, never the other way round.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

DocumentToolbar::DocumentToolbar(DocumentPageModel* m, DocumentPageActions* a, Hooks h, QWidget* parent)
    : QWidget(parent), model(m), actions(a), hooks(std::move(h)) {
    setObjectName(QStringLiteral("document.toolbar"));
    file = item(QStringLiteral("doc.text"), QStringLiteral("Drag the file out"), QStringLiteral("document.fileIcon"),
                this);
    file->setIconSize(QSize(18, 18));
    file->installEventFilter(this);
    title = line(appLabelFont(), "document.title", this);
    subtitle = line(appCaptionFont(), "muted", this);
    title->installEventFilter(this);
    subtitle->installEventFilter(this);

    exporter =
        item(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export"), QStringLiteral("document.save"), this);
    exporter->setToolTip(QStringLiteral("Export a copy of this document"));
    // A press opens the menu at once; the button has no action of its own.
    exporter->setPopupMode(QToolButton::InstantPopup);
    // The button is the parent because setMenu doesn't take ownership.
    exports = new QMenu(exporter);
    const auto exportItem = [this](const QString& text, const QString& tip, DocumentPageActions::ExportKind kind) {
        auto* entry = exports->addAction(text, this, [this, kind] { actions->exportAs(kind); });
        entry->setToolTip(tip);
        return entry;
    };
    // A QMenu shows no tips of its items unless told to.
    exports->setToolTipsVisible(true);
    // The order of these three calls matters: refresh finds the first two by position. A new item
    // goes after them, or refresh must change too.
    exportItem(QStringLiteral("Export Archive Copy (PDF/A)\u2026"),
               QStringLiteral("One file for keeps: the pages with their text, and the details read from them, in a "
                              "PDF/A that opens and searches anywhere"),
               DocumentPageActions::ExportKind::archive);
    exportItem(QStringLiteral("Export Searchable Copy\u2026"),
               QStringLiteral("The original with the text the AI read laid over each page"),
               DocumentPageActions::ExportKind::searchable);
    exportItem(QStringLiteral("Export a Copy\u2026"), QStringLiteral("The original file, exactly as it was imported"),
               DocumentPageActions::ExportKind::copy);
    exporter->setMenu(exports);

    again = item(QStringLiteral("arrow.clockwise"), QStringLiteral("Read Again"), QStringLiteral("document.reprocess"),
                 this);
    connect(again, &QToolButton::clicked, actions, &DocumentPageActions::confirmReadAgain);
    remove = item(QStringLiteral("trash"), QStringLiteral("Delete"), QStringLiteral("document.delete"), this);
    connect(remove, &QToolButton::clicked, actions, &DocumentPageActions::confirmDelete);

    more = item(QStringLiteral("ellipsis.circle"), QStringLiteral("More"), QStringLiteral("document.more"), this);
    more->setToolTip(QStringLiteral("More"));
    more->setPopupMode(QToolButton::InstantPopup);
    auto* moreMenu = new QMenu(more);
    moreMenu->setToolTipsVisible(true);
    if (hooks.openInNewWindow) moreMenu->addAction(QStringLiteral("Open in New Window"), this, hooks.openInNewWindow);
    // The report needs the feedback form; without one the item is left out rather than shown dead.
    if (hooks.report) {
        auto* report = moreMenu->addAction(QStringLiteral("Report a Bad Reading\u2026"), this, hooks.report);
        report->setToolTip(QStringLiteral("Tell us the AI misread this document; you see what's sent first"));
    }
    more->setMenu(moreMenu);
    // With neither hook given the menu has no items, and the button would open nothing.
    if (moreMenu->isEmpty()) more->hide();

    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(title);
    names->addWidget(subtitle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(2);
    row->addWidget(file);
    row->addSpacing(4);
    row->addLayout(names, 1);
    for (QToolButton* button : {exporter, again, remove, more}) row->addWidget(button);
    // The model itself isn't connected here: a change in it shows up when this signal comes or
    // refresh is called from outside.
    connect(actions, &DocumentPageActions::changed, this, &DocumentToolbar::refresh);
    refresh();
}

void DocumentToolbar::refresh() {
    // Until the detail is loaded, saved is false without the detail being read, and the file icon,
    // Delete and More are off.
    const bool loaded = model->detail().has_value();
    const bool saved = loaded && model->detail()->row.status == ImportStatus::saved;
    titleText = model->title();
    subtitleText = model->subtitle();
    fitNames();
    subtitle->setVisible(!subtitleText.isEmpty());
    file->setEnabled(loaded && !model->pdf().isEmpty());
    // Needs the file's bytes but not a loaded detail, and stays off while an export runs.
    exporter->setEnabled(!model->pdf().isEmpty() && !actions->exporting());
    const QList<QAction*> items = exports->actions();
    // The archive and searchable copies need a saved document; the plain copy stays on whenever
    // the button is.
    items[0]->setEnabled(saved);
    items[1]->setEnabled(saved);
    again->setEnabled(model->canReadAgain());
    // A failed document that can't be read again gets a tip saying why; in other cases where the
    // button is off the usual tip stays.
    const bool failsAlike = loaded && model->detail()->row.status == ImportStatus::failed && !model->canReadAgain();
    again->setToolTip(
        failsAlike ? QStringLiteral("Reading this file again would end the same way")
                   : QStringLiteral("Read this document again with the current AI models; a corrected date stays."));
    remove->setEnabled(loaded && !model->isBeingRead());
    remove->setToolTip(
        model->isBeingRead()
            ? QStringLiteral("It can be deleted once it has been read")
            : QStringLiteral("Delete this document (%1)").arg(CommandKeys::text(QStringLiteral("document.delete"))));
    more->setEnabled(loaded);
}

// A press and a move past the drag distance on the file icon drags the file out.
void DocumentToolbar::fitNames() {
    for (const auto& [label, text] : {std::pair{title, &titleText}, std::pair{subtitle, &subtitleText}}) {
        // Cut from the full text, not from what the label shows now, so a label that grows wider
        // gets its words back.
        const QString shown = label->fontMetrics().elidedText(*text, Qt::ElideRight, label->width());
        if (label->text() != shown) label->setText(shown);
        label->setToolTip(shown == *text ? QString() : *text);
    }
}

// Returning true swallows an event: here just a left-button move past the drag distance is
// swallowed. The press is noted and passed on, so the button still gets it.
bool DocumentToolbar::eventFilter(QObject* watched, QEvent* event) {
    // The layout settles the labels' widths after the constructor's refresh has run, so the texts
    // are cut again here.
    if ((watched == title || watched == subtitle) && event->type() == QEvent::Resize) fitNames();
    if (watched != file) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) pressedAt = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        // Sideways and downward distance are added: 6 right and 4 down make 10, which starts a
        // drag when the platform's distance is 10.
        const bool far =
            (move->position().toPoint() - pressedAt).manhattanLength() >= QApplication::startDragDistance();
        if (!(move->buttons() & Qt::LeftButton) || !far) return false;
        // The drag's end may be reported after the page is gone, so the callback checks a guarded
        // pointer.
        QPointer<DocumentPageActions> page(actions);
        if (auto offered = model->dragFile([page](std::exception_ptr error) {
                if (page) page->dragEnded(error);
            }))
            DocumentFileDrag::begin(*offered, file);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qor

#include "moc_DocumentToolbar.cpp"
