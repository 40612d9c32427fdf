#include "appearance/SymbolLabel.h"

#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"

#include <QEvent>

namespace qor {
namespace {

// A symbol drawn in a colour of the theme. A switch of appearance draws it again at once where it
// shows; one on a page not shown is drawn when shown, or drawn while hidden, as a grab draws.
class ThemedSymbol : public QLabel {
public:
    ThemedSymbol(QString name, std::function<QColor()> tint, int side, QWidget* parent)
        : QLabel(parent), symbol(std::move(name)), color(std::move(tint)), size(side) {
        draw();
        connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, [this] {
            stale = true;
            if (isVisible()) draw();
        });
    }

protected:
    bool event(QEvent* event) override {
        if (stale && (event->type() == QEvent::Show || event->type() == QEvent::Paint)) draw();
        return QLabel::event(event);
    }

private:
    void draw() {
        stale = false;
        setPixmap(symbolPixmap(symbol, color(), size, devicePixelRatioF()));
    }

    QString symbol;
    std::function<QColor()> color;
    int size;
    bool stale = false;
};

} // namespace

QLabel* makeSymbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(symbolPixmap(symbol, color, size, parent ? parent->devicePixelRatioF() : 1.0));
    l->setFixedSize(size, size);
    l->setAccessibleName(QString());
    return l;
}

QLabel* makeSymbolLabel(const QString& symbol, std::function<QColor()> color, int size, QWidget* parent) {
    auto* l = new ThemedSymbol(symbol, std::move(color), size, parent);
    l->setFixedSize(size, size);
    l->setAccessibleName(QString());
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
