#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <cstdlib>
#include <vector>

namespace qor::test {

// The clear columns between the last of a button's symbol and the first of its title, as drawn: the
// symbol's ink is what a transparent symbol of the same size leaves out.
inline int symbolToTitleGap(QAbstractButton* button) {
    // Columns where the image differs from the other one, or from the button's fill when there is none.
    const auto inkColumns = [](const QImage& image, const QImage* against) {
        std::vector<bool> ink(static_cast<std::size_t>(image.width()), false);
        const QColor fill = image.pixelColor(5, image.height() / 2);
        for (int x = 3; x < image.width() - 3; ++x)
            for (int y = 4; y < image.height() - 4; ++y) {
                const QColor a = image.pixelColor(x, y), b = against ? against->pixelColor(x, y) : fill;
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 48)
                    ink[static_cast<std::size_t>(x)] = true;
            }
        return ink;
    };
    const QImage drawn = button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QIcon symbol = button->icon();
    QPixmap clear(button->iconSize());
    clear.fill(Qt::transparent);
    button->setIcon(QIcon(clear));
    const QImage bare = button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    button->setIcon(symbol);
    const std::vector<bool> symbolInk = inkColumns(drawn, &bare), titleInk = inkColumns(bare, nullptr);
    int lastSymbol = -1, firstTitle = -1;
    for (int x = 0; x < drawn.width(); ++x)
        if (symbolInk[static_cast<std::size_t>(x)]) lastSymbol = x;
    for (int x = lastSymbol + 1; x < drawn.width() && firstTitle < 0; ++x)
        if (titleInk[static_cast<std::size_t>(x)]) firstTitle = x;
    if (lastSymbol < 0 || firstTitle < 0) return -1;
    return firstTitle - lastSymbol - 1;
}

} // namespace qor::test
