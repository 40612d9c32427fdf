#include "controls/ToneLabel.h"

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
    if (!elided) return setText(text);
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

QSize ToneLabel::sizeHint() const {
    if (!elided) return QLabel::sizeHint();
    return {fontMetrics().horizontalAdvance(full), QLabel::sizeHint().height()};
}

QSize ToneLabel::minimumSizeHint() const {
    if (!elided) return QLabel::minimumSizeHint();
    return {fontMetrics().horizontalAdvance(QStringLiteral("M\u2026M")), QLabel::minimumSizeHint().height()};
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
    if (elided) setText(fontMetrics().elidedText(full, Qt::ElideMiddle, width()));
}

} // namespace qor
