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

// Keeps one part of a widget's look in step with the appearance. Known among the widget's children
// by name: some children come from libraries built without type information.
class Follower : public QObject {
public:
    Follower(QWidget* widget, const QString& name, bool afterPaletteChanges) : QObject(widget) {
        setObjectName(name);
        if (afterPaletteChanges) widget->installEventFilter(this);
        connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, [this] { step(); });
    }

    // A later step replaces the one before, so that a widget follows its newest state only.
    void follow(std::function<void()> next) {
        step = std::move(next);
        step();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange && step) step();
        return false;
    }

private:
    std::function<void()> step;
};

Follower* follower(QWidget* widget, const QString& name, bool afterPaletteChanges) {
    for (QObject* child : widget->children())
        if (!child->isWidgetType() && child->objectName() == name) return static_cast<Follower*>(child);
    return new Follower(widget, name, afterPaletteChanges);
}

} // namespace

// The window's sheet sets the text colour again whenever it polishes the widget, so the tone is
// set back after each palette change.
void keepTextTone(QWidget* widget, std::function<QColor()> tone) {
    follower(widget, QStringLiteral("qor.textTone"), true)->follow([widget, tone = std::move(tone)] {
        setTextTone(widget, tone());
    });
}

void keepFillTone(QWidget* widget, std::function<QColor()> tone) {
    widget->setAutoFillBackground(true);
    follower(widget, QStringLiteral("qor.fillTone"), true)->follow([widget, tone = std::move(tone)] {
        const QColor fill = tone();
        if (widget->palette().color(QPalette::Window) == fill) return;
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, fill);
        widget->setPalette(palette);
    });
}

void keepThemedSheet(QWidget* widget, std::function<QString()> sheet) {
    follower(widget, QStringLiteral("qor.themedSheet"), false)->follow([widget, sheet = std::move(sheet)] {
        // A sheet set again restyles its widget though it is the same: only a changed one is set.
        if (const QString next = sheet(); widget->styleSheet() != next) widget->setStyleSheet(next);
    });
}

} // namespace qor
