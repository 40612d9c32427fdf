/*
 * Shows a search field over the window with a list of commands and library hits beneath it. Each
 * edit goes to queryChanged(), which filters the commands at once and, from two characters on,
 * starts a short pause before startSearch() asks the library. The answer lands in hits, and
 * refresh() rebuilds the list from rows(), the commands followed by the hits. An index into rows()
 * is the common currency: selectedIndex, rowItems and each item's rowRole all count in it, leaving
 * headings out. Choosing a row closes the palette before its action runs.
 */
#include "shell/CommandPalette.h"

#include "appcore/StoredDate.h"
#include "appearance/Announce.h"
#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "helpers/CalendarLogic.h"
#include "shell/ProductTour.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

namespace qor {
namespace {

// Applies to people and organizations and to documents separately, so a full answer has 8 + 8 hits
// and one row leading to the rest.
constexpr int hitCap = 8;
constexpr int resultsMaxHeight = 300;

bool containsText(const QString& haystack, const QString& needle) {
    return haystack.contains(needle, Qt::CaseInsensitive);
}

QString entitySymbol(EntityKind kind) {
    switch (kind) {
    case EntityKind::person:
        return QStringLiteral("person");
    case EntityKind::organization:
        return QStringLiteral("building.2");
    case EntityKind::place:
        return QStringLiteral("mappin.and.ellipse");
    }
    return QStringLiteral("person");
}

QString entityKindTitle(EntityKind kind) {
    switch (kind) {
    case EntityKind::person:
        return QStringLiteral("Person");
    case EntityKind::organization:
        return QStringLiteral("Organization");
    case EntityKind::place:
        return QStringLiteral("Place");
    }
    return {};
}

QString dayInUTC(const QString& day) {
    const QDate date = storedDate(day);
    // A text that gives no valid date is shown as it stands.
    return date.isValid() ? formatDateSkeleton(date, "yMMMd") : day;
}

// Data kept on each list item for the delegate and the click handlers. refresh() also stores the
// command's id at UserRole + 30, clear of these.
enum Role { rowRole = Qt::UserRole + 1, headingRole, detailRole, iconRole };

// Draws headings and result rows from the item roles. Its size hints also decide the list's
// height, because refresh() adds them up.
class PaletteDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return {480, index.data(headingRole).toBool() ? 30 : 36};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (index.data(headingRole).toBool()) {
            p->setFont(appFont(12, QFont::Medium));
            p->setPen(Theme::mutedForeground());
            p->drawText(r.adjusted(8, 8, -8, -4), Qt::AlignLeft | Qt::AlignVCenter,
                        index.data(Qt::DisplayRole).toString());
            p->restore();
            return;
        }
        const bool highlighted = option.state & QStyle::State_Selected;
        if (highlighted) {
            p->setPen(Qt::NoPen);
            p->setBrush(Theme::color(Theme::selectedRowFill));
            p->drawRoundedRect(r, 4, 4);
        }
        const QColor ink = highlighted ? Theme::color(Theme::selectedRowText) : Theme::foreground();
        const QColor soft = highlighted ? Theme::color(Theme::selectedRowText) : Theme::mutedForeground();
        p->drawPixmap(r.left() + 8, r.center().y() - 8,
                      symbolPixmap(index.data(iconRole).toString(), highlighted ? ink : soft, 16,
                                   p->device()->devicePixelRatioF()));
        const QString detail = index.data(detailRole).toString();
        p->setFont(appFont(12));
        // Measured while the smaller font is still set, as the title's room depends on it. In a
        // row 504 wide, a detail of 92 takes 100, leaving the title 504 - 40 - 100 - 8 = 356 from
        // x = 32 to 388; the detail starts at 404. Longer titles are cut with an ellipsis.
        const int detailWidth = detail.isEmpty() ? 0 : p->fontMetrics().horizontalAdvance(detail) + 8;
        if (!detail.isEmpty()) {
            p->setPen(soft);
            p->drawText(r.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, detail);
        }
        p->setFont(appFont(14));
        p->setPen(ink);
        const QRect titleRect(r.left() + 32, r.top(), r.width() - 40 - detailWidth - 8, r.height());
        p->drawText(
            titleRect, Qt::AlignLeft | Qt::AlignVCenter,
            p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, titleRect.width()));
        p->restore();
    }
};

} // namespace

// A sheet inside the window rather than a window of its own, so that the window's menu bar
// and shortcuts keep working while it shows (Ctrl+K closes it) and its backdrop dims the page.
CommandPalette::CommandPalette(std::shared_ptr<const PaletteStore> s, Actions a, QWidget* parent)
    : QDialog(parent), store(std::move(s)), actions(std::move(a)), pause(new QTimer(this)) {
    // QDialog makes itself a window by default; this type turns it into a plain child of its
    // parent.
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("commandPaletteDialog"));
    setAccessibleName(QStringLiteral("Command palette"));
    // No layout of the parent holds the palette, so eventFilter() watches the parent's resizes to
    // keep covering it.
    if (parent) parent->installEventFilter(this);
    auto* outer = new QVBoxLayout(this);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("commandPalette"));
    frame->setFixedWidth(512);
    outer->addWidget(frame, 0, Qt::AlignHCenter | Qt::AlignTop);
    outer->addStretch();
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* searchRow = new QWidget(frame);
    searchRow->setObjectName(QStringLiteral("paletteSearchRow"));
    searchRow->setFixedHeight(44);
    auto* row = new QHBoxLayout(searchRow);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    auto* glass = new QLabel(searchRow);
    glass->setPixmap(
        symbolPixmap(QStringLiteral("magnifyingglass"), Theme::mutedForeground(), 16, devicePixelRatioF()));
    input = new QLineEdit(searchRow);
    input->setObjectName(QStringLiteral("palette.field"));
    input->setProperty("role", QStringLiteral("paletteField"));
    input->setPlaceholderText(QStringLiteral("Go to a page or find a document"));
    input->setAccessibleName(QStringLiteral("Search pages and documents"));
    // The filter sees keys before the line edit does, which lets the arrows move the highlight
    // while typing goes on.
    input->installEventFilter(this);
    row->addWidget(glass);
    row->addWidget(input, 1);
    column->addWidget(searchRow);

    failure = new QLabel(QStringLiteral("Search couldn't run. Try again."), frame);
    failure->setObjectName(QStringLiteral("paletteFailure"));
    failure->setAlignment(Qt::AlignCenter);
    failure->hide();
    emptyText = new QLabel(frame);
    emptyText->setObjectName(QStringLiteral("paletteEmpty"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyText->hide();
    list = new QListWidget(frame);
    list->setObjectName(QStringLiteral("paletteResults"));
    list->setAccessibleName(QStringLiteral("Results"));
    // The focus stays in the field, and mouse tracking reports the row under the pointer without a
    // button held down.
    list->setFocusPolicy(Qt::NoFocus);
    list->setMouseTracking(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setItemDelegate(new PaletteDelegate(list));
    list->setSpacing(0);
    list->viewport()->installEventFilter(this);
    auto* results = new QWidget(frame);
    auto* resultsColumn = new QVBoxLayout(results);
    resultsColumn->setContentsMargins(4, 4, 4, 4);
    resultsColumn->setSpacing(0);
    resultsColumn->addWidget(failure);
    resultsColumn->addWidget(emptyText);
    resultsColumn->addWidget(list);
    column->addWidget(results);

    // A single shot 150 ms after the last edit: queryChanged() stops and starts it each time, so
    // fast typing leads to one search.
    pause->setSingleShot(true);
    pause->setInterval(150);
    connect(pause, &QTimer::timeout, this, &CommandPalette::startSearch);
    connect(input, &QLineEdit::textChanged, this, &CommandPalette::queryChanged);
    connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item->data(headingRole).toBool()) return;
        runRow(item->data(rowRole).toInt());
    });
    connect(list, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) {
        if (item->data(headingRole).toBool()) return;
        const int i = item->data(rowRole).toInt();
        if (i == selectedIndex) return;
        hovered = i;
        // No scrolling on hover: it would slide another row under a pointer at rest.
        select(i, false);
    });
    // Lists the commands before anything is typed.
    refresh(true);
}

QString CommandPalette::query() const { return input->text(); }

// Builds the fixed commands for the pages and settings of the moment. Commands of one group must
// stay next to each other, because refresh() puts a heading wherever the group changes. Each
// action copies the function it needs instead of this, so it doesn't depend on the palette that
// accept() has closed.
QList<CommandPalette::Command> CommandPalette::commands() const {
    QList<Command> list;
    for (ShellPage page : ShellPages::enabledInOrder()) {
        list.append({QStringLiteral("go-") + ShellPages::caseName(page), QStringLiteral("Navigation"),
                     QStringLiteral("Go to ") + ShellPages::title(page), ShellPages::icon(page), std::nullopt,
                     [go = actions.go, page] {
                         if (go) go(page);
                     }});
    }
    QList<AccountingTab> tabs;
    if (accountingSimple()) {
        tabs = {AccountingTab::dashboard, AccountingTab::transactions, AccountingTab::reconciliation,
                AccountingTab::reports};
    } else {
        tabs = AccountingTabs::allCases();
        tabs.removeAll(AccountingTab::currencies);
    }
    // Both modes drop the dashboard, so simple accounting offers three tabs: transactions,
    // reconciliation and reports.
    tabs.removeAll(AccountingTab::dashboard);
    for (AccountingTab tab : tabs) {
        list.append({QStringLiteral("accounting-") + AccountingTabs::caseName(tab), QStringLiteral("Accounting"),
                     AccountingTabs::title(tab), QStringLiteral("dollarsign"), std::nullopt,
                     [openTab = actions.openTab, tab] {
                         if (openTab) openTab(ShellPage::accounting, tab);
                     }});
    }
    list.append({QStringLiteral("tour"), QStringLiteral("Actions"), QStringLiteral("Take the Tour"),
                 QStringLiteral("sparkles"), std::nullopt, [] { TourReplay::shared().post(); }});
    return list;
}

// Turns a hit into a row with an action. The kind is set for people, organizations and places
// alone and picks both symbol and action; the "doc-more" row goes to the documents page; what
// remains is a document.
CommandPalette::Command CommandPalette::command(const Hit& hit) const {
    Command c{hit.id, hit.group, hit.title, hit.kind ? entitySymbol(*hit.kind) : hit.icon, hit.detail, {}};
    if (hit.kind) {
        c.run = [openEntity = actions.openEntity, key = hit.key] {
            if (openEntity) openEntity(key);
        };
    } else if (hit.id == QLatin1String("doc-more")) {
        c.run = [go = actions.go] {
            if (go) go(ShellPage::documents);
        };
    } else {
        c.run = [open = actions.open, key = hit.key] {
            // The key holds the document's id as decimal text; one that can't be read opens
            // nothing.
            auto id = readDecimalInteger(key, true);
            if (id && open) open(*id);
        };
    }
    return c;
}

// Computed afresh on each call, so refresh() and runRow() agree on an index as long as text, hits
// and settings are unchanged. Commands are matched by title here, but hits are taken as they are:
// those of the previous query stay listed until the new answer arrives.
QList<CommandPalette::Command> CommandPalette::rows() const {
    const QString trimmed = trimBlanks(input->text());
    QList<Command> result;
    for (const Command& c : commands())
        if (trimmed.isEmpty() || containsText(c.title, trimmed)) result.append(c);
    for (const Hit& hit : hits) result.append(command(hit));
    return result;
}

QString CommandPalette::humanizedKey(const QString& key) {
    QString text = key;
    // "bank_statement" becomes "Bank statement"; the later words keep their case.
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

std::optional<QString> CommandPalette::detail(const PaletteStore::Row& row) {
    // Missing and empty parts are left out with their separator: a type of "invoice" and an amount
    // of "$20" give "Invoice · $20". With no part at all there is no detail.
    QStringList parts;
    if (row.documentType && !row.documentType->isEmpty()) parts.append(humanizedKey(*row.documentType));
    if (row.cardDate && !row.cardDate->isEmpty()) parts.append(dayInUTC(*row.cardDate));
    if (row.amountText && !row.amountText->isEmpty()) parts.append(*row.amountText);
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Finds hits using its arguments alone and no widget, so the library task can run it on a
// snapshot. A store function that isn't set counts as finding nothing.
QList<CommandPalette::Hit> CommandPalette::search(const QString& query, const PaletteStore& store,
                                                  bool includeEntities) {
    QList<Hit> result;
    if (query.size() < 2) return result;
    if (includeEntities && store.entityItems) {
        for (const auto& item : store.entityItems()) {
            // The result holds nothing but entities at this point, so its size is their number.
            if (result.size() >= hitCap) break;
            if (!containsText(item.name, query)) continue;
            // The item's own key comes first, then the one made from its name, then the name
            // itself. The fallback is worked out even when the item has a key, because value_or()
            // takes it as a ready argument.
            const QString key = item.readKey.value_or(store.entityKey ? store.entityKey(item.name) : item.name);
            result.append({QStringLiteral("entity-") + key, QStringLiteral("People & Organizations"), item.name,
                           QString(), entityKindTitle(item.kind), key, item.kind});
        }
    }
    const QList<PaletteStore::Row> rows = store.libraryRows ? store.libraryRows(query) : QList<PaletteStore::Row>{};
    for (qsizetype i = 0; i < rows.size() && i < hitCap; ++i) {
        const auto& row = rows[i];
        result.append({QStringLiteral("doc-") + QString::number(row.id), QStringLiteral("Documents"), row.displayName,
                       QStringLiteral("doc.text"), detail(row), QString::number(row.id), std::nullopt});
    }
    // Twelve rows give eight documents and this row with "12 matches"; exactly eight give no extra
    // row.
    if (rows.size() > hitCap)
        result.append({QStringLiteral("doc-more"), QStringLiteral("Documents"), QStringLiteral("Show all in Documents"),
                       QStringLiteral("doc.text.magnifyingglass"),
                       QString::number(rows.size()) + QStringLiteral(" matches"), QString(), std::nullopt});
    return result;
}

void CommandPalette::queryChanged() {
    // The highlight returns to the top, since the old index would point to another row of the
    // newly filtered list.
    selectedIndex = 0;
    hovered.reset();
    // Dropped before anything else is started, so that the answer to an older text can't replace
    // the hits of a newer one.
    AppTasks::shared().drop(this);
    pause->stop();
    if (trimBlanks(input->text()).size() < 2) {
        hits.clear();
        failed = false;
    } else {
        pause->start();
    }
    // The commands are filtered right away, without waiting for the library.
    refresh(true);
}

void CommandPalette::startSearch() {
    // The text and the entity switch are read now and copied into the task, and the copied shared
    // pointer keeps the store alive while it runs.
    const QString trimmed = trimBlanks(input->text());
    const bool includeEntities = ShellPages::isEnabled(ShellPage::entities);
    // A later query, or a closed palette, drops the answer.
    AppTasks::shared().library(
        this,
        [snapshot = store, trimmed, includeEntities](ImportStore&) {
            return snapshot ? search(trimmed, *snapshot, includeEntities) : QList<Hit>{};
        },
        [this](const Outcome<QList<Hit>>& result) {
            // A failed search also empties the hits, so results of an earlier query don't stand
            // beside the failure message. Matching commands still show.
            failed = !result.ok();
            hits = result.ok() ? result.value() : QList<Hit>{};
            refresh(false);
            if (failed)
                announce(this, QStringLiteral("Search couldn't run. Try again."));
            else if (rows().isEmpty())
                announce(this, QStringLiteral("No results"));
            emit searchFinished();
        });
}

void CommandPalette::refresh(bool scroll) {
    // Rebuilds everything. The list owns its items and deletes them in clear(), so rowItems, which
    // merely points to them, is emptied along with it.
    const QList<Command> all = rows();
    list->clear();
    rowItems.clear();
    failure->setVisible(failed);
    emptyText->setVisible(all.isEmpty() && !failed);
    emptyText->setText(QStringLiteral("No pages or documents match \u201C") + input->text() +
                       QStringLiteral("\u201D."));
    list->setVisible(!all.isEmpty());
    for (int i = 0; i < all.size(); ++i) {
        // Headings take up list rows but no index. With three rows in the first group, index 3
        // stands at list row 5, after two headings and three rows.
        if (i == 0 || all[i].group != all[i - 1].group) {
            auto* heading = new QListWidgetItem(all[i].group, list);
            heading->setData(headingRole, true);
            heading->setData(rowRole, -1);
            // Enabled but not selectable, so a click can't highlight a heading.
            heading->setFlags(Qt::ItemIsEnabled);
            heading->setData(Qt::AccessibleTextRole, all[i].group);
        }
        auto* item = new QListWidgetItem(all[i].title, list);
        item->setData(rowRole, i);
        item->setData(iconRole, all[i].icon);
        item->setData(detailRole, all[i].detail.value_or(QString()));
        item->setData(Qt::UserRole + 30, all[i].id);
        rowItems.append(item);
    }
    // As tall as its rows, up to the limit; only a longer list scrolls.
    int height = 2 * list->frameWidth();
    for (int i = 0; i < list->count(); ++i) height += list->sizeHintForRow(i);
    // One heading and seven rows need 30 + 7 × 36 = 282 and fit; an eighth row makes 318, and the
    // list stays at 300 and scrolls.
    list->setFixedHeight(std::min(height, resultsMaxHeight));
    select(selectedIndex, scroll);
}

// The highlight is the list's current and selected row, so that assistive technology follows it.
void CommandPalette::select(int index, bool scroll) {
    selectedIndex = index;
    // A new answer may be shorter than the old one and leave the index past the end. Then nothing
    // is highlighted, and runRow() ignores the index.
    if (index < 0 || index >= rowItems.size()) {
        list->clearSelection();
        return;
    }
    QListWidgetItem* item = rowItems[index];
    list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    if (!scroll) return;
    // A row that starts its group brings the group's heading into view with it.
    const int row = list->row(item);
    QListWidgetItem* above = row > 0 ? list->item(row - 1) : nullptr;
    list->scrollToItem(above && above->data(headingRole).toBool() ? above : item, QAbstractItemView::PositionAtCenter);
}

void CommandPalette::move(int step) {
    const int count = static_cast<int>(rowItems.size());
    if (count == 0) return;
    hovered.reset();
    // Wraps at both ends. The remainder of a negative number is negative in C++, hence the added
    // count: with five rows, going up from 0 gives (-1 + 5) % 5 = 4, and going down from 4 gives
    // 0.
    select(((selectedIndex + step) % count + count) % count, true);
    announce(this,
             QStringLiteral("%1, %2 of %3").arg(rowItems[selectedIndex]->text()).arg(selectedIndex + 1).arg(count));
}

void CommandPalette::runRow(int index) {
    const auto all = rows();
    if (index < 0 || index >= all.size()) return;
    // The action is copied out and the palette closed before it runs. Closing hands the focus back
    // in hideEvent(), so a focus the action sets comes last and stays.
    const auto run = all[index].run;
    accept();
    if (run) run();
}

void CommandPalette::submit() { runRow(selectedIndex); }

// Returns true for keys the palette has used up; the others go on to the line edit, among them the
// arrows while there are no rows.
bool CommandPalette::fieldKey(QKeyEvent* key) {
    switch (key->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (rowItems.isEmpty()) return false;
        move(key->key() == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        submit();
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true; // the rows never take focus, and the page behind must not
    default:
        return false;
    }
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event) {
    // The parent already has its new size when its resize event is delivered. The event isn't
    // consumed, so the parent still handles it.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    if (watched != input) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && fieldKey(static_cast<QKeyEvent*>(event))) return true;
    return QDialog::eventFilter(watched, event);
}

void CommandPalette::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QWidget* host = parentWidget()) setGeometry(host->rect());
    raise();
    // Must come before the field takes the focus, or the widget to return to would be lost. A
    // focus already inside the palette isn't recorded.
    if (QWidget* focus = QApplication::focusWidget(); focus && !isAncestorOf(focus)) returnFocus = focus;
    input->setFocus();
}

void CommandPalette::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (returnFocus) returnFocus->setFocus();
}

void CommandPalette::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Places the panel a seventh of the way down, but at least 48 pixels: a height of 700 gives
    // 100, while 280 would give 40 and gets 48.
    layout()->setContentsMargins(0, std::max(48, height() / 7), 0, 24);
}

void CommandPalette::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Black at 90 of 255, about a third opaque, so the page stays visible behind the panel.
    p.fillRect(rect(), QColor(0, 0, 0, 90));
}

// Clicks beside the panel reach nothing behind it.
void CommandPalette::mousePressEvent(QMouseEvent* event) { event->accept(); }

} // namespace qor

#include "moc_CommandPalette.cpp"
