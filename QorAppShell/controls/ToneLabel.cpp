#include "controls/ToneLabel.h"

#include "appearance/TextHelpers.h"
#include "appearance/TextTone.h"

#include <QEvent>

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
    if (!elided && lines == 0) return setText(text);
    setToolTip(text);
    updateGeometry();
    fit();
}

void ToneLabel::setMiddleElided(bool on) {
    elided = on;
    setSizePolicy(on ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    setToolTip(on ? full : QString());
    fit();
}

void ToneLabel::setLineLimit(int limit) {
    lines = limit;
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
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
    if (!elided) return QLabel::sizeHint();
    return {fontMetrics().horizontalAdvance(full), QLabel::sizeHint().height()};
}

QSize ToneLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    if (lines > 0)
        return {fontMetrics().horizontalAdvance(QStringLiteral("M\u2026M")) + margins.left() + margins.right(),
                fontMetrics().lineSpacing() + margins.top() + margins.bottom()};
    if (!elided) return QLabel::minimumSizeHint();
    return {fontMetrics().horizontalAdvance(QStringLiteral("M\u2026M")), QLabel::minimumSizeHint().height()};
}

bool ToneLabel::hasHeightForWidth() const { return lines > 0 || QLabel::hasHeightForWidth(); }

int ToneLabel::heightForWidth(int width) const {
    if (lines == 0) return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    const QString shown = elidedToLines(full, font(), width - margins.left() - margins.right(), lines);
    return static_cast<int>(shown.count(u'\n') + 1) * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

bool ToneLabel::event(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) restyle();
    return QLabel::event(event);
}

void ToneLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void ToneLabel::restyle() { setTextTone(this, tone()); }

void ToneLabel::fit() {
    if (lines > 0) {
        if (contentsRect().width() > 0) setText(elidedToLines(full, font(), contentsRect().width(), lines));
        return;
    }
    if (elided) setText(fontMetrics().elidedText(full, Qt::ElideMiddle, width()));
}

} // namespace qor
