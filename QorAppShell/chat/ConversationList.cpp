#include "chat/ConversationList.h"

#include "appearance/AppStyle.h"
#include "chat/ChatModel.h"
#include "sheets/NameSheet.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

namespace {

constexpr int idRole = Qt::UserRole + 1;

QString titleOf(const ChatSummary& chat) {
    return chat.title.empty() ? QStringLiteral("Untitled") : QString::fromStdString(chat.title);
}

QDateTime updatedAt(const ChatSummary& chat) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(chat.updatedAt * 1000));
}

// What a row's actions button takes at its right end, with its margin, and the room at its left.
constexpr int actionsRoom = 32;
constexpr int edgeRoom = 8;
// A row's symbol from its face's left edge, as on the command palette's and the studio's rows.
constexpr int symbolInset = 8;

// A conversation row's symbol, as large as its title's letters (a 12-point glyph in a 14 px box).
constexpr auto rowSymbol = "bubble.left";
constexpr int rowSymbolSide = 14;

// The symbol is drawn each time its row is: its tint follows the appearance and the selection. It
// is faded to half on a plain row; on the selection's face, in the accent, it takes the selected
// text's colour whole, as the title does.
QIcon rowIcon(bool selected) {
    if (selected) return symbolIcon(QString::fromLatin1(rowSymbol), Theme::color(Theme::selectedRowText));
    QColor faded = Theme::foreground();
    faded.setAlphaF(0.5f);
    return symbolIcon(QString::fromLatin1(rowSymbol), faded);
}

// A conversation's title, elided where the row's actions button begins: the button sits over the
// row, and a title drawn the row's whole width ran under it.
class TitleBesideActions : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem shown = option;
        initStyleOption(&shown, index);
        // Clear of the column's edges, as the New Chat button above the rows is.
        shown.rect.adjust(edgeRoom, 0, -edgeRoom, 0);
        if (index.data(idRole).isValid()) shown.icon = rowIcon(shown.state & QStyle::State_Selected);
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        // The face spans the row and the symbol stands inside it: the style's own margin left it
        // against the face's edge.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &shown, painter, view);
        const int styleMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &shown, view) + 1;
        shown.rect.setLeft(shown.rect.left() + std::max(0, symbolInset - styleMargin));
        if (index.data(idRole).isValid()) {
            const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, view);
            const int room = std::max(0, shown.rect.right() - actionsRoom - text.left());
            shown.text = shown.fontMetrics.elidedText(shown.text, Qt::ElideRight, room);
        }
        style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, view);
    }
};

// On the selection's fill a row's actions button takes the selected text's colour, as its title
// does: the muted one all but vanishes there. Hidden, it draws nothing and keeps its place.
void tint(QToolButton* actions, bool selected, bool shown) {
    if (!shown) return actions->setIcon(QIcon());
    actions->setIcon(selected ? symbolIcon(QStringLiteral("ellipsis.circle"), Theme::color(Theme::selectedRowText))
                              : symbolIcon(QStringLiteral("ellipsis.circle")));
}

} // namespace

QString bucketTitle(ChatBucket bucket) {
    switch (bucket) {
    case ChatBucket::today:
        return QStringLiteral("Today");
    case ChatBucket::yesterday:
        return QStringLiteral("Yesterday");
    case ChatBucket::week:
        return QStringLiteral("This Week");
    case ChatBucket::older:
        return QStringLiteral("Older");
    }
    return {};
}

ChatBucket chatBucket(const QDateTime& updated, const QDateTime& now) {
    const qint64 days = updated.toLocalTime().date().daysTo(now.toLocalTime().date());
    if (days < 1) return ChatBucket::today;
    if (days == 1) return ChatBucket::yesterday;
    if (days <= 6) return ChatBucket::week;
    return ChatBucket::older;
}

std::vector<std::pair<ChatBucket, std::vector<ChatSummary>>> chatBuckets(const std::vector<ChatSummary>& chats,
                                                                         const QDateTime& now) {
    std::vector<std::pair<ChatBucket, std::vector<ChatSummary>>> result;
    for (ChatBucket bucket : {ChatBucket::today, ChatBucket::yesterday, ChatBucket::week, ChatBucket::older}) {
        std::vector<ChatSummary> in;
        for (const ChatSummary& chat : chats)
            if (chatBucket(updatedAt(chat), now) == bucket) in.push_back(chat);
        if (!in.empty()) result.emplace_back(bucket, std::move(in));
    }
    return result;
}

ConversationList::ConversationList(ChatModel* m, QWidget* parent) : QWidget(parent), model(m) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rows = new QListWidget(this);
    rows->setObjectName(QStringLiteral("ask.chat"));
    rows->setFrameShape(QFrame::NoFrame);
    rows->setFont(appCaptionFont());
    rows->setSelectionMode(QAbstractItemView::SingleSelection);
    rows->setContextMenuPolicy(Qt::CustomContextMenu);
    rows->setItemDelegate(new TitleBesideActions(rows));
    rows->setIconSize(QSize(rowSymbolSide, rowSymbolSide));
    layout->addWidget(rows);
    connect(rows, &QListWidget::itemSelectionChanged, this, &ConversationList::tintActions);
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, &ConversationList::tintActions);
    connect(rows, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (filling || !item || !item->data(idRole).isValid()) return;
        if (model->pending()) return select();
        const std::int64_t id = item->data(idRole).toLongLong();
        if (model->chat() != id) model->open(id);
    });
    connect(rows, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QListWidgetItem* item = rows->itemAt(at);
        // The open row stays enabled while an answer is written, and offers nothing until it ends.
        if (!item || model->pending()) return;
        if (const ChatSummary* chat = chatOf(*item)) actionsMenu(*chat, rows)->popup(rows->viewport()->mapToGlobal(at));
    });
    auto* remove = new QShortcut(QKeySequence::Delete, this);
    remove->setContext(Qt::WidgetWithChildrenShortcut);
    connect(remove, &QShortcut::activated, this, &ConversationList::deleteOpen);
    actionsTurn = new QTimer(this);
    actionsTurn->setSingleShot(true);
    // A timer, not a posted call: the window's input and painting come between two turns.
    actionsTurn->setInterval(1);
    connect(actionsTurn, &QTimer::timeout, this, &ConversationList::addActions);
    connect(model, &ChatModel::chatsChanged, this, &ConversationList::fill);
    connect(model, &ChatModel::conversationChanged, this, &ConversationList::fill);
    fill();
}

const ChatSummary* ConversationList::chatOf(const QListWidgetItem& item) const {
    if (!item.data(idRole).isValid()) return nullptr;
    const std::int64_t id = item.data(idRole).toLongLong();
    for (const ChatSummary& chat : model->chats())
        if (chat.id == id) return &chat;
    return nullptr;
}

QMenu* ConversationList::actionsMenu(const ChatSummary& chat, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Rename…"), this, [this, chat] { rename(chat); });
    menu->addAction(QStringLiteral("Delete…"), this, [this, chat] {
        if (!model->pending()) confirmDelete(chat);
    });
    return menu;
}

void ConversationList::fill() {
    const bool busy = model->pending().has_value();
    // The same conversations on the same day in the same state make the same rows: they stay.
    Shown now{model->loadingChats(), busy, QDate::currentDate(), model->chats()};
    if (shown == now) return select();
    shown = std::move(now);
    filling = true;
    actionsTurn->stop();
    actionsMade = 0;
    hovered = nullptr;
    rows->clear();
    const auto addNote = [this](const QString& text) {
        auto* item = new QListWidgetItem(text, rows);
        item->setFlags(Qt::NoItemFlags);
        item->setFont(appLabelFont());
        item->setTextAlignment(Qt::AlignCenter);
        item->setSizeHint(QSize(0, 56));
    };
    if (model->loadingChats())
        addNote(QStringLiteral("Loading conversations…"));
    else if (model->chats().empty())
        addNote(busy ? QStringLiteral("Answering your first question…") : QStringLiteral("No conversations yet"));
    const QIcon bubble = rowIcon(false);
    for (const auto& [bucket, chats] : chatBuckets(model->chats(), QDateTime::currentDateTime())) {
        auto* header = new QListWidgetItem(bucketTitle(bucket), rows);
        header->setFlags(Qt::NoItemFlags);
        header->setFont(appFont(12, QFont::DemiBold));
        for (const ChatSummary& chat : chats) {
            auto* item = new QListWidgetItem(bubble, titleOf(chat), rows);
            item->setData(idRole, QVariant::fromValue<qlonglong>(chat.id));
            item->setToolTip(busy ? QStringLiteral("Available when the answer is finished")
                                  : QString::fromStdString(chat.title));
            item->setFlags(busy ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setSizeHint(QSize(0, 30));
        }
    }
    filling = false;
    select();
    // The rows' buttons come a few a turn after the rows: a long list of them made at once held
    // the window up as the page opened. Until its button comes, a row's context menu offers the
    // same actions.
    actionsTurn->start();
}

// Each row's actions button, for about half a frame a turn, in the order of the rows.
void ConversationList::addActions() {
    constexpr qint64 turnMs = 8;
    QElapsedTimer spent;
    spent.start();
    const bool busy = model->pending().has_value();
    for (; actionsMade < rows->count() && spent.elapsed() < turnMs; ++actionsMade) {
        QListWidgetItem* item = rows->item(actionsMade);
        const ChatSummary* chat = chatOf(*item);
        if (!chat) continue;
        auto* actions = new QToolButton;
        actions->setAutoRaise(true);
        actions->setMinimumSize(24, 24);
        actions->setPopupMode(QToolButton::InstantPopup);
        actions->setToolTip(QStringLiteral("Conversation actions"));
        actions->setAccessibleName(QStringLiteral("Actions for %1").arg(titleOf(*chat)));
        actions->setEnabled(!busy);
        QMenu* menu = actionsMenu(*chat, actions);
        // The button's own, shown again at each press.
        menu->setAttribute(Qt::WA_DeleteOnClose, false);
        actions->setMenu(menu);
        // The pointer is on the menu once it opens: the button shows until it closes.
        connect(menu, &QMenu::aboutToHide, this,
                [this] { QTimer::singleShot(0, this, &ConversationList::tintActions); });
        auto* holder = new QWidget;
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, edgeRoom + 4, 0);
        line->addStretch(1);
        line->addWidget(actions);
        holder->installEventFilter(this);
        actions->installEventFilter(this);
        rows->setItemWidget(item, holder);
        tintRow(item);
    }
    if (actionsMade < rows->count()) actionsTurn->start();
}

void ConversationList::tintActions() {
    for (int i = 0; i < rows->count(); ++i) tintRow(rows->item(i));
}

// A row's actions button shows on the open row, on the row under the pointer and while it has the
// keyboard focus or its menu is open; elsewhere it keeps its place unseen.
void ConversationList::tintRow(QListWidgetItem* item) {
    QWidget* holder = rows->itemWidget(item);
    auto* actions = holder ? holder->findChild<QToolButton*>() : nullptr;
    if (!actions) return;
    const bool menuOpen = actions->menu() && actions->menu()->isVisible();
    tint(actions, item->isSelected(), item->isSelected() || holder == hovered || actions->hasFocus() || menuOpen);
}

bool ConversationList::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Enter || type == QEvent::Leave || type == QEvent::FocusIn || type == QEvent::FocusOut) {
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* holder = qobject_cast<QToolButton*>(widget) ? widget->parentWidget() : widget;
        if (type == QEvent::Enter && holder == widget) hovered = holder;
        if (type == QEvent::Leave && holder == widget && hovered == holder) hovered = nullptr;
        for (int i = 0; i < rows->count(); ++i)
            if (rows->itemWidget(rows->item(i)) == holder) tintRow(rows->item(i));
    }
    return QWidget::eventFilter(watched, event);
}

void ConversationList::select() {
    filling = true;
    rows->setCurrentItem(nullptr);
    for (int i = 0; i < rows->count(); ++i) {
        QListWidgetItem* item = rows->item(i);
        if (item->data(idRole).isValid() && model->chat() == item->data(idRole).toLongLong()) {
            // While an answer is written the other rows wait; the open one stays enabled, as a
            // disabled row is never drawn selected and the list would not show which is open.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            rows->setCurrentItem(item);
        }
    }
    filling = false;
}

void ConversationList::deleteOpen() {
    if (model->pending() || !model->chat()) return;
    for (const ChatSummary& chat : model->chats())
        if (chat.id == *model->chat()) return confirmDelete(chat);
}

QString ConversationList::deleteMessage(const ChatSummary& chat) {
    return QStringLiteral("\u201c") + titleOf(chat) +
           QStringLiteral("\u201d and its answers are deleted. This can't be undone.");
}

void ConversationList::confirmDelete(const ChatSummary& chat) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete Conversation?"), deleteMessage(chat),
                                QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("ask.deleteConfirmation"));
    auto* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, id = chat.id](QAbstractButton* button) {
        if (button == remove) model->deleteChat(id);
    });
    box->open();
}

void ConversationList::rename(const ChatSummary& chat) {
    auto* sheet = new NameSheet(
        QStringLiteral("Rename Conversation"), QStringLiteral("Rename"),
        [this, id = chat.id](const QString& name) {
            if (!name.trimmed().isEmpty()) model->renameChat(id, name);
        },
        window());
    sheet->setObjectName(QStringLiteral("ask.renameSheet"));
    sheet->field()->setText(QString::fromStdString(chat.title));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

} // namespace qor

#include "moc_ConversationList.cpp"
