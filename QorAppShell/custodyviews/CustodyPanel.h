#pragma once

// The rounded boxes the custody views are made of: a fill at some opacity of a theme colour, an
// optional 1-pixel edge inside it, corner radius 6, drawn again in each appearance.

#include <QColor>
#include <QFrame>
#include <functional>
#include <optional>

class QLayout;

namespace qor {

class CustodyPanel : public QFrame {
    Q_OBJECT
public:
    struct Look {
        std::function<QColor()> fill; // none: no fill
        double fillOpacity = 1;
        std::function<QColor()> edge; // none: no edge
        double edgeOpacity = 1;
    };
    explicit CustodyPanel(Look look, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look;
};

// Takes every item out of layout; its widgets leave the screen at once and are deleted later, since
// one of them may be sending the signal being handled.
void emptyLayout(QLayout* layout);

} // namespace qor
