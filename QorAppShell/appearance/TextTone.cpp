#include "appearance/TextTone.h"

#include "appearance/AppStyle.h"

#include <QEvent>
#include <QPalette>
#include <QStyle>
#include <QWidget>

#include <array>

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

constexpr const char* textToneProperty = "textTone";

// The tones' names in the sheet, in the order of the theme's colours.
constexpr std::array<const char*, Theme::colorCount> toneNames = {
    "background",
    "foreground",
    "muted",
    "mutedForeground",
    "border",
    "strongBorder",
    "accent",
    "accentForeground",
    "accentStrong",
    "destructive",
    "destructiveText",
    "destructiveForeground",
    "success",
    "warning",
    "surface",
    "paneBackground",
    "secondaryForeground",
    "secondaryFill",
    "subtleBorder",
};

} // namespace

void keepTextTone(QWidget* widget, Theme::Color tone) {
    const QString name = QString::fromLatin1(toneNames[static_cast<std::size_t>(tone)]);
    if (widget->property(textToneProperty).toString() == name) return;
    widget->setProperty(textToneProperty, name);
    // The palette too, for a widget drawn where no sheet is in force.
    setTextTone(widget, Theme::color(tone));
    if (!widget->testAttribute(Qt::WA_WState_Polished)) return;
    // A property the sheet selects on is read again only when the widget is polished again.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

QString textToneRules() {
    QString rules;
    // After the sheet's other rules, and as specific as a typed rule with a property, so that a
    // label's pill or role rule does not take its colour back.
    for (int n = 0; n < Theme::colorCount; ++n) {
        const QColor colour = Theme::color(static_cast<Theme::Color>(n));
        rules += QStringLiteral("QWidget[textTone=\"%1\"] { color: %2; }\n")
                     .arg(QLatin1String(toneNames[static_cast<std::size_t>(n)]),
                          colour.name(colour.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb));
    }
    return rules;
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
