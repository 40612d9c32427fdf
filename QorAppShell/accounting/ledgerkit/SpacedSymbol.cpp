#include "accounting/ledgerkit/SpacedSymbol.h"

#include "appearance/QorButtonStyle.h"
#include "appearance/AppStyle.h"

#include <QAbstractButton>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace qor {
namespace {

constexpr int symbolSide = 16;
constexpr int extraGap = 4;

// The symbol drawn in a square at the left of a wider box; the rest of the box stays clear.
class SpacedEngine : public QIconEngine {
public:
    explicit SpacedEngine(QIcon symbol) : symbol(std::move(symbol)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const int side = std::min(rect.height(), rect.width());
        symbol.paint(painter, QRect(rect.left(), rect.top() + (rect.height() - side) / 2, side, side), Qt::AlignCenter,
                     mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const int side = std::min(size.height(), size.width());
        QPixmap box(size);
        box.fill(Qt::transparent);
        QPainter(&box).drawPixmap(0, (size.height() - side) / 2, symbol.pixmap(QSize(side, side), mode, state));
        return box;
    }
    QIconEngine* clone() const override { return new SpacedEngine(symbol); }

private:
    QIcon symbol;
};

// A symbol wrapped twice still draws in the same square, so a second wrap changes nothing.
void spaceOut(QAbstractButton* button) { button->setIcon(QIcon(new SpacedEngine(button->icon()))); }

} // namespace

void setSpacedButtonSymbol(QAbstractButton* button, const QString& symbol) {
    setButtonSymbol(button, symbol);
    button->setIconSize(QSize(symbolSide + extraGap, symbolSide));
    spaceOut(button);
    // Connected after the symbol's own redraw, so each fresh symbol is spaced out again.
    QObject::connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, button,
                     [button] { spaceOut(button); });
}

} // namespace qor
