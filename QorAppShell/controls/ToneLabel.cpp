/*
 * Shows a text whole, cut to one line, or broken into a limited number of lines. The whole text is
 * kept in full, while QLabel's own text holds what is shown at present, so a cut can be made again
 * from the original. fit() makes that cut from the current mode and width, and runs after a mode
 * change, a resize or a font change. The size hints measure full, not the cut text, so a label
 * that was once narrow can still ask for its full width. A line limit takes precedence over
 * eliding.
 */
#include "controls/ToneLabel.h"

#include "appearance/TextHelpers.h"
#include "appearance/TextTone.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace qor {

ToneLabel::ToneLabel(const QString& text, const QFont& font, std::function<QColor()> t, QWidget* parent)
    : QLabel(parent), tone(std::move(t)), full(text) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    setText(text);
    restyle();
}

void ToneLabel::setFullText(const QString& text) {
    full = text;
    // With no cut in force the label's own text is the whole text, so neither tooltip nor fitting
    // is needed.
    if (elide == Qt::ElideNone && lines == 0) return setText(text);
    setToolTip(text);
    updateGeometry();
    fit();
}

void ToneLabel::setElided(Qt::TextElideMode mode, int most) {
    elide = mode;
    widest = most;
    const bool on = mode != Qt::ElideNone;
    const bool capped = on && most > 0;
    // Without a widest width the horizontal hint is ignored and the layout alone decides the
    // width. With one, the hint counts, and the height is fixed to a single line.
    setSizePolicy(on && !capped ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                  capped ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    setToolTip(on ? full : QString());
    updateGeometry();
    fit();
}

void ToneLabel::setLineLimit(int limit) {
    lines = limit;
    // The line breaks are put into the text by fit(); wrapping by the label as well could add
    // lines beyond the limit.
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth() only when the policy says that height depends on width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setToolTip(full);
    updateGeometry();
    fit();
}

QSize ToneLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    if (lines > 0) {
        const int width = fontMetrics().horizontalAdvance(full) + margins.left() + margins.right();
        return {width, heightForWidth(width)};
    }
    if (elide == Qt::ElideNone) return QLabel::sizeHint();
    const int whole = fontMetrics().horizontalAdvance(full);
    if (widest <= 0) return {whole, QLabel::sizeHint().height()};
    // What the label adds around its text: margins, indent, frame.
    const QSize line = QLabel::sizeHint();
    // The current text's width is subtracted from a hint measured on that same text, which leaves
    // the extras alone. With a whole text of 300, widest 120, a shown text of 118 and a label hint
    // of 122, the width is 120 + 4 = 124.
    return {std::min(whole, widest) + line.width() - fontMetrics().horizontalAdvance(text()), line.height()};
}

QSize ToneLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    if (lines > 0)
        return {fontMetrics().horizontalAdvance(QStringLiteral("M\u2026M")) + margins.left() + margins.right(),
                fontMetrics().lineSpacing() + margins.top() + margins.bottom()};
    if (elide == Qt::ElideNone) return QLabel::minimumSizeHint();
    // Room for an ellipsis between two letters, so a layout can shrink the label far below its
    // text.
    return {fontMetrics().horizontalAdvance(QStringLiteral("M\u2026M")), QLabel::minimumSizeHint().height()};
}

bool ToneLabel::hasHeightForWidth() const { return lines > 0 || QLabel::hasHeightForWidth(); }

int ToneLabel::heightForWidth(int width) const {
    if (lines == 0) return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    // Must break the text with the same font, limit and inner width as fit(), or the height
    // reserved would not match the lines shown.
    const QString shown = elidedToLines(full, font(), width - margins.left() - margins.right(), lines);
    // Two breaks mean three lines: at a line spacing of 18 that is 54, plus the margins.
    return static_cast<int>(shown.count(u'\n') + 1) * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

bool ToneLabel::event(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) restyle();
    const bool done = QLabel::event(event);
    // A new font measures the text anew.
    if (event->type() == QEvent::FontChange) fit();
    return done;
}

void ToneLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

// As the label lays out plain text, in the tone its palette holds. Selectable or rich text is the
// label's own to draw.
void ToneLabel::paintEvent(QPaintEvent* event) {
    if (textFormat() != Qt::PlainText || (textInteractionFlags() & Qt::TextSelectableByMouse))
        return QLabel::paintEvent(event);
    QPainter painter(this);
    drawFrame(&painter);
    const int inset = margin();
    QRect area = contentsRect().adjusted(inset, inset, -inset, -inset);
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    // Turns leading and trailing into left and right for the text's own direction, so
    // right-to-left text set to AlignLeft is drawn at the right.
    const Qt::Alignment align = QStyle::visualAlignment(direction, alignment());
    int step = indent();
    // A negative indent means automatic: with a frame it is half the width of an x less the
    // margin, so 8 and 1 give 3.
    if (step < 0 && frameWidth() > 0) step = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - inset;
    if (step > 0) {
        if (align & Qt::AlignLeft) area.setLeft(area.left() + step);
        if (align & Qt::AlignRight) area.setRight(area.right() - step);
        if (align & Qt::AlignTop) area.setTop(area.top() + step);
        if (align & Qt::AlignBottom) area.setBottom(area.bottom() - step);
    }
    const int flags = int(align) | (wordWrap() ? Qt::TextWordWrap : 0) |
                      (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, flags, text());
}

void ToneLabel::restyle() { setTextTone(this, tone()); }

void ToneLabel::fit() {
    if (lines > 0) {
        // Before there is any inner width the text is left as it is, rather than being cut to
        // nothing.
        if (contentsRect().width() > 0) setText(elidedToLines(full, font(), contentsRect().width(), lines));
        return;
    }
    if (elide == Qt::ElideNone) return;
    // Cut at the widest width until the layout has given the label its own.
    int room = width();
    // With widest 120, an inner width of 300 still cuts at 120, and one of 80 cuts at 80.
    if (widest > 0) room = testAttribute(Qt::WA_Resized) ? std::min(contentsRect().width(), widest) : widest;
    // An unchanged cut leaves the label's text alone, so a resize that alters nothing visible sets
    // off no new layout.
    if (const QString shown = fontMetrics().elidedText(full, elide, room); shown != text()) setText(shown);
}

} // namespace qor

#include "moc_ToneLabel.cpp"
