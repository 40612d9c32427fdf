/*
 * Builds the widget for one suggested pair, along with the text it shows and speaks. Static
 * helpers turn names, scores and dates into strings; the constructor lays out the header from them
 * once, and setExpanded alone creates and drops the document columns below it. Clicks and menu
 * choices leave the row through the callbacks in fields_, which are tested before each call
 * because an empty std::function throws. Colours are fixed when the name text and the chevron are
 * drawn, so both are drawn again when the appearance changes.
 */
#include "people/EntityReviewRow.h"

#include "appearance/AppStyle.h"
#include "appearance/RetireWidget.h"
#include "appearance/SymbolLabel.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "controls/EntityPalette.h"
#include "controls/ToneLabel.h"
#include "helpers/CalendarLogic.h"

#include "people/EntityText.h"

#include <theme/Theme.h>

#include <QContextMenuEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace qor {
namespace {

// Falls back to addedAt when the card date is absent or doesn't read. Both values are compared
// with each other, so they must share a unit, the seconds since the epoch that entityDayText also
// reads.
double sortDate(const LibraryRow& row) { return EntityItem::day(row.date).value_or(row.addedAt); }

} // namespace

// The fraction of a second is dropped and the rest is read in the local time zone, so the calendar
// day shown depends on that zone.
QString entityDayText(const std::optional<std::string>& date) {
    const auto day = EntityItem::day(date);
    if (!day) return {};
    return formatDateSkeleton(QDateTime::fromSecsSinceEpoch(qint64(*day)).date(), "yMMMd");
}

QString EntityReviewRow::percent(double score) { return percentText(std::clamp(score, 0.0, 1.0)); }

// Both names go through the matcher's own tokens, so pieces are compared as the matcher sees words
// and not as raw text. If tokens gives anna and berg for one name and anna and holm for the other,
// the piece Anna stays plain and Berg is emphasised.
std::vector<EntityReviewRow::Piece> EntityReviewRow::namePieces(const std::string& name, const std::string& against) {
    const std::vector<std::string> others = EntityMatch::tokens(against);
    const std::set<std::string> other(others.begin(), others.end());
    std::vector<Piece> pieces;
    // Empty parts are kept: a name with two spaces in a row yields an empty piece between them,
    // and nameText gets both spaces back when it joins the pieces with one space each.
    for (const QString& piece : qtext(name).split(QLatin1Char(' '))) {
        const std::vector<std::string> words = EntityMatch::tokens(piece.toStdString());
        // One missing word is enough: a piece that splits into two tokens is emphasised whole even
        // if the other name has one of them.
        const bool missing =
            std::any_of(words.begin(), words.end(), [&](const std::string& w) { return !other.contains(w); });
        pieces.push_back({piece, !words.empty() && missing});
    }
    return pieces;
}

// The theme's colours are written into the markup as hex values, so the result goes stale when the
// appearance changes and has to be built again.
QString EntityReviewRow::nameText(const std::string& name, const std::string& against) {
    QStringList shown;
    const QString muted = Theme::mutedForeground().name();
    const QString strong = Theme::foreground().name();
    for (const Piece& piece : namePieces(name, against)) {
        // Escaped because the label renders rich text: a name holding < or & would otherwise be
        // read as markup.
        const QString text = piece.text.toHtmlEscaped();
        // Colour and text go in through one arg call, which fills both places in a single pass.
        // With two chained calls, a name containing %2 would have its own characters replaced.
        shown << (piece.emphasised
                      ? QStringLiteral("<span style=\"color:%1; font-weight:600\">%2</span>").arg(strong, text)
                      : QStringLiteral("<span style=\"color:%1\">%2</span>").arg(muted, text));
    }
    // Spaces kept as they are, two in a row included.
    return QStringLiteral("<span style=\"white-space:pre\">") + shown.join(QLatin1Char(' ')) +
           QStringLiteral("</span>");
}

QString EntityReviewRow::spokenSummary(const EntityItem& item) {
    const QString counted = item.statementOnly
                                ? QStringLiteral("seen only on statements")
                                : inflectedCount(qint64(item.documents.size()), QStringLiteral("document"));
    return QStringList{qtext(item.name), kindText(item.kind), counted}.join(QStringLiteral(", "));
}

// With a score of 0.87 and a clue, an English locale gives "A and B, names 87% alike. " followed
// by the clue.
QString EntityReviewRow::spokenLabel(const EntitySuggestion& pair) {
    QString label = qtext(pair.one.name) + QStringLiteral(" and ") + qtext(pair.other.name) +
                    QStringLiteral(", names ") + percent(pair.score) + QStringLiteral(" alike");
    if (pair.clue) label += QStringLiteral(". ") + qtext(*pair.clue);
    return label;
}

// Sorts a copy, so the entity keeps its own order. Five documents come back as three, two as two,
// and none as an empty list.
std::vector<LibraryRow> EntityReviewRow::newest(const EntityItem& item) {
    std::vector<LibraryRow> rows = item.documents;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const LibraryRow& a, const LibraryRow& b) { return sortDate(a) > sortDate(b); });
    if (rows.size() > 3) rows.resize(3);
    return rows;
}

// The argument is moved from before the body runs, so everything below must read fields_ and not
// fields.
EntityReviewRow::EntityReviewRow(Fields fields, QWidget* parent) : EntityRowFrame(parent), fields_(std::move(fields)) {
    setObjectName(QStringLiteral("entityReview.row"));
    setAccessibleName(spokenLabel(fields_.pair));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    // Without an open callback chevron_ stays null, and setExpanded takes that null to mean that
    // the row has no documents to show.
    if (fields_.open) {
        chevron_ = new QToolButton(this);
        chevron_->setAutoRaise(true);
        chevron_->setFixedSize(24, 24);
        connect(chevron_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
        // The chevron is the connection's context, so the redraw stops when it is destroyed;
        // drawChevron uses the pointer without a check.
        connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, chevron_, [this] { drawChevron(); });
        header->addWidget(chevron_);
    }
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(nameButton(fields_.pair.one, fields_.pair.other, true));
    QLabel* arrow = makeSymbolLabel(
        QStringLiteral("arrow.left.arrow.right"), [] { return Theme::mutedForeground(); }, 12, this);
    arrow->setAccessibleName({});
    line->addWidget(arrow);
    line->addWidget(nameButton(fields_.pair.other, fields_.pair.one, false));
    line->addStretch();
    names->addLayout(line);
    if (fields_.pair.clue) {
        auto* clue = new EntityIconLabel(
            qtext(*fields_.pair.clue), QStringLiteral("link"), appCaptionFont(),
            [] { return Theme::mutedForeground(); }, this);
        clue->setObjectName(QStringLiteral("entityReview.clue"));
        names->addWidget(clue);
    }
    // The stretch gives the names all the spare width, which pushes the percentage and the
    // controls to the far edge.
    header->addLayout(names, 1);
    auto* likeness = new ToneLabel(
        percent(fields_.pair.score), appBodyFont(), [] { return Theme::foreground(); }, this);
    likeness->setObjectName(QStringLiteral("entityReview.percent"));
    likeness->setToolTip(QStringLiteral("How alike the names are"));
    // The row's accessible name already speaks the percentage, so the label gets no name of its
    // own.
    likeness->setAccessibleName({});
    header->addWidget(likeness);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    if (fields_.actions)
        for (QWidget* control : fields_.actions(this)) actions->addWidget(control);
    header->addLayout(actions);
    column->addLayout(header);
    // Gives the chevron its first icon and accessible name, which were not set when it was made.
    setExpanded(false);
}

QWidget* EntityReviewRow::nameButton(const EntityItem& item, const EntityItem& other, bool first) {
    auto* button = new QPushButton(this);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setObjectName(first ? QStringLiteral("entityReview.first") : QStringLiteral("entityReview.second"));
    button->setAccessibleName((first ? QStringLiteral("First ") : QStringLiteral("Second ")) + kindText(item.kind) +
                              QStringLiteral(": ") + spokenSummary(item));
    button->setAccessibleDescription(QStringLiteral("Shows its documents and totals"));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* name = new QLabel(button);
    name->setObjectName(QStringLiteral("entityReview.name"));
    name->setTextFormat(Qt::RichText);
    name->setFont(appBodyFont());
    name->setToolTip(qtext(item.name).toHtmlEscaped());
    // Lets the click fall through to the button; a label that took mouse events would cover part
    // of it.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Holds copies of both items, so a later repaint doesn't depend on the arguments. The label is
    // the connection's context and ends it when destroyed.
    const auto paint = [name, item, other] { name->setText(nameText(item.name, other.name)); };
    paint();
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, name, paint);
    row->addWidget(name);
    EntityIconLabel* count = item.statementOnly
                                 ? new EntityIconLabel(
                                       QStringLiteral("statements"), QStringLiteral("creditcard"), appCaptionFont(),
                                       [] { return Theme::mutedForeground(); }, button)
                                 : new EntityIconLabel(
                                       QString::number(item.documents.size()), QStringLiteral("doc.text"),
                                       appCaptionFont(), [] { return Theme::mutedForeground(); }, button);
    count->setToolTip(item.statementOnly ? QStringLiteral("Seen only on statements")
                                         : inflectedCount(qint64(item.documents.size()), QStringLiteral("document")));
    count->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(count);
    // A push button sizes itself from its own text and icon, and this one has neither, so the size
    // comes from the layout inside it. That needs the name painted and both labels added first.
    button->setMinimumSize(row->sizeHint());
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(button, &QPushButton::clicked, this, [this, item] {
        if (fields_.show) fields_.show(item);
    });
    return button;
}

// Builds one entity's column: its name, a caption if it was seen only on statements, then a button
// for each document that newest returns.
QWidget* EntityReviewRow::newestDocuments(const EntityItem& item) {
    auto* list = new QWidget(this);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* name = mutedCaption(qtext(item.name), list);
    column->addWidget(name);
    if (item.statementOnly) column->addWidget(mutedCaption(QStringLiteral("Seen only on statements"), list));
    for (const LibraryRow& row : newest(item)) {
        auto* button = new QPushButton(list);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
        button->setAccessibleDescription(QStringLiteral("Opens the document"));
        auto* line = new QHBoxLayout(button);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* title = new ToneLabel(
            qtext(row.title.value_or(row.name)), appCaptionFont(), [] { return Theme::foreground(); }, button);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(title);
        // Empty for a document whose card date doesn't read. Such a document is still sorted by
        // the date it was added, but that date is not shown or spoken.
        const QString day = entityDayText(row.date);
        if (!day.isEmpty()) {
            auto* date = mutedCaption(day, button);
            date->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(date);
        }
        button->setAccessibleName(title->text() + (day.isEmpty() ? QString() : QStringLiteral(", ") + day));
        line->addStretch();
        // The button's own size hint ignores the layout inside it, so without this the text could
        // be cut off.
        button->setMinimumHeight(line->sizeHint().height());
        // The id is copied because the list being looped over is a temporary that is gone before
        // any click.
        connect(button, &QPushButton::clicked, this, [this, id = row.id] {
            if (fields_.open) fields_.open(id);
        });
        column->addWidget(button);
    }
    column->addStretch();
    return list;
}

// Drawn again at each switch: an icon keeps the colour it was drawn in.
void EntityReviewRow::drawChevron() {
    chevron_->setIcon(symbolIcon(expanded_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                 Theme::mutedForeground()));
}

// Can be called again with the same value: a second expand keeps the columns already built. The
// flag is set before the chevron test, so isExpanded() gives the last value asked for even on a
// row without a chevron.
void EntityReviewRow::setExpanded(bool expanded) {
    expanded_ = expanded;
    if (!chevron_) return;
    drawChevron();
    chevron_->setAccessibleName(expanded_ ? QStringLiteral("Hide documents") : QStringLiteral("Show documents"));
    if (!expanded_) {
        // The member is cleared as the widget is handed over, so the next expand builds new
        // columns and never reuses a retiring one. The constructor's first collapse passes null
        // here.
        retireWidget(std::exchange(documents_, nullptr));
        return;
    }
    if (documents_) return;
    documents_ = new QWidget(this);
    documents_->setObjectName(QStringLiteral("entityReview.documents"));
    auto* both = new QHBoxLayout(documents_);
    both->setContentsMargins(28, 0, 0, 0);
    both->setSpacing(16);
    both->addWidget(newestDocuments(fields_.pair.one), 1, Qt::AlignTop);
    both->addWidget(newestDocuments(fields_.pair.other), 1, Qt::AlignTop);
    // The cast is unchecked and relies on the constructor having installed a QVBoxLayout; another
    // layout type there would break this line.
    static_cast<QVBoxLayout*>(layout())->addWidget(documents_);
}

// The page's items come first. If it supplies none, the separator leads the menu, and QMenu hides
// a leading separator by default.
void EntityReviewRow::fillMenu(QMenu& menu) const {
    if (fields_.menu) fields_.menu(menu);
    menu.addSeparator();
    const auto& [one, other] = std::tie(fields_.pair.one, fields_.pair.other);
    // The row is the action's context, so the choice does nothing once the row is gone. The item
    // is read from fields_ when chosen.
    menu.addAction(QStringLiteral("Show %1").arg(qtext(one.name)), this, [this] {
        if (fields_.show) fields_.show(fields_.pair.one);
    });
    menu.addAction(QStringLiteral("Show %1").arg(qtext(other.name)), this, [this] {
        if (fields_.show) fields_.show(fields_.pair.other);
    });
}

// Not a menu of its own loop: the list is drawn again while it is open, and the row goes with it.
void EntityReviewRow::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    // Frees the menu as it closes; otherwise each right click would leave one more child on the
    // row until the row itself is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu);
    menu->popup(event->globalPos());
}

} // namespace qor

#include "moc_EntityReviewRow.cpp"
