/*
 * Shows one page of the register as a table that paints its own cells. setPage lends it the rows;
 * Model answers for texts and ids straight from that list, and Delegate paints from the same rows
 * rather than from the model's texts. The checks live in the TransactionsSelection passed in:
 * clicks, keys, the row menu and the header box change it, then call selectionChanged to redraw
 * and emit checksChanged. askForRoom measures what Delegate draws, so a change to fonts, marks or
 * gaps in one has to be made in the other.
 */
#include "accounting/register/TransactionsTable.h"

#include "appearance/AppStyle.h"
#include "controls/Checkbox.h"
#include "appcore/LedgerText.h"
#include "helpers/Pasteboard.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTextLayout>

namespace qor {
namespace {

constexpr int padding = 16;
constexpr int registerRowHeight = 52;
// The values are the model's column numbers, so they must keep the order of registerColumns and
// match the 7 in columnCount.
enum Column { box, date, description, account, amount, category, marks };

// Scales the alpha the color already has instead of replacing it: 0.10 on a color at 0.5 gives
// 0.05.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha * color.alphaF()));
    return color;
}

// The paperclip mark and the gap after it, and the two badges' widths.
constexpr int clipWidth = 18;
// Painting and askForRoom both take the width from here, so the room asked for matches the badge
// drawn. The 12 leaves 6 on either side of the centered text.
int duplicateBadgeWidth() {
    return QFontMetrics(appFont(12, QFont::Medium)).horizontalAdvance(QStringLiteral("Duplicate?")) + 12;
}
int ruleBadgeWidth() { return QFontMetrics(appFont(11, QFont::Medium)).horizontalAdvance(QStringLiteral("Rule")) + 10; }

// The order decides: a covered row shows its cover text even when it has a category, and a
// suggestion shows only when no category is set. The model, the painting and the measuring share
// this text.
QString categoryText(const LedgerTransaction& txn) {
    if (txn.covered)
        return txn.covered->importID ? QStringLiteral("Covered by the bank file")
                                     : QStringLiteral("Not in the bank file");
    if (txn.category) return QString::fromStdString(txn.category->name);
    if (txn.suggestion) return QStringLiteral("Suggested: ") + QString::fromStdString(txn.suggestion->name);
    return QStringLiteral("Uncategorized");
}

} // namespace

// Keeps no rows of its own but reads table->shown on each call, so a new page needs a reset() for
// the view to take up the new row count.
class TransactionsTable::Model : public QAbstractTableModel {
public:
    explicit Model(TransactionsTable* table) : QAbstractTableModel(table), table(table) {}
    void reset() {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        // The table is flat: a valid parent is a cell, and cells have no children.
        return parent.isValid() ? 0 : static_cast<int>(table->shown.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 7; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const TransactionRow& row = *table->shown[static_cast<std::size_t>(index.row())];
        // The row's id is given out on the box column alone; asking another column for idRole
        // falls through to an empty value.
        if (role == LedgerTable::idRole && index.column() == box) return row.id;
        if (role == Qt::ToolTipRole && index.column() == description)
            return row.descriptionHelp(table->duplicateSet.contains(row.id));
        if (role == Qt::ToolTipRole && index.column() == account) return QString::fromStdString(row.txn.account);
        if (role == Qt::AccessibleTextRole && index.column() == box) return row.spokenLabel();
        if (role != Qt::DisplayRole) return {};
        switch (index.column()) {
        case box:
            // The box is painted by Delegate; this text carries its state for whoever reads the
            // model instead.
            return table->selection->contains(row.id) ? QStringLiteral("On") : QStringLiteral("Off");
        case date:
            return row.day;
        case description:
            return row.description;
        case account:
            return QString::fromStdString(row.txn.account);
        case amount:
            return row.amount;
        case category:
            return categoryText(row.txn);
        default:
            return {};
        }
    }

private:
    TransactionsTable* table;
};

class TransactionsTable::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TransactionsTable* table) : QStyledItemDelegate(table), table(table) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), registerRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Comes before any use of the row, since a placeholder needs none and the view may ask for
        // rows that shown does not hold.
        if (table->loading()) return skeleton(*painter, option.rect);
        if (index.row() >= static_cast<int>(table->shown.size())) return;
        const TransactionRow& row = *table->shown[static_cast<std::size_t>(index.row())];
        painter->save();
        const QRect cell = option.rect;
        // The cursor's tint wins over the hover tint, so the cursor row looks the same under the
        // mouse.
        if (index.row() == table->cursorRow())
            painter->fillRect(cell, withAlpha(Theme::accent(), 0.10));
        else if (index.row() == table->hoveredRow())
            painter->fillRect(cell, withAlpha(Theme::muted(), 0.60));
        if (index.row() != static_cast<int>(table->shown.size()) - 1)
            painter->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), Theme::border());
        // Where the columns run past the table's edge, a cell's texts keep to its part in view, half
        // a padding in from the edge, elided there rather than cut through a glyph.
        const int edge = padding / 2;
        // In an 800 wide viewport, a category cell at 700 with width 248 is padded to 716 through
        // 931, then cut to end at 791, which leaves its text 76 pixels.
        const QRect inner =
            cell.adjusted(padding, 0, -padding, 0)
                .intersected(QRect(edge, cell.top(), table->viewport()->width() - 2 * edge, cell.height()));
        // The box and the marks are placed from the whole cell and must get past this test: the
        // box column is 32 wide, so two paddings of 16 leave its inner width at 0. The restore
        // pairs with the save above.
        if (inner.width() <= 0 && index.column() != box && index.column() != marks) return painter->restore();
        switch (index.column()) {
        case box:
            Checkbox::paint(*painter, QRectF(cell).center(), Checkbox::look(table->selection->contains(row.id), false));
            break;
        case date: {
            painter->setFont(appBodyFont());
            painter->setPen(Theme::foreground());
            // The day keeps its natural size, into the cell's trailing padding where it must, and is
            // elided only where the table's edge cuts the cell.
            const int room = std::min(cell.right(), table->viewport()->width() - edge - 1) - inner.left() + 1;
            // For a date cell at 32 with width 114 and nothing cut, inner is 82 wide but room is
            // 98, so a day of 90 pixels is still drawn whole.
            if (tabularWidth(appBodyFont(), row.day) <= room)
                drawTabularText(*painter, inner, Qt::AlignLeft | Qt::AlignVCenter, row.day);
            else
                painter->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                                  QFontMetrics(appBodyFont()).elidedText(row.day, Qt::ElideRight, inner.width()));
            break;
        }
        case description:
            paintDescription(*painter, inner, row);
            break;
        case account:
            paintAccount(*painter, inner, row);
            break;
        case amount:
            painter->setPen(row.credit ? Theme::success() : Theme::foreground());
            painter->setFont(appLabelFont());
            drawAmountText(*painter, inner, Qt::AlignRight | Qt::AlignVCenter, row.amount);
            break;
        case category:
            paintCategory(*painter, inner, row);
            break;
        default:
            paintMarks(*painter, cell, row);
        }
        painter->restore();
    }

private:
    // Saves and restores the painter itself, because paint calls it before its own save. The bar
    // is 24 high, centered in the row and inset by the same padding as the texts.
    static void skeleton(QPainter& painter, const QRect& cell) {
        painter.save();
        QPainterPath block;
        const QRect inner = cell.adjusted(padding, 0, -padding, 0);
        block.addRoundedRect(QRectF(inner.left(), cell.center().y() - 11.5, inner.width(), 24), 6, 6);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(block, Theme::muted());
        painter.restore();
    }

    // inner is a copy whose left edge moves past each mark as it is drawn, so the paperclip, the
    // badge and the text line up in that order and the text gets what is left.
    void paintDescription(QPainter& painter, QRect inner, const TransactionRow& row) const {
        painter.setRenderHint(QPainter::Antialiasing);
        if (!linkedDocumentIDs(row.txn.documentID, row.txn.matchedDocument, row.txn.links).empty()) {
            const QPixmap clip =
                symbolPixmap(QStringLiteral("doc.text"), Theme::accent(), 12, painter.device()->devicePixelRatioF());
            painter.drawPixmap(QPoint(inner.left(), inner.center().y() - 6), clip);
            inner.setLeft(inner.left() + clipWidth);
        }
        if (table->duplicateSet.contains(row.id)) {
            QFont badge = appFont(12, QFont::Medium);
            const QString text = QStringLiteral("Duplicate?");
            const int width = duplicateBadgeWidth();
            const QRectF pill(inner.left(), inner.center().y() - 10, width, 20);
            QPainterPath path;
            // Half a pixel in on each side puts the one-pixel outline on pixel centers and inside
            // the pill, so it stays crisp and is not clipped.
            path.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            painter.fillPath(path, withAlpha(Theme::warning(), 0.10));
            painter.setPen(QPen(withAlpha(Theme::warning(), 0.30), 1));
            painter.drawPath(path);
            painter.setFont(badge);
            painter.setPen(Theme::warning());
            painter.drawText(pill, Qt::AlignCenter, text);
            inner.setLeft(inner.left() + width + 6);
        }
        painter.setFont(appBodyFont());
        painter.setPen(Theme::foreground());
        const QFontMetrics metrics(appBodyFont());
        // No width left gives an empty list, and then neither height nor the loop below draws
        // anything.
        const QStringList lines = descriptionLines(row.description, appBodyFont(), inner.width());
        const int height = static_cast<int>(lines.size()) * metrics.lineSpacing();
        // Centers the lines as one block: two lines of 20 make 40, so the first starts 20 above
        // the middle.
        QRect line(inner.left(), inner.center().y() - height / 2, inner.width(), metrics.lineSpacing());
        for (const QString& text : lines) {
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, text);
            line.translate(0, metrics.lineSpacing());
        }
    }

    // Two lines at most, broken between words where it can and anywhere where it must; the second
    // ends in an ellipsis when the text goes on.
    static QStringList descriptionLines(const QString& text, const QFont& font, int width) {
        const QFontMetrics metrics(font);
        if (width <= 0) return {};
        if (metrics.horizontalAdvance(text) <= width) return {text};
        // The layout is asked for one line only, to learn where the first break falls; the
        // remainder is elided as plain text, so it is never laid out in full.
        QTextLayout layout(text, font);
        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrapping);
        layout.beginLayout();
        QTextLine first = layout.createLine();
        first.setLineWidth(width);
        layout.endLayout();
        // The index where the second line begins. If the first line takes the 13 characters of
        // "Coffee beans " from "Coffee beans for office", rest is 13, and trimming drops the blank
        // at the break.
        const int rest = first.textStart() + first.textLength();
        const QString second = text.mid(rest).trimmed();
        QStringList lines{text.left(rest).trimmed()};
        // Only blanks may be left after the break; then the result stays at one line and the text
        // is centered as such.
        if (!second.isEmpty()) lines << metrics.elidedText(second, Qt::ElideRight, width);
        return lines;
    }

    static void paintAccount(QPainter& painter, const QRect& inner, const TransactionRow& row) {
        const QFont small = appCaptionFont();
        const QFontMetrics metrics(small);
        painter.setFont(small);
        painter.setPen(Theme::mutedForeground());
        // Cutting in the middle keeps both the start and the end of a long account name readable.
        const QString name =
            metrics.elidedText(QString::fromStdString(row.txn.account), Qt::ElideMiddle, inner.width());
        if (row.type.isEmpty()) return painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, name);
        const int line = metrics.height();
        // Stacks name and type around the middle with a gap of 2: with a line of 14 and the middle
        // at 26, the name starts at 11 and the type at 27.
        const int top = inner.center().y() - line - 1;
        painter.drawText(QRect(inner.left(), top, inner.width(), line), Qt::AlignLeft | Qt::AlignVCenter, name);
        painter.drawText(QRect(inner.left(), top + line + 2, inner.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(row.type, Qt::ElideRight, inner.width()));
    }

    void paintCategory(QPainter& painter, const QRect& inner, const TransactionRow& row) const {
        const LedgerTransaction& txn = row.txn;
        // Body font for a category that is set and not covered, caption font for all the rest.
        // askForRoom repeats this test as named, and the two must agree or the measured width is
        // wrong.
        painter.setFont(txn.category && !txn.covered ? appBodyFont() : appCaptionFont());
        painter.setPen(txn.category && !txn.covered     ? Theme::foreground()
                       : txn.suggestion && !txn.covered ? Theme::accentStrong()
                                                        : Theme::mutedForeground());
        QRect text = inner;
        if (txn.ruled && txn.category && !txn.covered) {
            const QFont badge = appFont(11, QFont::Medium);
            const int width = ruleBadgeWidth();
            const QRectF pill(inner.right() - width, inner.center().y() - 9, width, 18);
            QPainterPath path;
            path.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
            // The badge needs its own font and pen; restoring brings back those chosen above,
            // which the category text and its elision below still rely on.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Theme::strongBorder(), 1));
            painter.drawPath(path);
            painter.setFont(badge);
            painter.setPen(Theme::mutedForeground());
            painter.drawText(pill, Qt::AlignCenter, QStringLiteral("Rule"));
            painter.restore();
            // Ends the text 6 pixels before the badge, the same gap askForRoom adds.
            text.setRight(inner.right() - width - 6);
        }
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(painter.font()).elidedText(categoryText(txn), Qt::ElideRight, text.width()));
    }

    // Works from the right edge inward. In a cell spanning 0 to 75, right starts at 63 and the
    // chevron sits at 51; the step of 28 is the 12 pixel icon and a gap of 16, which puts the book
    // at 23. Without an expand action the book takes the chevron's place.
    void paintMarks(QPainter& painter, const QRect& cell, const TransactionRow& row) const {
        const qreal ratio = painter.device()->devicePixelRatioF();
        int right = cell.right() - 12;
        if (table->actions.expand) {
            painter.drawPixmap(QPoint(right - 12, cell.center().y() - 6),
                               symbolPixmap(QStringLiteral("chevron.right"), Theme::mutedForeground(), 12, ratio));
            right -= 28;
        }
        // A null postedIDs means no row gets the book.
        if (table->postedIDs && table->postedIDs->contains(row.txn.id))
            painter.drawPixmap(QPoint(right - 12, cell.center().y() - 6),
                               symbolPixmap(QStringLiteral("book"), Theme::success(), 12, ratio));
    }

    TransactionsTable* table;
};

// One entry per Column value, in the same order. The 32 of the first is repeated in
// placeHeaderBox, which centers the header's check box in it.
std::vector<LedgerColumn> TransactionsTable::registerColumns() {
    return {
        {QString(), 32, std::nullopt, false, false},
        {QStringLiteral("Date"), 114, std::nullopt, false, true},
        {QStringLiteral("Description"), std::nullopt, 160, false, true},
        {QStringLiteral("Account"), std::nullopt, 116, false, true},
        {QStringLiteral("Amount"), 124, std::nullopt, true, true},
        {QStringLiteral("Category"), 248, std::nullopt, false, false},
        {QString(), 76, std::nullopt, false, false},
    };
}

// The selection is borrowed, not owned, and must outlive the table. The model is the table's
// child, while the header box is a child of the heads' viewport, so it is drawn over the first
// column's head.
TransactionsTable::TransactionsTable(TransactionsSelection* s, QWidget* parent)
    : LedgerTable(registerColumns(), true, parent), selection(s), model(new Model(this)),
      header(new Checkbox(
          QStringLiteral("Select all on this page"),
          [this] {
              selection->toggleHeader(pageIDs());
              selectionChanged();
              emit checksChanged();
          },
          heads()->viewport())) {
    setObjectName(QStringLiteral("transactions.table"));
    setItemDelegate(new Delegate(this));
    verticalHeader()->setDefaultSectionSize(registerRowHeight);
    verticalHeader()->setMinimumSectionSize(registerRowHeight);
    // Each row draws in its fixed height, so rows are never measured.
    setOneLineRows(true);
    // The style's smallest section is wider than the 32-point check box column, which pushed the
    // columns past the table and showed a sideways scroll bar at any width.
    horizontalHeader()->setMinimumSectionSize(0);
    setModel(model);
    enableSort(std::nullopt);
    heads()->setTitlesKeptInView(true);
    // An invalid id is passed over, so the selection keeps its cursor when the table has none to
    // report.
    connect(this, &LedgerTable::cursorChanged, this, [this](const QVariant& id) {
        if (id.isValid()) selection->setCursor(id.toString());
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const TransactionRow* row = rowAtPoint(at);
        if (!row) return;
        QMenu* menu = rowMenu(row->id, this);
        // popup returns at once, so the menu has to delete itself when closed; otherwise each
        // right-click would leave one more menu alive as the table's child.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(viewport()->mapToGlobal(at));
    });
    refreshHeaderBox();
}

void TransactionsTable::setActions(Actions a) {
    actions = std::move(a);
    // The lambda reads actions when it runs, not a copy made here. Without an expand action the
    // open action is cleared, so it can never call an empty function.
    if (actions.expand)
        setOpenAction([this](const QVariant& id) { actions.expand(id.toString()); });
    else
        setOpenAction({});
    // The chevrons depend on actions.expand, so the rows are drawn again.
    viewport()->update();
}

// Keeps the pointers, not the rows: both the rows and the posted set must stay alive until the
// next call replaces them. The duplicates are found before askForRoom, which counts their badges,
// and the header box comes last because it reflects the new page.
void TransactionsTable::setPage(std::vector<const TransactionRow*> rows, const std::set<std::string>* posted) {
    shown = std::move(rows);
    postedIDs = posted;
    duplicateSet = duplicateIDs(shown);
    model->reset();
    askForRoom();
    refreshHeaderBox();
}

// The description asks for its widest text on one line with its marks, the account for its widest
// name or type; the table gives them that room where it has it, taking it from the day, amount and
// category beyond their widest texts before either wraps or is cut.
void TransactionsTable::askForRoom() {
    const QFontMetrics body(appBodyFont()), caption(appCaptionFont());
    int described = 0, accounts = 0, days = 0, amounts = 0, categories = 0;
    for (const TransactionRow* row : shown) {
        const LedgerTransaction& txn = row->txn;
        // Adds up what paintDescription puts before the text: with a paperclip, 18 and a text of
        // 210 make 228.
        int marks = 0;
        if (!linkedDocumentIDs(txn.documentID, txn.matchedDocument, txn.links).empty()) marks += clipWidth;
        if (duplicateSet.contains(row->id)) marks += duplicateBadgeWidth() + 6;
        described = std::max(described, marks + body.horizontalAdvance(row->description));
        accounts = std::max({accounts, caption.horizontalAdvance(QString::fromStdString(txn.account)),
                             caption.horizontalAdvance(row->type)});
        days = std::max(days, tabularWidth(appBodyFont(), row->day));
        amounts = std::max(amounts, tabularWidth(appLabelFont(), row->amount));
        const bool named = txn.category && !txn.covered;
        int picked = QFontMetrics(named ? appBodyFont() : appCaptionFont()).horizontalAdvance(categoryText(txn));
        if (named && txn.ruled) picked += ruleBadgeWidth() + 6;
        categories = std::max(categories, picked);
    }
    // The cell's padding on either side, and a pixel each way for rounding.
    constexpr int around = 2 * padding + 2;
    // An empty page passes no width at all, rather than one made of padding alone.
    const bool any = !shown.empty();
    setFlexibleWant(description, any ? std::optional<int>(described + around) : std::nullopt);
    setFlexibleWant(account, any ? std::optional<int>(accounts + around) : std::nullopt);
    setContentWidth(date, any ? std::optional<int>(days + around) : std::nullopt);
    setContentWidth(amount, any ? std::optional<int>(amounts + around) : std::nullopt);
    setContentWidth(category, any ? std::optional<int>(categories + around) : std::nullopt);
}

// Ids in the order shown, which a Shift-click relies on to find the rows between two ids.
QStringList TransactionsTable::pageIDs() const {
    QStringList ids;
    for (const TransactionRow* row : shown) ids << row->id;
    return ids;
}

// The selection sends no signals, so whoever changes it calls this to bring the header box and the
// rows up to date. It does not emit checksChanged; the callers here do that afterwards.
void TransactionsTable::selectionChanged() {
    refreshHeaderBox();
    viewport()->update();
}

void TransactionsTable::refreshHeaderBox() {
    header->setLook(TransactionsSelection::pageChecked(selection->selected(), pageIDs()), false);
    // An empty page has nothing to check, so its box is off and cannot be pressed.
    header->setEnabled(!shown.empty());
    placeHeaderBox();
}

void TransactionsTable::placeHeaderBox() {
    const QSize size = header->sizeHint();
    // The box is a plain child widget, not a header section, so the heads' sideways offset is
    // taken off by hand: a box 16 wide sits at 8, and at -12 once scrolled by 20.
    header->setGeometry((32 - size.width()) / 2 - heads()->offset(), (heads()->height() - size.height()) / 2,
                        size.width(), size.height());
}

void TransactionsTable::resizeEvent(QResizeEvent* event) {
    LedgerTable::resizeEvent(event);
    // Follows the base class so that the heads' height is read after its resize handling.
    placeHeaderBox();
}

// The texts at the table's edges are laid out for the part of their cells in view: a sideways
// scroll draws the rows and heads again rather than moving what was drawn.
void TransactionsTable::scrollContentsBy(int dx, int dy) {
    LedgerTable::scrollContentsBy(dx, dy);
    // An up or down scroll leaves the sideways cut of each text as it was, so no extra redraw is
    // needed.
    if (dx == 0) return;
    viewport()->update();
    heads()->viewport()->update();
}

const TransactionRow* TransactionsTable::rowAtPoint(const QPoint& point) const {
    const int row = rowAt(point.y());
    // Null while loading, even if shown still holds rows, as the placeholders on screen stand for
    // none of them. rowAt gives -1 where there is no row.
    if (loading() || row < 0 || row >= static_cast<int>(shown.size())) return nullptr;
    return shown[static_cast<std::size_t>(row)];
}

// The rectangle is in viewport coordinates and is empty when the id is not on this page.
QRect TransactionsTable::categoryCell(const QString& id) const {
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i]->id == id) return visualRect(model->index(static_cast<int>(i), category));
    return {};
}

// Never returns null: an id that is not on the page gives a menu without entries. The actions
// capture ids and texts by value, because the page may be replaced while the menu is open and its
// row pointers would then dangle.
QMenu* TransactionsTable::rowMenu(const QString& id, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const TransactionRow* r) { return r->id == id; });
    if (found == shown.end()) return menu;
    const TransactionRow& row = **found;
    if (actions.expand) menu->addAction(QStringLiteral("Show Details"), this, [this, id] { actions.expand(id); });
    if (actions.open && row.txn.documentID)
        menu->addAction(QStringLiteral("Open Document"), this,
                        [this, document = *row.txn.documentID] { actions.open(document); });
    // The label is settled when the menu is built, but the action flips whatever state the row has
    // when it is chosen.
    menu->addAction(selection->contains(id) ? QStringLiteral("Deselect") : QStringLiteral("Select"), this, [this, id] {
        selection->toggle(id);
        selectionChanged();
        emit checksChanged();
    });
    menu->addSeparator();
    QAction* copyDescription =
        menu->addAction(QStringLiteral("Copy Description"), this,
                        [text = QString::fromStdString(row.txn.merchant)] { copyToPasteboard(text); });
    // The entry copies the merchant, so it is greyed out when that is empty.
    copyDescription->setEnabled(!row.txn.merchant.empty());
    menu->addAction(QStringLiteral("Copy Amount"), this, [text = row.amount] { copyToPasteboard(text); });
    return menu;
}

void TransactionsTable::mousePressEvent(QMouseEvent* event) {
    const TransactionRow* row = rowAtPoint(event->position().toPoint());
    // Other buttons and clicks off the rows leave the checks alone.
    if (event->button() != Qt::LeftButton || !row) return LedgerTable::mousePressEvent(event);
    const int column = columnAt(event->position().toPoint().x());
    const QString id = row->id;
    if (column == box)
        selection->toggle(id);
    else
        selection->click(id, event->modifiers(), pageIDs());
    LedgerTable::mousePressEvent(event);
    // A press on the box goes through toggle, which leaves the cursor alone, so it is set here for
    // every column.
    selection->setCursor(id);
    if (column == marks && actions.expand) actions.expand(id);
    // A covered row does not open the category picker. The row is not read after expand has run,
    // since a press falls in one column only.
    if (column == category && actions.pickCategory && !row->txn.covered) actions.pickCategory(id);
    selectionChanged();
    emit checksChanged();
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so a double
// click on the box flips it once, not twice. The base class is not called.
void TransactionsTable::mouseDoubleClickEvent(QMouseEvent* event) {
    const TransactionRow* row = rowAtPoint(event->position().toPoint());
    if (row && actions.expand && event->button() == Qt::LeftButton) actions.expand(row->id);
    event->accept();
}

void TransactionsTable::keyPressEvent(QKeyEvent* event) {
    // Keys from the number pad carry KeypadModifier, which would make the exact comparisons below
    // fail.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Space && mods == Qt::NoModifier) {
        // Uses the table's own cursor. Without one nothing changes, yet the key is still accepted
        // and does not reach the base class.
        if (const QVariant id = cursor(); id.isValid()) {
            selection->toggle(id.toString());
            selectionChanged();
            emit checksChanged();
        }
        return event->accept();
    }
    // The match is exact: Ctrl+Shift+A goes on to the base class, while Escape below works with
    // any modifiers.
    if (event->key() == Qt::Key_A && mods == Qt::ControlModifier) {
        selection->checkPage(pageIDs());
        selectionChanged();
        emit checksChanged();
        return event->accept();
    }
    if (event->key() == Qt::Key_Escape) {
        // The checks go; the cursor stays where it was.
        selection->clear();
        selectionChanged();
        emit checksChanged();
        return event->accept();
    }
    LedgerTable::keyPressEvent(event);
}

} // namespace qor

#include "moc_TransactionsTable.cpp"
