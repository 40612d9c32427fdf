/*
 * Draws the logo mark and builds the key-cap chip and the busy view. The mark paints in layers,
 * gradient, picture and outline, and looks up the appearance at each paint, so a change of
 * appearance needs only a repaint. Its picture comes from one renderer shared by all marks. The
 * busy view keeps its title so that it can announce it whenever it is shown.
 */
#include "controls/ShellParts.h"

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "states/Spinner.h"
#include "theme/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>

// Resources of a static library are registered by hand, outside any namespace.
static void registerShellResources() { Q_INIT_RESOURCE(QorAppShell); }

namespace qor {
namespace {

// Read once per process; a missing picture leaves the gradient and border.
QSvgRenderer* brandImage() {
    // The static is set on the first call, and a null result is kept too, so a failed load is not
    // tried again.
    static QSvgRenderer* renderer = [] {
        // Must run before the renderer opens the path, since the picture is found only once the
        // resources are registered.
        registerShellResources();
        auto* r = new QSvgRenderer(QStringLiteral(":/QorAppShell/Brand/folder.svg"));
        return r->isValid() ? r : nullptr;
    }();
    return renderer;
}

} // namespace

BrandMark::BrandMark(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAccessibleName(QString());
    // update() is overloaded; the empty qOverload picks the version without arguments.
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, qOverload<>(&QWidget::update));
}

std::pair<QColor, QColor> BrandMark::brandGradient(bool dark) {
    if (dark) return {QColor::fromRgbF(0.14f, 0.17f, 0.26f), QColor::fromRgbF(0.09f, 0.11f, 0.19f)};
    return {QColor::fromRgbF(0.99f, 0.99f, 0.99f), QColor::fromRgbF(0.90f, 0.91f, 0.93f)};
}

void BrandMark::paintEvent(QPaintEvent*) {
    const double s = width();
    const bool dark = Theme::currentAppearance().dark;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, s, s), cornerRadius(s), cornerRadius(s));
    // The picture is larger than the mark and relies on this clip. At size 103 its side is 128, so
    // it starts at -12.5 and overhangs by that much on each side, while the corner radius is
    // 23.125.
    p.setClipPath(shape);
    const auto [top, bottom] = brandGradient(dark);
    QLinearGradient gradient(0, 0, 0, s);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    p.fillPath(shape, gradient);
    if (auto* image = brandImage()) {
        const double side = pictureSide(s);
        image->render(&p, QRectF((s - side) / 2, (s - side) / 2, side, side));
    }
    // The outline is drawn unclipped, so the clip's edge does not eat into its antialiased pixels.
    p.setClipping(false);
    QColor line = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    line.setAlphaF(dark ? 0.1f : 0.08f);
    p.setPen(QPen(line, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the 1-pixel line inside the widget and on whole pixels.
    p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), cornerRadius(s), cornerRadius(s));
}

Kbd::Kbd(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setObjectName(QStringLiteral("kbd"));
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

BusyView::BusyView(const QString& t, QWidget* parent) : QWidget(parent), title(t) {
    setObjectName(QStringLiteral("busy.view"));
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    // This stretch and the one at the end share the spare height equally, which keeps spinner and
    // title in the middle.
    column->addStretch();
    column->addWidget(new Spinner(24, this), 0, Qt::AlignHCenter);
    auto* label = new QLabel(title, this);
    label->setFont(appFont(15, QFont::DemiBold));
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch();
}

void BusyView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    announce(this, title);
}

} // namespace qor

#include "moc_ShellParts.cpp"
