/*
 * Fills the studio pane with starter buttons and the saved list, and turns what the user does
 * there into calls of the hooks. A caller merges chats and items with entries() and passes the
 * result to show(), which rebuilds the rows if the entries differ and then selects the open one.
 * Choosing, renaming and deleting leave the rows as they are: a change appears when show() is
 * called again. An index in the list is also an index in shown_, so the two are filled together
 * and in the same order. Selection reaches a row's colours through a property on the row widget,
 * followed by the selectionShown signal.
 */
#include "studio/NotebookStudioPane.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/TextTone.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/SymbolLabel.h"
#include "appearance/Symbols.h"
#include "controls/LayoutButton.h"
#include "controls/ToneLabel.h"
#include "sheets/NameSheet.h"
#include "studio/StudioAccessible.h"

#include <theme/Theme.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

const QString NotebookStudioPane::emptyHint = QStringLiteral("Chats, notes and what the studio makes are kept here.");

namespace {

// The key showSelection() writes on a row widget and the row's colour functions read back; both
// sides have to use this one.
constexpr const char* selectedProperty = "qorSelected";

// Both pointers refer to string literals, so a returned copy stays valid for the life of the
// program.
struct KindLook {
    const char* kind;
    const char* icon;
};

// Notes leave the switch and share the final return, which also covers a value outside the enum.
KindLook look(NotebookItem::Kind kind) {
    switch (kind) {
    case NotebookItem::Kind::mindMap:
        return {"Mind map", "point.3.connected.trianglepath.dotted"};
    case NotebookItem::Kind::report:
        return {"Report", "doc.richtext"};
    case NotebookItem::Kind::table:
        return {"Table", "tablecells"};
    case NotebookItem::Kind::note:
        break;
    }
    return {"Note", "bookmark"};
}

} // namespace

// With chats dated 5 and 3 and items dated 5 and 4, the result is chat 5, item 5, item 4, chat 3.
std::vector<NotebookStudioPane::Entry> NotebookStudioPane::entries(const std::vector<ChatSummary>& chats,
                                                                   const std::vector<NotebookItem>& items) {
    std::vector<Entry> all;
    // Only a chat can lack a title here and be listed as "Untitled"; an item's title is taken as
    // it stands, even when empty.
    for (const ChatSummary& chat : chats)
        all.push_back({{true, chat.id},
                       chat.title.empty() ? QStringLiteral("Untitled") : QString::fromStdString(chat.title),
                       QStringLiteral("Chat"),
                       QStringLiteral("bubble.left"),
                       chat.updatedAt});
    for (const NotebookItem& item : items) {
        const KindLook kind = look(item.kind);
        all.push_back({{false, item.id},
                       QString::fromStdString(item.title),
                       QString::fromLatin1(kind.kind),
                       QString::fromLatin1(kind.icon),
                       item.updatedAt});
    }
    // The comparison is strict: two equal dates are neither before the other, so the stable sort
    // leaves chats ahead of items. With >= it would no longer be a valid ordering for the sort.
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.date > b.date; });
    return all;
}

QString NotebookStudioPane::deleteTitle(const Entry& entry) {
    return QStringLiteral("Delete \u201C") + entry.title + QStringLiteral("\u201D?");
}

// The hooks are called without a test for being empty, so the caller has to set them all.
NotebookStudioPane::NotebookStudioPane(Hooks h, QWidget* parent) : QWidget(parent), hooks(std::move(h)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    // Has no parent until addLayout() below puts it under the column; the tiles are children of
    // the pane from the start.
    auto* grid = new QGridLayout;
    grid->setContentsMargins(12, 0, 12, 0);
    grid->setSpacing(8);
    // Captures the constructor's locals by reference, so it can only be called in here. The click
    // handler outlives it and therefore owns its run by move.
    const auto starter = [&](const QString& title, const QString& symbol, const char* id, std::function<void()> run,
                             int row, int col) {
        auto* button = new LayoutButton(this);
        button->setObjectName(QString::fromLatin1(id));
        // The visible title is a child label and the button has no text of its own, so assistive
        // technology needs the name set here.
        button->setAccessibleName(title);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // Styled by the window's sheet, so that a switch of appearance reaches it.
        button->setProperty("role", QStringLiteral("studioTile"));
        auto* label = new QVBoxLayout(button);
        label->setContentsMargins(10, 10, 10, 10);
        label->setSpacing(6);
        QLabel* icon = makeSymbolLabel(
            symbol, [] { return Theme::accent(); }, 18, button);
        icon->setFixedSize(18, 18);
        // The icon lies on top of the button; letting mouse events through makes a click on it
        // press the tile. The text label below needs the same.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->addWidget(icon);
        auto* text = new QLabel(title, button);
        text->setFont(appFont(12, QFont::Medium));
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->addWidget(text);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(button, &QPushButton::clicked, this, [run = std::move(run)] {
            if (run) run();
        });
        grid->addWidget(button, row, col);
        // Kept so that show() can disable the tiles while busy.
        starters_.push_back(button);
    };
    starter(
        QStringLiteral("New Chat"), QStringLiteral("bubble.left.and.bubble.right"), "notebook.newChat",
        [this] { hooks.newChat(); }, 0, 0);
    starter(
        QStringLiteral("New Mind Map"), QStringLiteral("point.3.connected.trianglepath.dotted"), "notebook.makeMindMap",
        [this] { hooks.newMindMap(); }, 0, 1);
    starter(
        QStringLiteral("New Report…"), QStringLiteral("doc.richtext"), "notebook.makeReport",
        [this] { hooks.report(); }, 1, 0);
    starter(
        QStringLiteral("New Data Table…"), QStringLiteral("tablecells"), "notebook.makeTable",
        [this] { hooks.table(); }, 1, 1);
    column->addLayout(grid);
    auto* saved = new QLabel(QStringLiteral("Saved"), this);
    saved->setFont(appFont(12, QFont::DemiBold));
    saved->setContentsMargins(12, 8, 12, 0);
    keepTextTone(saved, Theme::Color::mutedForeground);
    markAccessibleHeading(saved);
    column->addWidget(saved);
    hint = new QLabel(emptyHint, this);
    hint->setObjectName(QStringLiteral("notebook.studioHint"));
    hint->setFont(appFont(12));
    hint->setWordWrap(true);
    hint->setContentsMargins(12, 0, 12, 0);
    keepTextTone(hint, Theme::Color::mutedForeground);
    column->addWidget(hint);
    // The pane must stay the list's direct parent: StudioRow reaches the entries by casting the
    // list's parentWidget().
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("notebook.studioList"));
    markStudioList(list_);
    list_->setAccessibleName(QStringLiteral("Saved"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    column->addWidget(list_, 1);
    // Rows the user picks go to the hook. The filling flag holds back the signals show() causes
    // itself, which would otherwise choose the entry that is already open. Row -1 means that no
    // row is current.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (filling || row < 0 || row >= static_cast<int>(shown_.size())) return;
        hooks.choose(shown_[static_cast<std::size_t>(row)].target);
    });
    connect(list_, &QListWidget::itemSelectionChanged, this, &NotebookStudioPane::showSelection);
    // A change of appearance alters no selection, so it goes straight to the signal and the rows
    // repaint with the properties they have.
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, &NotebookStudioPane::selectionShown);
    connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = list_->row(list_->itemAt(at));
        // Below the last row itemAt() gives null and row() then gives -1, so no menu opens there.
        if (row < 0) return;
        // Copied, because exec() runs an event loop in which a show() can replace shown_.
        const Entry entry = shown_[static_cast<std::size_t>(row)];
        QMenu menu(this);
        menu.addAction(QStringLiteral("Rename…"), this, [this, entry] { rename(entry); });
        menu.addAction(QStringLiteral("Delete…"), this, [this, entry] { confirmDelete(entry); });
        // The position arrives in the viewport's coordinates, not the list's.
        menu.exec(list_->viewport()->mapToGlobal(at));
    });
    // The widget context limits the key to times when the list itself has the focus, so Delete in
    // a text field keeps its usual meaning.
    auto* erase = new QShortcut(QKeySequence::Delete, list_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(erase, &QShortcut::activated, this, &NotebookStudioPane::deleteOpen);
}

// The row has no parent until show() hands it to setItemWidget(). Its menus capture the entry by
// value, so they don't depend on shown_; a changed entry gets a new row.
QWidget* NotebookStudioPane::makeRow(const Entry& entry) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("notebook.studioRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 4, 4);
    line->setSpacing(8);
    auto* icon = new QLabel(row);
    line->addWidget(icon);
    // On the selection's fill the row's text and symbols take the selected text's colour: the
    // page's own colours are too faint on it.
    const auto selected = [row] { return row->property(selectedProperty).toBool(); };
    auto* title = new ToneLabel(
        entry.title, appFont(12),
        [selected] { return selected() ? Theme::color(Theme::selectedRowText) : Theme::foreground(); }, row);
    title->setLineLimit(2);
    // The kind is visible only as an icon, so the name says it: a report titled Budget reads
    // "Report, Budget". StudioRow::text() uses the same form.
    title->setAccessibleName(entry.kind + QStringLiteral(", ") + entry.title);
    line->addWidget(title, 1);
    auto* more = new QToolButton(row);
    more->setObjectName(QStringLiteral("notebook.studioRowActions"));
    more->setFixedSize(24, 24);
    more->setAutoRaise(true);
    more->setToolTip(QStringLiteral("Rename or delete"));
    more->setAccessibleName(QStringLiteral("Actions for ") + entry.title);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // setMenu() takes no ownership, so the button is made the menu's parent.
    auto* menu = new QMenu(more);
    menu->addAction(QStringLiteral("Rename…"), this, [this, entry] { rename(entry); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete…"), this, [this, entry] { confirmDelete(entry); });
    more->setMenu(menu);
    line->addWidget(more);
    // Reads the row's property on each run, so one function serves both states: the selected
    // text's colour when selected, muted colours when not.
    const auto tint = [selected, icon, title, more, symbol = entry.icon] {
        QColor soft = Theme::foreground();
        soft.setAlphaF(0.6f);
        const QColor on = Theme::color(Theme::selectedRowText);
        icon->setPixmap(symbolIcon(symbol, selected() ? on : soft).pixmap(12, 12));
        more->setIcon(symbolIcon(QStringLiteral("ellipsis"), selected() ? on : Theme::mutedForeground()));
        title->restyle();
    };
    // Needed once by hand, since the signal only comes with a later change.
    tint();
    // The row is the context, so the connection ends with it. With the pane as context, the
    // function would go on using the labels of rows that a rebuild deleted.
    connect(this, &NotebookStudioPane::selectionShown, row, tint);
    return row;
}

// The properties are written before the signal, because the rows read them while it is being
// emitted.
void NotebookStudioPane::showSelection() {
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        // An item has no widget between its creation and setItemWidget().
        if (QWidget* row = list_->itemWidget(item)) row->setProperty(selectedProperty, item->isSelected());
    }
    emit selectionShown();
}

void NotebookStudioPane::show(std::vector<Entry> entries, const Target& open, bool busy) {
    for (QPushButton* starter : starters_) starter->setEnabled(!busy);
    // Kept even when no row matches; deleteOpen() and the accessible rows' selected state compare
    // against it.
    open_ = open;
    // Has to come before the move below, after which entries can't be relied on.
    hint->setVisible(entries.empty());
    filling = true;
    // Every field counts, so a new date alone rebuilds the list. Equal entries keep their row
    // widgets, and only the selection is set again.
    if (entries != shown_) {
        shown_ = std::move(entries);
        list_->clear();
        // A row is as wide as the list and as tall as its title's lines there.
        const int width = std::max(list_->viewport()->width(), 200);
        for (const Entry& entry : shown_) {
            // The constructor appends the item to the list, which keeps list rows and shown_ in
            // step.
            auto* item = new QListWidgetItem(list_);
            QWidget* row = makeRow(entry);
            // The title can wrap to a second line, so the height depends on the width. A viewport
            // 120 wide is raised to 200, and the height is asked for 200.
            item->setSizeHint(
                QSize(width, row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height()));
            // The list owns the row widget from here on, and clear() disposes of it.
            list_->setItemWidget(item, row);
        }
    }
    const auto at = std::find_if(shown_.begin(), shown_.end(), [&](const Entry& e) { return e.target == open; });
    // A new chat without an id has no row, for example. The current row and the selection are
    // separate in Qt, so both are cleared.
    if (at == shown_.end()) {
        list_->setCurrentRow(-1);
        list_->clearSelection();
    } else {
        list_->setCurrentRow(static_cast<int>(at - shown_.begin()));
    }
    filling = false;
}

// Opens the sheet and returns at once; the hook runs later, if the user confirms.
QWidget* NotebookStudioPane::rename(const Entry& entry) {
    auto* sheet = new NameSheet(
        QStringLiteral("Rename ") + entry.kind, QStringLiteral("Rename"),
        [this, target = entry.target](const QString& typed) {
            const QString name = typed.trimmed();
            // Typing "  Budget " renames to "Budget"; blanks alone, or a target without an id,
            // change nothing.
            if (name.isEmpty() || !target.id) return;
            hooks.rename(target, name);
        },
        window());
    sheet->setObjectName(QStringLiteral("notebook.nameSheet"));
    sheet->field()->setObjectName(QStringLiteral("notebook.name"));
    sheet->field()->setPlaceholderText(QStringLiteral("Taxes 2025"));
    sheet->field()->setText(entry.title);
    // Nobody else deletes the sheet, so the returned pointer is good only until it closes.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

QWidget* NotebookStudioPane::confirmDelete(const Entry& entry) {
    auto* box =
        new QMessageBox(QMessageBox::Warning, deleteTitle(entry), deleteTitle(entry), QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("notebook.deleteEntry"));
    box->setInformativeText(QStringLiteral("This can't be undone."));
    // As the only button with the reject role, this is also the one Escape presses.
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* confirm = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // With the pane as context, an answer given after the pane is gone calls no hook.
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm, target = entry.target](QAbstractButton* button) {
        if (button == confirm && target.id) hooks.remove(target);
    });
    box->open();
    return box;
}

// Only asks; the removal waits for the dialog's answer. An open chat that isn't saved yet matches
// no row, so nothing happens.
void NotebookStudioPane::deleteOpen() {
    for (const Entry& entry : shown_)
        if (entry.target == open_) {
            confirmDelete(entry);
            return;
        }
}

} // namespace qor

#include "moc_NotebookStudioPane.cpp"
