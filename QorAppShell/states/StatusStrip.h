#pragma once

#include "theme/Theme.h"

#include <QFrame>
#include <optional>

class QHBoxLayout;

namespace qor {

// A full-width tinted strip with one line of status content, its texts in the ink, or the tint
// where it has no ink of its own.
class StatusStrip : public QFrame {
    Q_OBJECT
public:
    StatusStrip(Theme::Color tint, std::optional<Theme::Color> ink = std::nullopt, QWidget* parent = nullptr);
    QHBoxLayout* row() const { return layoutRow; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void restyle();
    Theme::Color tintColor;
    std::optional<Theme::Color> inkColor;
    QHBoxLayout* layoutRow;
};

} // namespace qor
