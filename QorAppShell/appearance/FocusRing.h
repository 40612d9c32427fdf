#pragma once

#include <QPointer>
#include <QWidget>

namespace qor {

// A ring in the theme's focus colour around the button, check box, combo box or tab bar that has
// the keyboard focus; the style sheet draws no focus for them. Fields show focus by their border
// and lists on their current row. The ring stands just outside the control where a widget
// around it has room, else just inside the control's edge, so it is never cut off. A click gives
// the focus without a ring.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    // Starts following the application's focus; later calls do nothing.
    static void install();
    // Rings the control alone; none rings nothing.
    static void follow(QWidget* control);
    // Whether the widget's focus is to be shown; lists draw it on their current row.
    static bool shownOn(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit FocusRing(QWidget* target);
    void place();
    QRect targetBox() const;
    QPointer<QWidget> target;
    bool outside = true;
};

} // namespace qor
