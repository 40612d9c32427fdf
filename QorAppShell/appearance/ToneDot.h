#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace qor {

// A filled dot of side pixels, painted in tone() each time it is drawn, so it follows the appearance
// without a style sheet of its own.
class ToneDot : public QWidget {
public:
    ToneDot(std::function<QColor()> tone, int side, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QColor()> tone;
};

} // namespace qor
