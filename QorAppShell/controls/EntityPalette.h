#pragma once

// The colours of the three kinds of entity (blue people, green organisations, red places), the
// badge that names a kind, the label of a symbol and a short figure, and the box that carries an
// error of the entity and duplicate pages.

#include <people/DocumentPeople.h>

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <functional>

namespace qor {

// A colour with a light and a dark value, resolved for the appearance it is drawn in.
struct AppearanceColor {
    QRgb light = 0;
    QRgb dark = 0;
    double darkOpacity = 1;

    QColor resolved(bool dark) const;
    // For the application's current appearance.
    QColor current() const;
    friend bool operator==(const AppearanceColor&, const AppearanceColor&) = default;
};

struct EntityPalette {
    AppearanceColor badgeFill;
    AppearanceColor badgeText;
    AppearanceColor badgeBorder;
    AppearanceColor icon;
    AppearanceColor ring;
    QString symbol;
    QString kind; // the raw value, which the badge shows as it is

    explicit EntityPalette(EntityKind kind);
};

// The kind in lower case on its palette's capsule; never wrapped or cut short by its parent.
class EntityKindBadge : public QLabel {
    Q_OBJECT
public:
    EntityKindBadge(EntityKind kind, double size, double padding, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EntityPalette palette_;
    double padding;
};

// A system symbol and then a short title in a row, centred vertically and 4 points apart; the
// symbol is drawn at 11 points in the title's colour, read again when the appearance changes.
class EntityIconLabel : public QWidget {
    Q_OBJECT
public:
    EntityIconLabel(const QString& title, const QString& symbol, const QFont& font, std::function<QColor()> color,
                    QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* title;
};

// A failure text in a red-tinted frame across the full width, the text at the leading edge.
class ToneLabel;

class EntityErrorBox : public QFrame {
    Q_OBJECT
public:
    explicit EntityErrorBox(const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToneLabel* label;
};

} // namespace qor
