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

// Known among the widget's children by name: some children come from libraries built without type
// information.
const QString keeperName = QStringLiteral("qor.textTone");

class TextTone : public QObject {
public:
    TextTone(QWidget* w, std::function<QColor()> t) : QObject(w), widget(w), tone(std::move(t)) {
        setObjectName(keeperName);
        widget->installEventFilter(this);
        connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, &TextTone::follow);
        follow();
    }

    void retone(std::function<QColor()> next) {
        tone = std::move(next);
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

void keepTextTone(QWidget* widget, std::function<QColor()> tone) {
    for (QObject* child : widget->children())
        if (!child->isWidgetType() && child->objectName() == keeperName)
            return static_cast<TextTone*>(child)->retone(std::move(tone));
    new TextTone(widget, std::move(tone));
}

void keepThemedSheet(QWidget* widget, std::function<QString()> sheet) {
    const auto follow = [widget, sheet = std::move(sheet)] {
        // A sheet set again restyles its widget though it is the same: only a changed one is set.
        if (const QString next = sheet(); widget->styleSheet() != next) widget->setStyleSheet(next);
    };
    follow();
    QObject::connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, widget, follow);
}

} // namespace qor
