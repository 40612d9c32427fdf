/*
 * Shows fetch rows as cards and reports a press or key inside one as the row's position. setRows
 * is the way in: it compares the new rows with the ones kept, builds cards anew when the ids or
 * their order differ, and then hands each row to its card, which passes it on to the painted
 * information column. Rows and cards are parallel vectors, so an index means the same row in both.
 * The column measures itself in one method and paints in another, and the two must add up the same
 * heights.
 */
#include "fetchpage/TriggersInboxRow.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/RetireWidget.h"
#include "appearance/Symbols.h"

#include <theme/Theme.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

namespace {

constexpr int padding = 16;
constexpr int pillHeight = 20;
constexpr int gap = 8;
constexpr int rowSpacing = 8; // between rows

QFont pillFont() { return appFont(12, QFont::Medium); }

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

// The 20 is side room, 10 on either side of the centred text: a text 45 wide gets a pill 65 wide.
int pillWidth(const QString& text) { return QFontMetrics(pillFont()).horizontalAdvance(text) + 20; }

// The caption's lines at a width.
int wrappedHeight(const QString& text, const QFont& font, int width) {
    if (text.isEmpty()) return 0;
    // The 10000 only leaves room for wrapping downwards; the height returned is that of the
    // wrapped text. The width is held to at least 1 because the warning passes its room less 16,
    // which can be zero or negative in a very narrow column.
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::TextWordWrap, text).height();
}

// Leaves its own font and pen set on the painter, so whoever draws text afterwards sets both
// again.
void paintPill(QPainter& painter, const QRect& rect, const QString& text, PillStyle style) {
    QPainterPath capsule;
    // The half-unit inset puts the middle of the one-wide line on pixel centres, which keeps it
    // sharp and inside the rectangle: a pill 20 high is drawn from 0.5 to 19.5.
    capsule.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), rect.height() / 2.0, rect.height() / 2.0);
    QColor ink = Theme::foreground();
    switch (style) {
    case PillStyle::outline:
        painter.setPen(QPen(Theme::strongBorder(), 1));
        painter.drawPath(capsule);
        break;
    case PillStyle::secondary:
        painter.fillPath(capsule, Theme::muted());
        break;
    case PillStyle::warning:
    case PillStyle::destructive:
    case PillStyle::success: {
        const QColor tint = style == PillStyle::warning       ? Theme::warning()
                            : style == PillStyle::destructive ? Theme::destructive()
                                                              : Theme::success();
        // The destructive pill writes in a text colour of its own over its tint; the warning and
        // success pills use the tint for the text too.
        ink = style == PillStyle::destructive ? Theme::destructiveText() : tint;
        painter.fillPath(capsule, withAlpha(tint, 0.1));
        painter.setPen(QPen(withAlpha(tint, 0.3), 1));
        painter.drawPath(capsule);
        break;
    }
    }
    painter.setFont(pillFont());
    painter.setPen(ink);
    painter.drawText(rect, Qt::AlignCenter, text);
}

} // namespace

// The information column: pills, title, detail, caption and warning, painted; read as one text.
class TriggersInboxInfo : public QWidget {
public:
    explicit TriggersInboxInfo(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // New texts can wrap to another number of lines, so the layout is told to ask for the height
    // again besides the repaint. The accessible name is needed because painted text is not there
    // for assistive technology to find.
    void setRow(const TriggersInboxRow& row) {
        row_ = row;
        setAccessibleName(row.spoken());
        updateGeometry();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    // Must mirror paintEvent step by step, or the last lines are cut off or leave a gap. With a
    // label line of 17 and caption lines of 14, pills and title take 20 + 6 + 17 = 43, a detail
    // brings it to 59, and a caption wrapped to two lines adds 2 + 28 and makes 89.
    int heightForWidth(int room) const override {
        const QFontMetrics caption(appCaptionFont());
        int height = pillHeight + 6 + QFontMetrics(appLabelFont()).height();
        if (!row_.detail.isEmpty()) height += 2 + caption.height();
        if (!row_.caption.isEmpty()) height += 2 + wrappedHeight(row_.caption, appCaptionFont(), room);
        // The warning wraps in 16 less than the full width: 12 for its symbol and 4 between symbol
        // and text.
        if (row_.warning) height += 4 + wrappedHeight(*row_.warning, appCaptionFont(), room - 16);
        return height;
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    // The least height is taken at the current width, so that wrapped lines keep their room; with
    // no width yet, the 320 of sizeHint stands in.
    QSize minimumSizeHint() const override { return {40, heightForWidth(width() > 0 ? width() : 320)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int room = width();
        int top = 0;
        // The source pill takes its width first and the status pill gets what is left, or is not
        // painted at all. In a room of 200, a source pill of 90 puts the status at 96 with at most
        // 104 to fill.
        const int sourceWidth = std::min(room, pillWidth(row_.source));
        paintPill(p, QRect(0, top, sourceWidth, pillHeight), row_.source, PillStyle::outline);
        const int statusLeft = sourceWidth + 6;
        if (row_.status && statusLeft < room)
            paintPill(p, QRect(statusLeft, top, std::min(room - statusLeft, pillWidth(row_.status->text)), pillHeight),
                      row_.status->text, row_.status->style);
        top += pillHeight + 6;
        const QFontMetrics label(appLabelFont());
        p.setFont(appLabelFont());
        p.setPen(Theme::foreground());
        p.drawText(QRect(0, top, room, label.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   label.elidedText(row_.title, Qt::ElideRight, room));
        top += label.height();
        const QFontMetrics caption(appCaptionFont());
        p.setFont(appCaptionFont());
        p.setPen(Theme::mutedForeground());
        if (!row_.detail.isEmpty()) {
            top += 2;
            // The detail loses its middle when it is too long, so its beginning and its end stay
            // readable, while the title above loses its end.
            p.drawText(QRect(0, top, room, caption.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       caption.elidedText(row_.detail, Qt::ElideMiddle, room));
            top += caption.height();
        }
        if (!row_.caption.isEmpty()) {
            top += 2;
            const int height = wrappedHeight(row_.caption, appCaptionFont(), room);
            p.drawText(QRect(0, top, room, height), Qt::AlignLeft | Qt::TextWordWrap, row_.caption);
            top += height;
        }
        if (row_.warning) {
            top += 4;
            const int height = wrappedHeight(*row_.warning, appCaptionFont(), room - 16);
            // Drawn one lower than the text's top to sit level with the first line, and made for
            // the screen's pixel ratio so that it stays sharp when scaled.
            p.drawPixmap(QRect(0, top + 1, 12, 12), symbolPixmap(QStringLiteral("exclamationmark.triangle"),
                                                                 Theme::warning(), 12, devicePixelRatioF()));
            p.setPen(Theme::warning());
            p.drawText(QRect(16, top, room - 16, height), Qt::AlignLeft | Qt::TextWordWrap, *row_.warning);
        }
    }

private:
    TriggersInboxRow row_;
};

// Follows the painted order from top to bottom. Absent or empty optional parts are skipped, so no
// doubled comma is read out.
QString TriggersInboxRow::spoken() const {
    QStringList parts{source};
    if (status) parts << status->text;
    parts << title;
    if (!detail.isEmpty()) parts << detail;
    if (!caption.isEmpty()) parts << caption;
    if (warning) parts << *warning;
    return parts.join(QStringLiteral(", "));
}

// One row in its card: the information column, then the buttons.
class TriggersInboxCard : public QWidget {
public:
    TriggersInboxCard(TriggersInboxList& list, int position, QWidget* parent) : QWidget(parent), list_(list) {
        // The position never changes in a card's life. That holds because setRows builds new cards
        // whenever an id moves to another place.
        position_ = position;
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(padding, padding, padding, padding);
        line->setSpacing(gap);
        info_ = new TriggersInboxInfo(this);
        line->addWidget(info_, 1);
        dismiss_ = makeButton(QString(), ButtonVariant::ghost, true, this);
        run_ = makeButton(QString(), ButtonVariant::primary, true, this);
        for (QPushButton* button : {dismiss_, run_}) {
            // Both buttons take the focus by Tab and by click; the card's ring and its key
            // handling depend on the focus being on one of them.
            button->setFocusPolicy(Qt::StrongFocus);
            line->addWidget(button, 0, Qt::AlignVCenter);
        }
        connect(run_, &QPushButton::clicked, this, [this] { emit list_.runRequested(position_); });
        connect(dismiss_, &QPushButton::clicked, this, [this] { emit list_.dismissRequested(position_); });
        // The ring follows the focus into and out of the row's buttons.
        connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
    }
    void setRow(const TriggersInboxRow& row) {
        row_ = row;
        info_->setRow(row);
        run_->setText(row.runLabel);
        run_->setAccessibleName(row.runLabel + u' ' + row.title);
        // A hidden button gives up its room in the layout and its stop in the Tab order. This runs
        // at each update, since a row with the same id can gain or lose its dismiss label.
        dismiss_->setVisible(row.dismissLabel.has_value());
        dismiss_->setText(row.dismissLabel.value_or(QString()));
        dismiss_->setAccessibleName(row.dismissLabel.value_or(QString()) + u' ' + row.title);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(card, Theme::background());
        // True only for a widget inside the card, as a widget is not its own ancestor; with
        // nothing in focus the answer is false and the plain border is drawn.
        const bool focused = isAncestorOf(QApplication::focusWidget());
        p.setPen(QPen(focused ? Theme::accent() : Theme::border(), focused ? 2 : 1));
        p.drawPath(card);
    }
    // Return presses the button in focus, Delete dismisses the row; the buttons leave both to the row.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // When the focus is not on a button of this card, the run button is pressed instead.
            auto* pressed = qobject_cast<QPushButton*>(QApplication::focusWidget());
            (pressed && isAncestorOf(pressed) ? pressed : run_)->click();
            return event->accept();
        }
        // The label has to be checked because click() works on a hidden button too. Without a
        // label the key goes to the base class, which ignores it and so lets the parent widget
        // have it.
        if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && row_.dismissLabel) {
            dismiss_->click();
            return event->accept();
        }
        QWidget::keyPressEvent(event);
    }

private:
    TriggersInboxList& list_;
    int position_ = 0;
    // Kept beside the column's copy because the key handling needs to know whether the row can be
    // dismissed.
    TriggersInboxRow row_;
    TriggersInboxInfo* info_;
    QPushButton* dismiss_;
    QPushButton* run_;
};

TriggersInboxList::TriggersInboxList(const QString& name, QWidget* parent) : QWidget(parent) {
    setAccessibleName(name);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(rowSpacing);
}

void TriggersInboxList::setRows(std::vector<TriggersInboxRow> rows) {
    // Rows equal in all their fields end here, so a repeated read of unchanged data causes no
    // layout or repaint.
    if (rows == rows_) return;
    // Order counts: going from ids a, b to b, a rebuilds the cards, while a new caption on a does
    // not. The sizes are compared first because std::equal reads as many old rows as there are new
    // ones.
    const bool sameIds =
        rows.size() == rows_.size() &&
        std::equal(rows.begin(), rows.end(), rows_.begin(), [](const auto& a, const auto& b) { return a.id == b.id; });
    rows_ = std::move(rows);
    if (!sameIds) {
        for (TriggersInboxCard* card : cards_) retireWidget(card);
        cards_.clear();
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            auto* card = new TriggersInboxCard(*this, static_cast<int>(i), this);
            column_->addWidget(card);
            cards_.push_back(card);
        }
    }
    // Both ways here leave as many cards as rows: equal ids mean equal sizes, and otherwise the
    // cards were just built from the rows.
    for (std::size_t i = 0; i < rows_.size(); ++i) cards_[i]->setRow(rows_[i]);
}

} // namespace qor

#include "moc_TriggersInboxRow.cpp"
