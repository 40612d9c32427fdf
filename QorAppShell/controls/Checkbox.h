#pragma once

// The app's own tick box with three looks (unticked, ticked, mixed), the same in every list and
// appearance. It keeps no state: the caller says which look to draw and what a click does. The
// box is 16 pixels; clicks land within 6 pixels around it.

#include <QAbstractButton>
#include <functional>

namespace qor {

class Checkbox : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { unticked, ticked, mixed };
    static constexpr int box = 16;
    static constexpr int reach = 6;

    static Look look(bool on, bool mixed) { return mixed ? Look::mixed : on ? Look::ticked : Look::unticked; }
    // Draws the box centred on centre.
    static void paint(QPainter& painter, const QPointF& centre, Look look);
    // The clickable square around a box centred on centre.
    static QRectF hitArea(const QPointF& centre);
    static QString accessibleValue(Look look);

    Checkbox(const QString& label, std::function<void()> action, QWidget* parent = nullptr);
    void setLook(bool on, bool mixed);
    Look look() const { return shown; }
    QSize sizeHint() const override { return {box + 2 * reach, box + 2 * reach}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look shown = Look::unticked;
};

} // namespace qor
