#include "appearance/TextTone.h"

#include "appearance/AppStyle.h"

#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace qor {

void setTextTone(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    if (palette.color(QPalette::WindowText) == colour && palette.color(QPalette::Text) == colour) return;
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

namespace {

class TextTone : public QObject {
public:
    TextTone(QWidget* w, std::function<QColor()> t) : QObject(w), widget(w), tone(std::move(t)) {
        widget->installEventFilter(this);
        connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, &TextTone::follow);
        follow();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) follow();
        return false;
    }

private:
    void follow() { setTextTone(widget, tone()); }

    QWidget* widget;
    std::function<QColor()> tone;
};

} // namespace

void keepTextTone(QWidget* widget, std::function<QColor()> tone) { new TextTone(widget, std::move(tone)); }

} // namespace qor
