/*
 * Paints a checkable button as a track with a knob, reading the checked state and the theme's
 * colours at each paint; QAbstractButton does the toggling.
 */
#include "accounting/ledgerkit/ModeSwitch.h"

#include "theme/Theme.h"

#include <QPainter>

namespace qor {

ModeSwitch::ModeSwitch(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ModeSwitch::sizeHint() const { return {32, 18}; }

void ModeSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on whole pixels.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    p.setPen(isChecked() ? Qt::NoPen : QPen(Theme::strongBorder(), 1));
    p.setBrush(isChecked() ? Theme::accent() : Theme::muted());
    p.drawRoundedRect(track, radius, radius);
    // The knob keeps 2 pixels from the track. At 32 by 18 the track is 17 high and the knob 13, at
    // x = 2.5 when off and 16.5 when on.
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? Theme::accentForeground() : Theme::mutedForeground());
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

} // namespace qor

#include "moc_ModeSwitch.cpp"
