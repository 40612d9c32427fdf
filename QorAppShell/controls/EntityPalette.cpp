/*
 * Gives each entity kind its colours and symbol, and draws the kind badge, an icon with text and
 * an error box. A palette pairs light and dark values from one table, and the choice between them
 * is made when a colour is asked for. The badge and the error box ask while painting; the icon
 * label keeps its text colour in a QPalette, so it renews it when the appearance changes.
 */
#include "controls/EntityPalette.h"

#include "appearance/AppStyle.h"
#include "appearance/SymbolLabel.h"
#include "controls/ToneLabel.h"

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>

namespace qor {
namespace {

// Per kind: light fill, dark fill, light text (the dark border), light border (the dark text and
// the light ring), light icon, dark icon. The dark ring is the dark fill, opaque.
constexpr std::array<std::array<QRgb, 6>, 3> kindValues{{
    {0xDBEAFE, 0x1E3A8A, 0x1E40AF, 0xBFDBFE, 0x2563EB, 0x93C5FD},
    {0xD1FAE5, 0x064E3B, 0x065F46, 0xA7F3D0, 0x059669, 0x6EE7B7},
    {0xFFE4E6, 0x881337, 0x9F1239, 0xFECDD3, 0xE11D48, 0xFDA4AF},
}};

const char* symbolOf(EntityKind kind) {
    switch (kind) {
    case EntityKind::person:
        return "person";
    case EntityKind::organization:
        return "building.2";
    case EntityKind::place:
        return "mappin.and.ellipse";
    }
    return "person";
}

} // namespace

QColor AppearanceColor::resolved(bool dark) const {
    QColor color = QColor::fromRgb(dark ? this->dark : light);
    // The table's values have no alpha byte and fromRgb() ignores it, so opacity is set apart. It
    // applies to the dark value only; the light one is always opaque.
    color.setAlphaF(float(dark ? darkOpacity : 1.0));
    return color;
}

QColor AppearanceColor::current() const { return resolved(Theme::currentAppearance().dark); }

EntityPalette::EntityPalette(EntityKind k)
    : symbol(QString::fromLatin1(symbolOf(k))),
      kind(QString::fromUtf8(rawValue(k).data(), qsizetype(rawValue(k).size()))) {
    // The kind's number picks the row, so the rows must keep the order of EntityKind and a new
    // kind needs a row of its own.
    const auto& v = kindValues[std::size_t(k)];
    badgeFill = {v[0], v[1], 0.4};
    // Text and border swap their two values between appearances: the first row has 1E40AF text
    // with a BFDBFE border in light, and the reverse in dark.
    badgeText = {v[2], v[3]};
    badgeBorder = {v[3], v[2]};
    icon = {v[4], v[5]};
    ring = {v[3], v[1]};
}

EntityKindBadge::EntityKindBadge(EntityKind kind, double size, double pad, QWidget* parent)
    : QLabel(parent), palette_(kind), padding(pad) {
    setText(palette_.kind);
    setFont(appFont(size, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(palette_.kind);
}

QSize EntityKindBadge::sizeHint() const {
    const QFontMetrics metrics(font());
    // The padding is rounded up so that the text is not squeezed: a text 40 wide with 6.25 on each
    // side gives 40 + 13 = 53. The 4 leaves 2 pixels above and below the line.
    return {metrics.horizontalAdvance(text()) + int(std::ceil(2 * padding)), metrics.height() + 4};
}

// Replaces QLabel's own drawing, so the text has to be drawn here too, after the fill that would
// cover it.
void EntityKindBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height turns the ends into half circles: a badge 20 high has a shape of 19 and a
    // radius of 9.5.
    const double radius = shape.height() / 2;
    painter.setPen(QPen(palette_.badgeBorder.current(), 1));
    painter.setBrush(palette_.badgeFill.current());
    painter.drawRoundedRect(shape, radius, radius);
    painter.setPen(palette_.badgeText.current());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

EntityIconLabel::EntityIconLabel(const QString& text, const QString& symbol, const QFont& font,
                                 std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), title(new QLabel(text, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(makeSymbolLabel(symbol, color, 11, this), 0, Qt::AlignVCenter);
    title->setFont(font);
    // Runs once now and again at each appearance change, calling color() each time. The rest of
    // the title's palette is kept.
    const auto paint = [this, color] {
        QPalette p = title->palette();
        p.setColor(QPalette::WindowText, color());
        title->setPalette(p);
    };
    paint();
    // Naming this as the context ends the connection when the label is destroyed, so the shared
    // notifier does not call into a deleted widget.
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, paint);
    row->addWidget(title, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString EntityIconLabel::text() const { return title->text(); }

EntityErrorBox::EntityErrorBox(const QString& text, QWidget* parent)
    : QFrame(parent), label(new ToneLabel(
                          text, appFont(14), [] { return Theme::destructiveText(); }, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(4);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(label, 1, Qt::AlignLeft | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void EntityErrorBox::setText(const QString& text) { label->setFullText(text); }
QString EntityErrorBox::text() const { return label->text(); }

void EntityErrorBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One colour at two strengths: a faint fill under a stronger edge. Both are read at each
    // paint, so they follow the theme at the next repaint.
    QColor fill = Theme::destructive(), edge = Theme::destructive();
    fill.setAlphaF(0.1f);
    edge.setAlphaF(0.3f);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::controlRadius, Theme::controlRadius);
}

} // namespace qor

#include "moc_EntityPalette.cpp"
