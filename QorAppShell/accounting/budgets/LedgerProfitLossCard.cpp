/*
 * Shows a profit and loss report as a card whose lines open to list their transactions, and lays
 * out the same report for paper. A press on a line's button goes to the card's toggle, which sets
 * the state of all the lines, so at most one is open. An opening line builds a table whose model
 * reads rows from a LineRows source as they are asked for, and closing it lets the table go.
 * Activating a row opens its document or, without one, shows it in the transactions tab.
 */
#include "accounting/budgets/LedgerProfitLossCard.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/FocusRing.h"
#include "accounting/ledgerkit/LedgerContext.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/PayablesTotalLine.h"
#include "appearance/RetireWidget.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace qor {
namespace {

// The order is the order on screen, and it also indexes columnTitles and columnWidths, so a new
// column has to be added to all three.
enum Column { actionColumn, dateColumn, payeeColumn, documentColumn, amountColumn, columnCount };

constexpr int transactionRowHeight = 36;
constexpr int headHeight = 24;
constexpr int sideInset = 12;
constexpr int halfGap = 4;
constexpr int actionSize = 28;
constexpr int dateWidth = 96;
constexpr int amountWidth = 90;
// The role under which the action column gives the row's document id; an invalid value means the
// row has none.
constexpr int documentRole = Qt::UserRole + 1;

const QStringList& columnTitles() {
    static const QStringList titles = {QString(), QStringLiteral("Date"), QStringLiteral("Payee"),
                                       QStringLiteral("Document"), QStringLiteral("Amount")};
    return titles;
}

// The widths of the five columns across the given width, each holding half the gap to its neighbours.
std::array<int, columnCount> columnWidths(int width) {
    // The fixed parts come to 270 pixels, the eight half gaps included. A width of 500 leaves 230
    // for payee and document, 115 each, and columns of 44, 104, 123, 123 and 106. Below 270 those
    // two shrink to their gaps and the columns overrun the width.
    const int fixed = sideInset + actionSize + dateWidth + amountWidth + sideInset + 8 * halfGap;
    const int flexible = std::max(0, width - fixed);
    const int payee = flexible / 2;
    return {sideInset + actionSize + halfGap, halfGap + dateWidth + halfGap, halfGap + payee + halfGap,
            halfGap + (flexible - payee) + halfGap, halfGap + amountWidth + sideInset};
}

// Where a column's content goes within its cell.
QRect contentRect(int column, const QRect& cell) {
    switch (column) {
    case actionColumn:
        // The first and last columns have the side inset on their outer edge, so their content is
        // placed by fixed size; the others just give up half a gap on both sides.
        return {cell.left() + sideInset, cell.top() + (cell.height() - actionSize) / 2, actionSize, actionSize};
    case amountColumn:
        return {cell.left() + halfGap, cell.top(), amountWidth, cell.height()};
    default:
        return cell.adjusted(halfGap, 0, -halfGap, 0);
    }
}

QFont captionFont(QFont::Weight weight) { return appFont(12, weight); }

// The titles over the transaction rows, laid out as the rows' columns; silent to screen readers.
class ProfitLossHead : public QWidget {
public:
    explicit ProfitLossHead(QWidget* parent) : QWidget(parent) {
        setFixedHeight(headHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QString());
        // The titles take no part in the mouse: presses and hovering pass to what lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(captionFont(QFont::DemiBold));
        p.setPen(Theme::mutedForeground());
        int left = 0;
        const auto widths = columnWidths(width());
        for (int c = 0; c < columnCount; ++c) {
            const QRect cell(left, 0, widths[static_cast<std::size_t>(c)], height());
            left += cell.width();
            const Qt::Alignment side = c == amountColumn ? Qt::AlignRight : Qt::AlignLeft;
            p.drawText(contentRect(c, cell), static_cast<int>(side | Qt::AlignVCenter), columnTitles()[c]);
        }
    }
};

// Paints the cells entirely by itself, without the base class, so whatever should be visible in a
// row, the mark of the current one included, has to be drawn here.
class ProfitLossRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // Compares rows, not cells, so all the cells of the current row are filled. The mark needs
        // both the keyboard focus and FocusRing's consent.
        if (view && index.row() == view->currentIndex().row() && view->hasFocus() && FocusRing::shownOn(view)) {
            QColor fill = Theme::accent();
            // Scales the colour's own alpha, so an accent that is already translucent becomes
            // fainter still.
            fill.setAlphaF(0.10f * fill.alphaF());
            p->fillRect(option.rect, fill);
            // The faint fill alone is hard to see on the dark card: a bar in the accent marks the row too.
            if (index.column() == actionColumn)
                p->fillRect(QRect(option.rect.left(), option.rect.top(), 3, option.rect.height()), Theme::accent());
        }
        // Drawn after the fill, so the dividing line at the top of the row stays visible on the
        // current row too.
        p->fillRect(QRect(option.rect.left(), option.rect.top(), option.rect.width(), 1), Theme::border());
        const QRect inner = contentRect(index.column(), option.rect);
        if (index.column() == actionColumn) {
            // Follows the two ways activate can go: a document to open, or a ledger context whose
            // tab can be changed. With neither, the icon is muted.
            const bool enabled = index.data(documentRole).isValid() ||
                                 LedgerContext::of(qobject_cast<const QWidget*>(option.widget)) != nullptr;
            const QColor tint = enabled ? Theme::accent() : Theme::mutedForeground();
            const qreal ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
            const QPixmap icon = symbolPixmap(index.data(Qt::DecorationRole).toString(), tint, 16, ratio);
            const QSize size = icon.deviceIndependentSize().toSize();
            p->drawPixmap(
                QRect(QPoint(inner.center().x() - size.width() / 2 + 1, inner.center().y() - size.height() / 2 + 1),
                      size),
                icon);
            p->restore();
            return;
        }
        p->setFont(captionFont(QFont::Normal));
        const bool muted = index.column() == dateColumn || index.column() == documentColumn;
        p->setPen(muted ? Theme::mutedForeground() : Theme::foreground());
        const QString text = index.data(Qt::DisplayRole).toString();
        if (index.column() == amountColumn) {
            drawTabularText(*p, inner, Qt::AlignRight | Qt::AlignVCenter, text);
        } else {
            // Payee and document names are cut with an ellipsis to fit, while the amount above is
            // drawn whole.
            p->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(p->font()).elidedText(text, Qt::ElideRight, inner.width()));
        }
        p->restore();
    }

    // The width is left at 0 because layOutColumns sets the columns, not their content.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, transactionRowHeight}; }
};

// An open line's rows for its table. A row is read from the line's source when first asked for and
// its texts kept in one of a few hundred places, so only the rows in view are ever read.
class ProfitLossRowModel : public QAbstractTableModel {
public:
    // The places are all made here and the vector is not resized later, so the references texts
    // hands out stay good until their place is filled with another row.
    ProfitLossRowModel(const LedgerProfitLossCard::LineRows& rows, bool expenses, QObject* parent)
        : QAbstractTableModel(parent), source(rows), expenses(expenses), kept(keptRows) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(source.count);
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : Column::columnCount;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        // The row is read before the role is looked at, so a question about any role may fetch it
        // from the source.
        const Texts& row = texts(index.row());
        if (index.column() == actionColumn) {
            const QString label =
                row.document ? QStringLiteral("Open Document") : QStringLiteral("Show in Transactions");
            switch (role) {
            case Qt::DecorationRole:
                return row.document ? QStringLiteral("doc.text") : QStringLiteral("arrow.right.circle");
            case Qt::ToolTipRole:
            case Qt::AccessibleTextRole:
                return label;
            case documentRole:
                // Both the delegate's tint and activate take an invalid value to mean that the row
                // has no document.
                return row.document ? QVariant(static_cast<qlonglong>(*row.document)) : QVariant();
            default:
                return {};
            }
        }
        if (role != Qt::DisplayRole) return {};
        switch (index.column()) {
        case dateColumn:
            return row.day;
        case payeeColumn:
            return row.payee;
        case documentColumn:
            return row.documentName;
        default:
            return row.amount;
        }
    }

private:
    // Bounds the memory whatever the length of the list. Rows 256 apart share a place, so more
    // than 256 rows in view at once would keep pushing each other out.
    static constexpr std::size_t keptRows = 256;
    struct Texts {
        // Matches no row, so an unused place is filled the first time it is asked for.
        int row = -1;
        std::optional<std::int64_t> document;
        QString day;
        QString payee;
        QString documentName;
        QString amount;
    };

    const Texts& texts(int row) const {
        // Row 3 and row 259 both belong in place 3. Asking for 259 overwrites 3, and asking for 3
        // again reads it from the source once more.
        Texts& place = kept[static_cast<std::size_t>(row) % keptRows];
        if (place.row == row) return place;
        const LedgerTransaction t = source.at(static_cast<std::size_t>(row));
        const std::string* day = ledgerReportDay(t);
        place.row = row;
        // The document matched to the row comes before the one the row itself names; the icon, its
        // label and activate all follow this choice.
        place.document = t.matchedDocument ? t.matchedDocument : t.documentID;
        place.day = payablesDisplayDate(day ? std::optional(QString::fromStdString(*day)) : std::nullopt);
        place.payee = t.merchant.empty() ? QStringLiteral("\u2014") : QString::fromStdString(t.merchant);
        place.documentName = QString::fromStdString(t.documentName);
        // Signed as the section counts it, so a refund among the expenses shows as a negative
        // amount.
        place.amount = ledgerMoneyText(ProfitLossRows::shownCents(t, expenses), false);
        return place;
    }

    LedgerProfitLossCard::LineRows source;
    bool expenses;
    // Mutable because data() is const yet fills the places as it goes.
    mutable std::vector<Texts> kept;
};

// The 2-pixel rule along the open line's rows, in the muted colour of the current appearance.
class ProfitLossRule : public QWidget {
public:
    explicit ProfitLossRule(QWidget* parent) : QWidget(parent) { setFixedWidth(2); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::muted()); }
};

// A band painted in half the muted colour of the current appearance: painted rather than given a
// sheet, so that a change of appearance repaints it and restyles nothing.
class ProfitLossBand : public QWidget {
public:
    explicit ProfitLossBand(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QColor fill = Theme::muted();
        fill.setAlphaF(0.5f * fill.alphaF());
        QPainter(this).fillRect(rect(), fill);
    }
};

// The section's title and total on a muted band, read as one heading.
QWidget* sectionHeader(const QString& title, std::int64_t cents, QWidget* parent) {
    auto* band = new ProfitLossBand(parent);
    band->setObjectName(QStringLiteral("profitLossSection"));
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(12, 8, 12, 8);
    const QFont font = appFont(14, QFont::DemiBold);
    auto* name = new QLabel(title, band);
    name->setFont(font);
    row->addWidget(name);
    row->addStretch(1);
    auto* total = new QLabel(ledgerMoneyText(cents, false), band);
    total->setFont(font);
    row->addWidget(total);
    // The band carries the title and the total together, so a screen reader gets both from one
    // heading.
    band->setAccessibleName(title + QStringLiteral(", ") + total->text());
    markAccessibleHeading(band);
    return band;
}

} // namespace

PaperReport LedgerProfitLossCard::paper(const LedgerProfitLoss& report, const QString& span) {
    std::vector<PaperRow> rows;
    // Adds one section with its total beside the title and its lines indented one step below. The
    // lines keep the report's order, and their transactions are not printed.
    const auto section = [&rows](const QString& title, std::int64_t total,
                                 const std::vector<LedgerProfitLoss::Line>& lines) {
        rows.push_back({PaperRow::Kind::section, {title, ledgerMoneyText(total, false)}, 0});
        for (const LedgerProfitLoss::Line& line : lines)
            rows.push_back(
                {PaperRow::Kind::line, {QString::fromStdString(line.name), ledgerMoneyText(line.cents, false)}, 1});
    };
    section(QStringLiteral("Revenue"), report.revenueCents(), report.revenue);
    section(QStringLiteral("Expenses"), report.expenseCents(), report.expenses);
    rows.push_back(
        {PaperRow::Kind::total, {QStringLiteral("Net Income"), ledgerMoneyText(report.netIncome(), false)}, 0});
    PaperReport out = PaperReport::titled(QStringLiteral("Profit and Loss"), QStringLiteral("Profit & Loss: ") + span);
    // rows is moved into the table, so all the sections and the net income have to be in it by
    // now.
    out.blocks.push_back(PaperBlock::table({{QStringLiteral("Category"), false, PaperColumn::Width::fill},
                                            {QStringLiteral("Amount"), true, PaperColumn::Width::fit}},
                                           std::move(rows), false));
    return out;
}

LedgerProfitLossCard::LedgerProfitLossCard(LedgerProfitLoss report, const QString& span, Open o, QWidget* parent)
    : LedgerProfitLossCard(std::make_shared<const LedgerProfitLoss>(std::move(report)), span, std::move(o), parent) {}

LedgerProfitLossCard::LedgerProfitLossCard(std::shared_ptr<const LedgerProfitLoss> report, const QString& span, Open o,
                                           QWidget* parent, RowsOf r)
    : QorCard(24, parent), statement(std::move(report)), open(std::move(o)), rowsOf(std::move(r)) {
    content()->setSpacing(24);
    auto* title = new QLabel(QStringLiteral("Profit & Loss: ") + span, this);
    title->setObjectName(QStringLiteral("profitLossTitle"));
    // The span is shown as it is written, even if it holds characters that would otherwise be read
    // as markup.
    title->setTextFormat(Qt::PlainText);
    title->setFont(appFont(16, QFont::DemiBold));
    title->setWordWrap(true);
    markAccessibleHeading(title);
    content()->addWidget(title);

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto addSection = [&](const QString& name, std::int64_t total,
                                const std::vector<LedgerProfitLoss::Line>& section, bool expenses) {
        column->addWidget(sectionHeader(name, total, body));
        for (const LedgerProfitLoss::Line& line : section) {
            const QString key = lineKey(expenses, line.name);
            // The lines start closed. The callback carries the key rather than the widget, and
            // toggle finds the line by it.
            auto* shown = new ProfitLossLine(
                line, expenses, false, open, [this, key] { toggle(key); }, body, rowsOf);
            // The object name is the line's identity: toggle and line() compare it with the key,
            // so changing it elsewhere would cut the line off from both.
            shown->setObjectName(key);
            column->addWidget(shown);
            lines.append(shown);
        }
    };
    addSection(QStringLiteral("Revenue"), statement->revenueCents(), statement->revenue, false);
    addSection(QStringLiteral("Expenses"), statement->expenseCents(), statement->expenses, true);
    auto* rule = new PayablesDoubleRule(body);
    column->addWidget(rule);
    column->addSpacing(8);
    auto* net = new PayablesTotalLine(QStringLiteral("Net Income"), statement->netIncome(), true, true, body);
    net->setObjectName(QStringLiteral("profitLossNet"));
    column->addWidget(net);
    content()->addWidget(body);
}

// The section is part of the key because one category can have a line in both, such as a refund
// and a charge under a category named "Income": "Revenue/Income" and "Expenses/Income".
QString LedgerProfitLossCard::lineKey(bool expenses, const std::string& name) {
    return (expenses ? QStringLiteral("Expenses/") : QStringLiteral("Revenue/")) + QString::fromStdString(name);
}

void LedgerProfitLossCard::toggle(const QString& key) {
    // With A open, pressing B makes B the key and the loop closes A as it opens B. Pressing B
    // again clears the key, which then equals no line's name, and all are closed.
    if (openKey == key) {
        openKey.reset();
    } else {
        openKey = key;
    }
    for (ProfitLossLine* line : lines) line->setExpanded(openKey == line->objectName());
}

ProfitLossLine* LedgerProfitLossCard::line(const QString& key) const {
    for (ProfitLossLine* line : lines)
        if (line->objectName() == key) return line;
    // Null when the report has no line of that section and name.
    return nullptr;
}

ProfitLossLineButton::ProfitLossLineButton(QString n, std::int64_t c, QWidget* parent)
    : QAbstractButton(parent), name(std::move(n)), cents(c) {
    setFont(appFont(14));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Also gives the button its first accessible name, so name and cents must be set before it.
    setOpen(false);
}

void ProfitLossLineButton::setOpen(bool open) {
    shown = open;
    // The state is spoken as part of the name, so it has to be composed again whenever the line
    // opens or closes.
    setAccessibleName(name + QStringLiteral(", ") + ledgerMoneyText(cents, false) + QStringLiteral(", ") +
                      (open ? QStringLiteral("transactions shown") : QStringLiteral("transactions hidden")));
    update();
}

QSize ProfitLossLineButton::sizeHint() const {
    // Repeats the measures of paintEvent: 12 on both sides, 14 for the 10-pixel chevron and its
    // gap of 4, and 16 between name and amount. A change there belongs here too.
    return {24 + 14 + fontMetrics().horizontalAdvance(name) + 16 + tabularWidth(font(), ledgerMoneyText(cents, false)),
            fontMetrics().height() + 12};
}

bool ProfitLossLineButton::event(QEvent* e) {
    // The hover fill depends on underMouse(), so entering and leaving must each cause a repaint.
    // WA_Hover, set in the constructor, makes these events arrive.
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
    return QAbstractButton::event(e);
}

void ProfitLossLineButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (underMouse()) {
        QColor fill = Theme::muted();
        fill.setAlphaF(0.4 * fill.alphaF());
        p.fillRect(rect(), fill);
    }
    const QRect inner = rect().adjusted(12, 6, -12, -6);
    const QPixmap chevron =
        symbolPixmap(QStringLiteral("chevron.right"), Theme::mutedForeground(), 10, devicePixelRatioF());
    const QSizeF size = chevron.deviceIndependentSize();
    p.save();
    // The origin moves to the chevron's middle, so the quarter turn that points it down when open
    // spins it in place. The restore below brings back plain coordinates for the text.
    p.translate(inner.left() + size.width() / 2, inner.center().y() + 0.5);
    if (shown) p.rotate(90);
    p.drawPixmap(QPointF(-size.width() / 2, -size.height() / 2), chevron);
    p.restore();
    const QString money = ledgerMoneyText(cents, false);
    const int moneyWidth = tabularWidth(font(), money);
    p.setPen(Theme::foreground());
    drawTabularText(p, inner, Qt::AlignRight | Qt::AlignVCenter, money);
    const int nameLeft = inner.left() + static_cast<int>(size.width()) + 4;
    // The amount takes its width first and the name gets what remains, cut with an ellipsis; in a
    // very narrow button that is 0, not a negative width.
    const int room = std::max(0, inner.right() - moneyWidth - 16 - nameLeft);
    p.drawText(QRect(nameLeft, inner.top(), room, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(name, Qt::ElideRight, room));
}

ProfitLossRows::ProfitLossRows(LedgerProfitLossCard::LineRows rows, bool expenses, LedgerProfitLossCard::Open o,
                               QWidget* parent)
    : QTableView(parent), source(std::move(rows)), open(std::move(o)) {
    setObjectName(QStringLiteral("profitLossRows"));
    // The model gets the source for its texts, while the table keeps its own for the row count and
    // for activate.
    auto* model = new ProfitLossRowModel(source, expenses, this);
    setModel(model);
    setItemDelegate(new ProfitLossRowDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One fixed height for all the rows, which the table's height below is calculated from.
    verticalHeader()->setDefaultSectionSize(transactionRowHeight);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    // Nothing is ever selected; the current index alone says which row the keyboard is on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar decided once, so that the columns are laid out for the width they keep.
    const bool scrolls = source.count > static_cast<std::size_t>(shownRows);
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Scrolling goes by the pixel, so the single step is set to a row's height to move one row at
    // a time.
    verticalScrollBar()->setSingleStep(transactionRowHeight);
    setStyleSheet(QStringLiteral("QTableView { background: transparent; }"));
    // The table is as tall as its rows, 108 pixels for three of them, until shownRows is reached;
    // from there on it scrolls.
    setFixedHeight(transactionRowHeight * static_cast<int>(std::min(source.count, std::size_t{shownRows})));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Gives a row the sign it has in its line's sum: a charge of 5000 and a refund of 1200 show as
// 5000 and -1200 under a line of 3800.
std::int64_t ProfitLossRows::shownCents(const LedgerTransaction& transaction, bool expenses) {
    if (expenses && transaction.isCredit()) return -transaction.cents;
    return transaction.cents;
}

void ProfitLossRows::activate(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= source.count) return;
    const QVariant document = model()->index(row, actionColumn).data(documentRole);
    // A row with a document stops here even when no open callback was given; it does not fall back
    // to the transactions tab.
    if (document.isValid()) {
        if (open) open(document.toLongLong());
        return;
    }
    LedgerContext* context = LedgerContext::of(this);
    if (!context) return;
    const LedgerTransaction t = source.at(static_cast<std::size_t>(row));
    // This is the row's own date, not the paid date that the Date column prefers. A row without
    // one passes an empty text.
    const QString day = QString::fromStdString(t.date.value_or(std::string()));
    // The request is stored before the tab changes, so it is already waiting when the transactions
    // tab comes up.
    TransactionsOpening::pending() =
        TransactionsOpening{QStringLiteral("All"), QString::fromStdString(t.merchant), day, day};
    context->setTab(AccountingTab::transactions);
}

void ProfitLossRows::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Only a left release over the icon's column activates; elsewhere the mouse keeps the table's
    // usual behaviour.
    if (event->button() == Qt::LeftButton && index.isValid() && index.column() == actionColumn) activate(index.row());
    QTableView::mouseReleaseEvent(event);
}

void ProfitLossRows::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // These keys act on the whole current row whichever cell is current, and are used up even when
    // there is no current row.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        if (currentIndex().isValid()) activate(currentIndex().row());
        event->accept();
        return;
    }
    // The rows are the list's items, so Home and End go to the first and the last of them.
    if ((key == Qt::Key_Home || key == Qt::Key_End) && event->modifiers() == Qt::NoModifier &&
        model()->rowCount() > 0) {
        setCurrentIndex(model()->index(key == Qt::Key_Home ? 0 : model()->rowCount() - 1, dateColumn));
        scrollTo(currentIndex());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// The current row is shown across all its cells, so a move or a change of focus repaints the rows.
void ProfitLossRows::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();
}

void ProfitLossRows::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void ProfitLossRows::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    viewport()->update();
    // The list lies in the page's scroll area: a row reached from the keyboard is brought into its view.
    if (!hasFocus() || !current.isValid()) return;
    // Climbs to the nearest scroll area that has a widget and stops there, leaving areas further
    // out alone.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget()) {
            const QRect row = visualRect(current);
            const QPoint centre = viewport()->mapTo(area->widget(), QPoint(0, row.center().y()));
            // The margin is half a row and one pixel, 19 for a row of 36, so the row is brought
            // into view whole rather than just its middle.
            area->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 1);
            return;
        }
}

void ProfitLossRows::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    layOutColumns();
}

void ProfitLossRows::layOutColumns() {
    // Uses the viewport's width, which leaves out the scroll bar, so the amounts are not laid out
    // beneath it.
    const auto widths = columnWidths(viewport()->width());
    for (int c = 0; c < columnCount; ++c) setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
}

ProfitLossLine::ProfitLossLine(const LedgerProfitLoss::Line& l, bool e, bool expanded, LedgerProfitLossCard::Open o,
                               std::function<void()> toggle, QWidget* parent, LedgerProfitLossCard::RowsOf r)
    : QWidget(parent), line(l), expenses(e), open(std::move(o)), rowsOf(std::move(r)) {
    column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    press = new ProfitLossLineButton(QString::fromStdString(line.name), line.cents, this);
    // The press does not open the line itself. It asks the owner, which answers through
    // setExpanded and closes the other lines in the same pass.
    connect(press, &QAbstractButton::clicked, this, [toggle = std::move(toggle)] { toggle(); });
    column->addWidget(press);
    // Comes last because setExpanded needs both the button and the layout.
    setExpanded(expanded);
}

// The rows are made when the line opens and let go when it closes.
void ProfitLossLine::setExpanded(bool expanded) {
    press->setOpen(expanded);
    // The card calls this on all its lines at each press, so a line already in the wanted state
    // must keep its panel rather than build a second one.
    if (expanded == (panel != nullptr)) return;
    if (!expanded) {
        // panel is cleared as the widget is handed over, so the line counts as closed at once and
        // can be opened again with a new panel.
        retireWidget(std::exchange(panel, nullptr));
        // The table belongs to the retired panel, so the pointer must not outlast it.
        rows = nullptr;
        return;
    }
    panel = new QWidget(this);
    auto* indent = new QHBoxLayout(panel);
    indent->setContentsMargins(32, 4, 0, 4);
    indent->setSpacing(0);
    indent->addWidget(new ProfitLossRule(panel));
    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(new ProfitLossHead(panel));
    const LedgerProfitLoss::Line& own = line;
    rows = new ProfitLossRows(
        rowsOf ? rowsOf(line)
               : LedgerProfitLossCard::LineRows{line.transactions.size(),
                                                [&own](std::size_t i) { return own.transactions[i]; }},
        expenses, open, panel);
    stack->addWidget(rows);
    indent->addLayout(stack, 1);
    column->addWidget(panel);
}

} // namespace qor

#include "moc_LedgerProfitLossCard.cpp"
