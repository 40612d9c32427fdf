#include "appearance/ThemeStyle.h"

#include "theme/Theme.h"

#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace qor {
namespace {

constexpr int indicatorSize = 16;

// A box (or a circle) with the control border, filled with the accent and marked once checked.
void drawIndicator(const QStyleOption* option, QPainter* painter, bool round) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!(option->state & QStyle::State_Enabled)) painter->setOpacity(0.5);
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = round ? box.width() / 2 : Theme::smallRadius;
    const bool mixed = option->state & QStyle::State_NoChange;
    const bool on = mixed || (option->state & QStyle::State_On);
    const QColor edge = Theme::color(on ? Theme::checkedFill : Theme::controlBorder);
    painter->setPen(QPen(edge, 1));
    painter->setBrush(on ? edge : Theme::background());
    painter->drawRoundedRect(box, radius, radius);
    const QColor mark = Theme::color(Theme::checkMark);
    const double w = box.width();
    const double h = box.height();
    if (on && round) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(mark);
        painter->drawEllipse(box.center(), w / 5, h / 5);
    } else if (on) {
        painter->setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        const QPointF origin = box.topLeft();
        if (mixed) {
            painter->drawLine(origin + QPointF(w * 0.28, h / 2), origin + QPointF(w * 0.72, h / 2));
        } else {
            const QPointF tick[] = {origin + QPointF(w * 0.26, h * 0.52), origin + QPointF(w * 0.43, h * 0.69),
                                    origin + QPointF(w * 0.75, h * 0.33)};
            painter->drawPolyline(tick, 3);
        }
    }
    painter->restore();
}

// The combo box's arrow, laid over the drop-down area that the style sheet leaves empty: a
// style sheet can only draw an arrow from a picture file, which cannot take the theme's colour.
class ComboArrow : public QWidget {
public:
    static QString name() { return QStringLiteral("comboArrow"); }
    explicit ComboArrow(QComboBox* combo) : QWidget(combo), combo(combo) {
        setObjectName(name());
        setAttribute(Qt::WA_TransparentForMouseEvents);
        combo->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) place();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!combo->isEnabled()) p.setOpacity(0.5);
        p.setPen(QPen(Theme::mutedForeground(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = QRectF(rect()).center();
        const QPointF chevron[] = {c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)};
        p.drawPolyline(chevron, 3);
    }

private:
    void place() {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        setGeometry(combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo));
    }
    QComboBox* combo;
};

} // namespace

ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    switch (element) {
    case PE_IndicatorCheckBox:
        return drawIndicator(option, painter, false);
    case PE_IndicatorRadioButton:
        return drawIndicator(option, painter, true);
    case PE_FrameFocusRect:
        return;
    default:
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void ThemeStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    auto* combo = qobject_cast<QComboBox*>(widget);
    if (combo && !combo->findChild<QWidget*>(ComboArrow::name(), Qt::FindDirectChildrenOnly)) new ComboArrow(combo);
}

int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return indicatorSize;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

} // namespace qor
