#include "appearance/SymbolLabel.h"

#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"

namespace qor {

QLabel* makeSymbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(symbolPixmap(symbol, color, size, parent ? parent->devicePixelRatioF() : 1.0));
    l->setFixedSize(size, size);
    l->setAccessibleName(QString());
    return l;
}

QLabel* makeSymbolLabel(const QString& symbol, std::function<QColor()> color, int size, QWidget* parent) {
    auto* l = makeSymbolLabel(symbol, color(), size, parent);
    QObject::connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, l, [l, symbol, color, size] {
        l->setPixmap(symbolPixmap(symbol, color(), size, l->devicePixelRatioF()));
    });
    return l;
}

std::function<QColor()> fadedColor(std::function<QColor()> color, float alpha) {
    return [color, alpha] {
        QColor c = color();
        c.setAlphaF(alpha);
        return c;
    };
}

} // namespace qor
