#include "helpers/WindowRoom.h"

#include <QScreen>
#include <QWidget>

namespace qor {

void resizeWithinScreen(QWidget* window, QSize wanted, bool centred) {
    // The frame is the window manager's and unknown until the window is shown: room for a usual
    // title bar and borders.
    constexpr QSize frame(8, 40);
    const QScreen* screen = window->screen();
    if (!screen) {
        window->resize(wanted);
        return;
    }
    const QRect room = screen->availableGeometry();
    const QSize size = wanted.boundedTo(room.size() - frame).expandedTo(window->minimumSize());
    window->resize(size);
    if (centred)
        window->move(room.x() + std::max(0, (room.width() - size.width() - frame.width()) / 2),
                     room.y() + std::max(0, (room.height() - size.height() - frame.height()) / 2));
}

} // namespace qor
